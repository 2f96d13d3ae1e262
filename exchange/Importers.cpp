// The importers for the Federal Reserve's routing-number directories.
#include "exchange/Importers.h"

#include "exchange/CellValues.h"
#include "exchange/TableFiles.h"
#include "exchange/TableIo.h"

#include <unordered_map>
#include <vector>

namespace exchange {

using namespace tally;

namespace {

constexpr size_t kFedAchWidth = 155;
constexpr size_t kFedwireWidth = 101;
// Where the state field of each record ends: a shorter record is not one whose blanks were cut.
constexpr size_t kFedAchShortest = 129;
constexpr size_t kFedwireShortest = 65;
// Detail lines per kind of report; the counts always cover everything.
constexpr size_t kDetailLimit = 10;
// Records between two progress reports.
constexpr size_t kProgressStep = 2048;

// Reports progress and stops the import when the callback says so.
void Progress(const TImportProgress& progress, size_t done, size_t total) {
    if (progress && !progress(done, total)) throw TImportCancelled();
}

struct TLine {
    std::string_view Text;
    size_t Number;
};

// Where the records start: after a UTF-8 byte-order mark, when there is one.
size_t WithoutByteOrderMark(std::string_view data) {
    return data.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

bool Blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Records of a fixed-width file: LF or CR LF line ends, a last line without one is fine, and so are
// blank lines at the end (an editor or a download may add one), a UTF-8 byte-order mark before the
// first record, and a record whose trailing blanks an editor cut, as long as it still reaches
// `shortest` (the end of its state field) and no longer ends in a blank. `source` names the file in errors.
std::vector<TLine> SplitRecords(std::string_view data, size_t width, size_t shortest, const char* what,
                                const std::string& source) {
    std::vector<TLine> lines;
    size_t number = 0;
    size_t pos = WithoutByteOrderMark(data);
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        std::string_view line =
            data.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (Blank(line) && Blank(data.substr(pos))) break; // only blank lines are left
        pos = end == std::string_view::npos ? data.size() : end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A record whose blanks were cut ends in something else: one that is short but still ends in
        // blanks lost characters elsewhere.
        const bool cut = line.size() < width && line.size() >= shortest && line.back() != ' ';
        if (line.size() != width && !cut)
            throw TToolError((source.empty() ? std::string() : source + ": ") + "line " +
                             std::to_string(number) + ": " + std::to_string(line.size()) + " characters, a " +
                             what + " record has " + std::to_string(width));
        lines.push_back({line, number});
    }
    return lines;
}

// A record at its full width: one whose trailing blanks were cut gets them back (in `room`).
std::string_view FullWidth(std::string_view line, size_t width, std::string& room) {
    if (line.size() >= width) return line;
    room.assign(line);
    room.resize(width, ' ');
    return room;
}

// Positions counted from 1 as the directory layouts give them; trailing blanks dropped.
std::string Field(std::string_view line, size_t from, size_t to) {
    std::string_view v = line.substr(from - 1, to - from + 1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    return std::string(v);
}

bool AllOf(std::string_view s, std::string_view chars) {
    return s.find_first_not_of(chars) == std::string_view::npos;
}

// Collects reported records: a few detail lines for the log, and the count.
class TReporter {
  public:
    TReporter(std::ostream& log, std::string what) : log_(log), what_(std::move(what)) {}
    void Add(size_t line, const std::string& text) {
        if (count_++ < kDetailLimit) log_ << "line " << line << ": " << text << '\n';
    }
    void Finish() {
        if (count_ > kDetailLimit) log_ << "... " << (count_ - kDetailLimit) << " more " << what_ << '\n';
    }
    size_t Count() const { return count_; }

  private:
    std::ostream& log_;
    std::string what_;
    size_t count_ = 0;
};

std::vector<TTallyFieldDef> Layout(TAchLayout layout) {
    if (layout == TAchLayout::Aba)
        return {FieldDef("ABANumber", '9'),        FieldDef("BankName", 's', 100),
                FieldDef("BankAddress", 's', 100), FieldDef("BankCity", 's', 50),
                FieldDef("BankState", '2'),        FieldDef("BankZip", 'A'),
                FieldDef("BankPhone", 'C')};
    return {FieldDef("RoutingNumber", '9'), FieldDef("BankName", 's', 42), FieldDef("BankCity", 'L'),
            FieldDef("BankState", '2'), FieldDef("BankPhone", 'C')};
}

// One table row taken from a directory line; cell 0 is the routing number.
struct TRow {
    size_t Line;
    std::vector<std::string> Cells;
};

// The table's fields and comment in a store of their own, and the writer of `outFile` begun on it: the
// target is checked (and its new file made) before a line of the directory is read, so a target that
// is refused says so first and no reading is wasted on it.
void BeginTable(TTallyCursor& store, TTallyImageWriter& writer, TAchLayout layout, const std::string& outFile,
                const std::string& commentUtf8) {
    store.DefineFields(Layout(layout));
    if (!commentUtf8.empty()) {
        std::string problem;
        if (!Utf8ToCp1252(commentUtf8, store.TableComment, problem)) throw TToolError("comment: " + problem);
        if (store.TableComment.size() > kMaxComment)
            throw TToolError("comment: longer than " + std::to_string(kMaxComment) + " characters");
    }
    std::string reason;
    if (!writer.Begin(store, outFile, reason)) throw TToolError(WriteError(outFile, reason));
}

// Drops repeated routing numbers (the first stays), reports failing check digits, and writes the table
// through the writer BeginTable began.
void WriteRows(const std::vector<TRow>& rows, TTallyCursor& store, TTallyImageWriter& writer,
               const std::string& outFile, std::ostream& log, TImportReport& report,
               const TImportProgress& progress) {
    TReporter dups(log, "duplicate routing numbers"), checks(log, "check-digit failures");
    std::unordered_map<std::string, size_t> seen;
    std::string reason;
    for (const TRow& row : rows) {
        const std::string& number = row.Cells[0];
        auto [it, fresh] = seen.emplace(number, row.Line);
        if (!fresh) {
            dups.Add(row.Line, "routing number " + number + " repeats line " + std::to_string(it->second) +
                                   "; skipped");
            continue;
        }
        if (!RoutingCheckDigitValid(number))
            checks.Add(row.Line, "routing number " + number + " fails the check digit; kept");
        TTallyRecord* rec = store.AppendRecord();
        for (size_t c = 0; c < row.Cells.size(); ++c)
            if (!row.Cells[c].empty()) store.StoreText(*rec, static_cast<int>(c), row.Cells[c]);
        if (!writer.Add(*rec, reason)) throw TToolError(WriteError(outFile, reason));
    }
    dups.Finish();
    checks.Finish();
    report.Duplicates = dups.Count();
    report.BadCheckDigit = checks.Count();
    report.Written = store.Records().size();
    // An empty download (or the wrong file) must not replace a good table with an empty one: the
    // writer goes without its commit, and the old table stays.
    if (store.Records().empty())
        throw TToolError("the directory holds no records; " + outFile + " not written");
    // The last moment to stop: after this the new table replaces the old one.
    Progress(progress, report.Lines, report.Lines);
    if (!writer.Commit(reason)) throw TToolError(WriteError(outFile, reason));
}

void LogSummary(std::ostream& log, const TImportReport& r, bool fedAch, bool routingLayout) {
    log << "records read: " << r.Lines << '\n';
    if (fedAch) {
        log << "main offices: " << r.MainOffices << ", branches: " << r.Branches << '\n';
        log << "skipped, office code neither O nor B: " << r.OtherOffice << '\n';
    }
    log << "skipped, duplicate routing number: " << r.Duplicates << '\n';
    log << "kept, failing the check digit: " << r.BadCheckDigit << '\n';
    if (routingLayout)
        log << "city names cut to " << kRoutingCityLength << " characters: " << r.CutCities << '\n';
    log << "records written: " << r.Written << '\n';
}

// The routing table's city holds 21 characters: longer names are cut (and counted).
std::string RoutingCity(std::string city, size_t line, TReporter& cuts) {
    if (city.size() <= kRoutingCityLength) return city;
    std::string cut = city.substr(0, kRoutingCityLength);
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    cuts.Add(line, "city \"" + city + "\" cut to \"" + cut + "\"");
    return cut;
}

} // namespace

bool RoutingCheckDigitValid(std::string_view number) {
    if (number.size() != 9 || !AllOf(number, "0123456789")) return false;
    static const int weight[3] = {3, 7, 1};
    int sum = 0;
    for (size_t k = 0; k < 9; ++k)
        sum += weight[k % 3] * (number[k] - '0');
    return sum % 10 == 0;
}

std::optional<TDirectoryKind> DirectoryKindOf(std::string_view directory) {
    std::string_view first = directory.substr(WithoutByteOrderMark(directory));
    first = first.substr(0, first.find('\n'));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (first.size() >= kFedAchShortest && first.size() <= kFedAchWidth) return TDirectoryKind::FedAch;
    if (first.size() >= kFedwireShortest && first.size() <= kFedwireWidth) return TDirectoryKind::Fedwire;
    return std::nullopt;
}

TImportReport ImportFedAch(std::string_view directory, TAchLayout layout, const std::string& outFile,
                           const std::string& commentUtf8, std::ostream& log, const std::string& source,
                           const TImportProgress& progress) {
    TTallyCursor store;
    TTallyImageWriter writer;
    BeginTable(store, writer, layout, outFile, commentUtf8);
    TImportReport report;
    std::vector<TLine> lines = SplitRecords(directory, kFedAchWidth, kFedAchShortest, "FedACH", source);
    report.Lines = lines.size();
    TReporter others(log, "lines with another office code"), cuts(log, "cut city names");
    std::vector<TRow> rows;
    rows.reserve(lines.size());
    std::string room;
    for (TLine l : lines) {
        if (l.Number % kProgressStep == 0) Progress(progress, l.Number, lines.size());
        l.Text = FullWidth(l.Text, kFedAchWidth, room);
        char office = l.Text[9];
        if (office == 'O') {
            ++report.MainOffices;
        } else if (office == 'B') {
            ++report.Branches;
        } else {
            others.Add(l.Number, std::string("office code \"") + office + "\"; skipped");
            continue;
        }
        std::string number = Field(l.Text, 1, 9);
        std::string name = Field(l.Text, 36, 71);
        std::string city = Field(l.Text, 108, 127);
        std::string state = Field(l.Text, 128, 129);
        std::string_view phoneDigits = l.Text.substr(138, 10);
        std::string phone;
        if (!AllOf(phoneDigits, " 0"))
            phone = std::string(phoneDigits.substr(0, 3)) + "-" + std::string(phoneDigits.substr(3, 3)) +
                    "-" + std::string(phoneDigits.substr(6, 4));
        if (layout == TAchLayout::Aba) {
            std::string zip = Field(l.Text, 130, 134);
            std::string_view plus4 = l.Text.substr(134, 4);
            if (!AllOf(plus4, " 0")) zip += "-" + std::string(plus4);
            rows.push_back({l.Number, {number, name, Field(l.Text, 72, 107), city, state, zip, phone}});
        } else {
            rows.push_back({l.Number, {number, name, RoutingCity(city, l.Number, cuts), state, phone}});
        }
    }
    others.Finish();
    cuts.Finish();
    report.OtherOffice = others.Count();
    report.CutCities = cuts.Count();
    WriteRows(rows, store, writer, outFile, log, report, progress);
    LogSummary(log, report, true, layout == TAchLayout::Routing);
    return report;
}

TImportReport ImportFedwire(std::string_view directory, const std::string& outFile,
                            const std::string& commentUtf8, std::ostream& log, const std::string& source,
                            const TImportProgress& progress) {
    TTallyCursor store;
    TTallyImageWriter writer;
    BeginTable(store, writer, TAchLayout::Routing, outFile, commentUtf8);
    TImportReport report;
    std::vector<TLine> lines = SplitRecords(directory, kFedwireWidth, kFedwireShortest, "Fedwire", source);
    report.Lines = lines.size();
    TReporter cuts(log, "cut city names");
    std::vector<TRow> rows;
    rows.reserve(lines.size());
    std::string room;
    for (TLine l : lines) {
        if (l.Number % kProgressStep == 0) Progress(progress, l.Number, lines.size());
        l.Text = FullWidth(l.Text, kFedwireWidth, room);
        rows.push_back(
            {l.Number,
             {Field(l.Text, 1, 9), Field(l.Text, 28, 63), RoutingCity(Field(l.Text, 66, 90), l.Number, cuts),
              Field(l.Text, 64, 65), std::string()}});
    }
    cuts.Finish();
    report.CutCities = cuts.Count();
    WriteRows(rows, store, writer, outFile, log, report, progress);
    LogSummary(log, report, false, true);
    return report;
}

} // namespace exchange
