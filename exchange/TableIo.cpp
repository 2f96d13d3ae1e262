// Table files in and out: reading inputs, safe writes, the description of a table and its password.
#include "exchange/TableIo.h"

#include "engine/TallyConst.h"
#include "engine/TallyError.h"
#include "engine/TallyImageFile.h"
#include "engine/TallySafeFile.h"
#include "engine/TallyTbl.h"
#include "engine/TallyWriteTarget.h"
#include "engine/Win1252.h"
#include "exchange/Csv.h"
#include "exchange/TableFiles.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <sstream>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

using namespace tally;

// Opens an input file; what is not a regular file is refused by name. The open itself does not
// block, so a pipe put in the file's place after the first look cannot hold the tool either.
TInput OpenInput(const std::string& fileName) {
    if (std::string why = NotAFileReason(fileName); !why.empty()) throw TToolError(why);
    struct stat st {};
    const int fd = OpenRegularFile(fileName, st);
    if (fd < 0 && st.st_mode == 0) throw TToolError(Fmt(msg::ErrorOpeningFile, fileName));
    if (fd < 0)
        throw TToolError(fileName + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file"));
    TInput in(::fdopen(fd, "rb"), &std::fclose);
    if (!in) {
        ::close(fd);
        throw TToolError(Fmt(msg::ErrorOpeningFile, fileName));
    }
    return in;
}

std::string ReadWholeFile(const std::string& fileName) {
    TInput in = OpenInput(fileName);
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        data.append(buffer, n);
    if (std::ferror(in.get())) throw TToolError(Fmt(msg::ErrorOpeningFile, fileName));
    return data;
}

std::string ReadTextFile(const std::string& fileName) {
    std::string text = ReadWholeFile(fileName);
    if (const char* encoding = ForeignEncoding(text))
        throw TToolError(fileName + " is " + encoding + ", not UTF-8");
    return text;
}

// An engine message that names the file, once.
std::string NamingFile(const std::string& fileName, const std::string& message) {
    if (message.find(fileName) != std::string::npos) return message;
    return fileName + ": " + message;
}

// The writer's reason, naming the file once.
std::string WriteError(const std::string& fileName, const std::string& reason) {
    if (reason.find(fileName) != std::string::npos) return reason;
    return "Error writing " + fileName + ": " + reason;
}

void SaveStore(TTallyCursor& store, const std::string& fileName) {
    std::string reason;
    if (!store.SaveToFile(fileName, 0, false, std::string(), reason))
        throw TToolError(WriteError(fileName, reason));
}

namespace {
// Loads a table file straight into a store, reading it as the program does; throws the engine's text
// when it cannot.
void LoadImage(const std::string& fileName, const std::string& password, TTallyCursor& store) {
    if (std::string why = NotAFileReason(fileName); !why.empty()) throw TToolError(why);
    store.SetPassword(password);
    TTallyImageFile image;
    std::string reason;
    try {
        if (!image.Open(fileName, reason)) throw TToolError(Fmt(msg::CannotOpenFile, fileName) + reason);
        const TImageFeed feed = image.Feed();
        if (!store.LoadFromBuffer(image.Data(), image.Size(), reason, &feed))
            throw TToolError(NamingFile(fileName, msg::ErrorOpeningTable + reason));
    } catch (const std::bad_alloc&) {
        store.Clear();
        throw TToolError(NotEnoughMemoryToOpen(fileName, image.Size()));
    }
}
} // namespace

void SetTablePassword(const std::string& fileName, const std::string& currentPassword,
                      const std::string& newPassword) {
    TTallyCursor store;
    LoadImage(fileName, currentPassword, store);
    store.SetPassword(newPassword);
    SaveStore(store, fileName);
}

std::string DescribeTable(const std::string& fileName, const std::string& password) {
    TTallyCursor store;
    // Every record is read and checked, none is built: the listing needs only their number.
    store.LoadCheckOnly = true;
    LoadImage(fileName, password, store);

    std::ostringstream os;
    // Names and texts from the file are shown, never echoed: an escape sequence in a comment or a field
    // name would act on the terminal.
    os << "File:        " << Shown(fileName) << '\n';
    os << "Marker:      " << (store.Protected ? 'P' : 'S') << '\n';
    os << "Protected:   " << (store.Protected ? "yes" : "no") << '\n';
    os << "Records:     " << store.RecordsRead() << '\n';
    os << "Fields:      " << store.Fields().size() << '\n';
    os << "Comment:" << (store.TableComment.empty() ? "" : "     ")
       << Shown(cp1252::ToUtf8(store.TableComment)) << '\n';

    // One row per field, columns padded to their widest entry so the listing lines up.
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"#", "Name", "Qualifier", "Type", "Kind", "Default", "Extra"});
    for (size_t k = 0; k < store.Fields().size(); ++k) {
        const TTallyField& f = store.Fields()[k];
        rows.push_back({std::to_string(k + 1), Shown(cp1252::ToUtf8(f.Name)),
                        Shown(cp1252::ToUtf8(f.Qualifier)), TypeText(f), FieldKindText(f),
                        Shown(cp1252::ToUtf8(f.DefaultValue)), Shown(cp1252::ToUtf8(f.ExtraText))});
    }
    std::vector<size_t> width(rows[0].size(), 0);
    for (const auto& r : rows)
        for (size_t c = 0; c < r.size(); ++c)
            width[c] = std::max(width[c], r[c].size());
    os << '\n';
    for (const auto& r : rows) {
        std::string line;
        for (size_t c = 0; c < r.size(); ++c) {
            line += r[c];
            if (c + 1 < r.size()) line.append(width[c] - r[c].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        os << line << '\n';
    }
    return os.str();
}

void RefuseOwnInput(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (!input.empty() && SameFile(output, input))
            throw TToolError(output + " is an input of this command; not overwritten");
}

void WriteWholeFile(const std::string& fileName, std::string_view data) {
    std::string reason;
    if (!WriteFileAtomically(fileName, reinterpret_cast<const uint8_t*>(data.data()), data.size(), reason))
        throw TToolError(reason);
}

namespace {
// A stream buffer over a safe write, begun at the first bytes that leave the buffer.
class TSafeFileBuffer : public std::streambuf {
  public:
    explicit TSafeFileBuffer(std::string fileName) : fileName_(std::move(fileName)) {
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    // Writes what is buffered, beginning the file when nothing was written yet; throws the reason.
    void Finish() {
        if (!Flush()) throw TToolError(reason_);
        std::string reason;
        if (!file_.Open() && !file_.Begin(fileName_, reason)) throw TToolError(reason);
        if (!file_.Commit(reason)) throw TToolError(reason);
    }

  protected:
    int_type overflow(int_type ch) override {
        if (!Flush()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return Flush() ? 0 : -1; }

  private:
    bool Flush() {
        if (failed_) return false;
        const size_t n = size_t(pptr() - pbase());
        if (n == 0) return true;
        if ((!file_.Open() && !file_.Begin(fileName_, reason_)) || !file_.Write(pbase(), n, reason_)) {
            failed_ = true;
            return false;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return true;
    }

    std::string fileName_;
    TTallySafeFile file_;
    char buffer_[1 << 16];
    std::string reason_;
    bool failed_ = false;
};
} // namespace

void WriteFileAsItGoes(const std::string& fileName, const std::function<void(std::ostream&)>& write) {
    auto buffer = std::make_unique<TSafeFileBuffer>(fileName);
    std::ostream os(buffer.get());
    write(os);
    buffer->Finish();
}

} // namespace exchange
