// The benchmarks' generated ABA-shaped records, written once per process as a table image and as an
// SQLite database.
#include "bench/BenchData.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally::bench {

namespace {

// splitmix64: small, fast and the same everywhere.
struct Rng {
    // The whole generator state; the seed passed in is its starting value, so equal seeds give
    // equal sequences of draws.
    uint64_t s;
    uint64_t Next() {
        // Each call advances the state by a fixed odd step and then mixes it through two
        // multiply-and-xorshift rounds, so consecutive states still give well-spread outputs.
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Result is in 0..n-1 and n must not be zero, since the modulo would then divide by zero.
    uint32_t Below(uint32_t n) { return uint32_t(Next() % n); }
    // N comes from the array's type, so every entry can be drawn and no index runs past the end.
    template <size_t N> const char* Pick(const std::array<const char*, N>& a) { return a[Below(N)]; }
};

constexpr std::array<const char*, 52> kStates = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID",
    "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "PR"};

constexpr std::array<const char*, 64> kTowns = {
    "SPRINGFIELD", "FRANKLIN",  "CLINTON", "GREENVILLE", "BRISTOL",    "SALEM",    "FAIRVIEW",  "MADISON",
    "GEORGETOWN",  "ARLINGTON", "ASHLAND", "BURLINGTON", "CHESTER",    "DAYTON",   "DOVER",     "HUDSON",
    "JACKSON",     "KINGSTON",  "LEBANON", "LEXINGTON",  "MARION",     "MILFORD",  "NEWPORT",   "OXFORD",
    "RICHMOND",    "SHELBY",    "TROY",    "WASHINGTON", "WINCHESTER", "AUBURN",   "BELMONT",   "CAMDEN",
    "CLAYTON",     "DANVILLE",  "EASTON",  "FLORENCE",   "GLENDALE",   "HAMILTON", "JOHNSTOWN", "LAKEWOOD",
    "LINCOLN",     "MONROE",    "NORWOOD", "OAKLAND",    "PLYMOUTH",   "QUINCY",   "RIVERSIDE", "SEYMOUR",
    "TRENTON",     "UNION",     "VERNON",  "WAVERLY",    "YORK",       "ALBANY",   "BOSTON",    "CHICAGO",
    "DALLAS",      "DENVER",    "HOUSTON", "MEMPHIS",    "OMAHA",      "PHOENIX",  "TULSA",     "WICHITA"};

// Each shape holds exactly one %s, which Town fills with a town name.
constexpr std::array<const char*, 8> kTownShapes = {"%s",         "NEW %s",  "%s CITY",  "PORT %s",
                                                    "%s HEIGHTS", "EAST %s", "%s FALLS", "%s SPRINGS"};

constexpr std::array<const char*, 24> kSurnames = {
    "SMITH", "JOHNSON", "WILLIAMS", "BROWN",  "JONES",  "MILLER", "DAVIS",  "WILSON",
    "MOORE", "TAYLOR",  "ANDERSON", "THOMAS", "HARRIS", "MARTIN", "GARCIA", "CLARK",
    "LEWIS", "WALKER",  "HALL",     "ALLEN",  "YOUNG",  "KING",   "WRIGHT", "SCOTT"};

constexpr std::array<const char*, 12> kStreets = {"MAIN",  "OAK",    "ELM",        "MARKET",
                                                  "BROAD", "CHURCH", "CENTER",     "WALNUT",
                                                  "PARK",  "HIGH",   "WASHINGTON", "LAKE"};
constexpr std::array<const char*, 6> kSuffixes = {"ST", "AVE", "BLVD", "RD", "DR", "PLZ"};

std::string Town(Rng& r) {
    char buf[64];
    // The shape is used as the format string; the longest result, such as "WASHINGTON SPRINGS",
    // fits easily in the 64 bytes.
    std::snprintf(buf, sizeof buf, r.Pick(kTownShapes), r.Pick(kTowns));
    return buf;
}

// Roughly how bank names are spread: a few percent of each "FIRST ..." form, many local names.
std::string BankName(Rng& r, const std::string& city) {
    // k is 0..99, so each branch's share is the gap between its threshold and the one before: 3%
    // national, 1% state, 1% federal, then 10% or 15% steps, with the final 10% falling through to
    // the last return.
    uint32_t k = r.Below(100);
    if (k < 3) return "FIRST NATIONAL BANK OF " + city;
    if (k < 4) return "FIRST STATE BANK";
    if (k < 5) return "FIRST FEDERAL SAVINGS AND LOAN ASSN OF " + city;
    if (k < 15) return city + " SAVINGS BANK";
    if (k < 25) return std::string(r.Pick(kSurnames)) + " STATE BANK";
    if (k < 35) return "CITIZENS BANK OF " + city;
    if (k < 50) return city + " FEDERAL CREDIT UNION";
    if (k < 60) return "BANK OF " + city;
    // This branch and the last one draw a fresh town instead of the record's city, so the name
    // need not match BankCity.
    if (k < 70) return "FARMERS & MERCHANTS BANK OF " + Town(r);
    if (k < 80) return "PEOPLES TRUST COMPANY OF " + city;
    if (k < 90) return std::string(r.Pick(kSurnames)) + " & " + r.Pick(kSurnames) + " BANKING CO";
    return "COMMUNITY BANK OF " + Town(r);
}

// Nine digits: the Federal Reserve routing symbol, institution digits and the check digit.
std::string AbaNumber(Rng& r) {
    uint32_t k = r.Below(100);
    // Districts 1-12 for 70% of records, 21-32 for 25%, 61-72 for 5%; d[0] and d[1] are its tens
    // and units, so 27 gives "27".
    uint32_t district = k < 70 ? 1 + r.Below(12) : k < 95 ? 21 + r.Below(12) : 61 + r.Below(12);
    // Half the time the digit is forced to 1; otherwise a second draw picks 0-9, which can also be
    // 1.
    uint32_t third = r.Below(10) < 5 ? 1 : r.Below(10);
    int d[9];
    d[0] = int(district / 10);
    d[1] = int(district % 10);
    d[2] = int(third);
    for (int i = 3; i < 8; ++i)
        d[i] = int(r.Below(10));
    // Digits are weighted 3, 7, 1 in turn. For 0,2,1,0,0,0,0,0 the sum is 14+1 = 15, so d[8] =
    // (10-5)%10 = 5 and the weighted total becomes 20; the outer %10 turns a check of 10 into 0.
    int sum = 3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + (d[2] + d[5]);
    d[8] = (10 - sum % 10) % 10;
    std::string s(9, '0');
    for (int i = 0; i < 9; ++i)
        s[size_t(i)] = char('0' + d[i]);
    return s;
}

// SQLITE_DONE and SQLITE_ROW count as success so that sqlite3_step results can go through the same
// check.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void WriteSqlite(const TTallyCursor& store, const std::string& path) {
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
    // From here the connection is closed on every exit, including the exceptions thrown by Check.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    // One exec turns off journaling and syncing, creates the table and opens the transaction that
    // the COMMIT at the end closes, so all inserts land in a single transaction.
    Check(sqlite3_exec(raw,
                       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                       "CREATE TABLE aba(ABANumber TEXT, BankName TEXT, BankAddress TEXT, BankCity TEXT,"
                       " BankState TEXT, BankZip TEXT, BankPhone TEXT); BEGIN;",
                       nullptr, nullptr, nullptr),
          raw, "create");
    sqlite3_stmt* st = nullptr;
    // Prepared once; each record only rebinds its seven parameters.
    Check(sqlite3_prepare_v2(raw, "INSERT INTO aba VALUES(?,?,?,?,?,?,?)", -1, &st, nullptr), raw, "prepare");
    for (const TTallyRecord* rec : store.Records()) {
        // Seven is the count of AbaFields, and f+1 is used because SQLite parameters are numbered
        // from 1.
        for (int f = 0; f < 7; ++f) {
            const TTallyField& fd = store.Fields()[size_t(f)];
            const uint8_t* v = rec->Data + fd.Offset;
            // String fields are reached through SlotText; other fields are read as text in place.
            // A null result is bound as an empty string, and SQLITE_STATIC is enough because the
            // record data outlives the step.
            const char* text = fd.FieldType == vftString ? SlotText(v) : reinterpret_cast<const char*>(v);
            sqlite3_bind_text(st, f + 1, text ? text : "", -1, SQLITE_STATIC);
        }
        Check(sqlite3_step(st), raw, "insert");
        // The reset lets the same statement run again; the next record's binds replace these ones.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(raw, "COMMIT;", nullptr, nullptr, nullptr), raw, "commit");
}

// The directory of this process's files; removed at exit.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // The process id in the name keeps benchmark processes that run at the same time out of
        // each other's files.
        path = std::filesystem::temp_directory_path() / ("tellary_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing during exit.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

// The order here fixes the field indices 0..6 that GenerateAba stores into and WriteSqlite reads
// back.
std::vector<TTallyFieldDef> AbaFields() {
    return {FieldDef("ABANumber", '9'), FieldDef("BankName", 's', 100), FieldDef("BankAddress", 's', 100),
            FieldDef("BankCity", 'L'),  FieldDef("BankState", '2'),     FieldDef("BankZip", 'A'),
            FieldDef("BankPhone", 'C')};
}

// Every value is drawn from r in a fixed order, so changing or adding a draw shifts every later
// row for the same seed.
void GenerateAba(TTallyCursor& store, size_t count, uint64_t seed) {
    store.DefineFields(AbaFields());
    store.ReserveRecords(count);
    Rng r{seed};
    // Shared by the address, zip and phone; each snprintf overwrites what the last one wrote.
    char buf[64];
    for (size_t i = 0; i < count; ++i) {
        TTallyRecord* rec = store.AppendRecord();
        // Drawn first because it is used both inside the bank name and as the BankCity field.
        std::string city = Town(r);
        store.StoreText(*rec, 0, AbaNumber(r));
        store.StoreText(*rec, 1, BankName(r, city));
        // One record in ten gets a PO box instead of a street address.
        if (r.Below(10) == 0) {
            std::snprintf(buf, sizeof buf, "PO BOX %u", 1 + r.Below(9999));
        } else {
            std::snprintf(buf, sizeof buf, "%u %s %s", 1 + r.Below(9999), r.Pick(kStreets),
                          r.Pick(kSuffixes));
        }
        store.StoreText(*rec, 2, buf);
        store.StoreText(*rec, 3, city);
        store.StoreText(*rec, 4, r.Pick(kStates));
        std::snprintf(buf, sizeof buf, "%05u-%04u", r.Below(100000), r.Below(10000));
        // %05u pads, so 42 gives "00042"; 70% of records keep the full 10-character ZIP+4 and the
        // rest keep only the first 5 characters.
        store.StoreText(*rec, 5, std::string_view(buf, r.Below(10) < 7 ? 10 : 5));
        // Area codes run 201-989 and exchanges 200-999.
        std::snprintf(buf, sizeof buf, "%03u-%03u-%04u", 201 + r.Below(789), 200 + r.Below(800),
                      r.Below(10000));
        store.StoreText(*rec, 6, buf);
    }
}

size_t BenchRecords() {
    const char* v = std::getenv("TELLARY_BENCH_RECORDS");
    // If the variable is unset or empty, the default is used; text that is not a number parses as
    // 0 records.
    return v && *v ? size_t(std::strtoull(v, nullptr, 10)) : kAbaRecords;
}

const AbaFiles& AbaFilesFor(size_t count) {
    // Both statics are created on the first call. The map lets later calls with the same count
    // reuse the files without generating them again, and returned references stay valid because
    // map nodes never move.
    static TempDir dir;
    static std::map<size_t, AbaFiles> made;
    auto it = made.find(count);
    if (it != made.end()) return it->second;
    AbaFiles files;
    files.image = (dir.path / ("aba_" + std::to_string(count) + ".dat")).string();
    files.sqlite = (dir.path / ("aba_" + std::to_string(count) + ".sqlite")).string();
    TTallyCursor store;
    GenerateAba(store, count);
    std::string reason;
    if (!store.SaveToFile(files.image, 0, false, "", reason)) throw std::runtime_error(reason);
    WriteSqlite(store, files.sqlite);
    // The size that the benchmarks divide peak and held memory by.
    files.imageBytes = std::filesystem::file_size(files.image);
    return made.emplace(count, files).first->second;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    struct stat st {};
    ::fstat(fd, &st);
    std::vector<uint8_t> bytes;
    // Reserving first puts the buffer at its final address before madvise; the later resize fits
    // in the reserved capacity, so it does not move.
    bytes.reserve(size_t(st.st_size));
    // As the engine's arena does: fresh memory this large is cheaper to fault in as huge pages.
    constexpr uintptr_t kPage = 4096;
    // The start is rounded up and the end rounded down to 4096, so only whole pages inside the
    // buffer are advised. With data at 0x1010 and size 0x3000, from is 0x2000, to is 0x4000, and
    // 0x2000 bytes are advised.
    uintptr_t from = (reinterpret_cast<uintptr_t>(bytes.data()) + kPage - 1) & ~(kPage - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(bytes.data()) + size_t(st.st_size)) & ~(kPage - 1);
    // A buffer with no whole page inside it leaves to <= from, and then nothing is advised.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    // read can return fewer bytes than asked, so this loops until the buffer is full. A return of
    // 0 or an error closes the descriptor and throws.
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + path);
        }
        done += size_t(n);
    }
    ::close(fd);
    return bytes;
}

} // namespace tally::bench
