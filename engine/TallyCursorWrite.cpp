// The table image writer and saving a store to a file.
#include "engine/TallyAlg.h"
#include "engine/TallyConst.h"
#include "engine/TallyCursor.h"
#include "engine/TallyError.h"
#include "engine/TallySession.h"
#include "engine/TallyValues.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tally {

// Writes into the stream's byte vector at a moving position, overwriting or growing it.
struct ImageWriter {
    std::vector<uint8_t>& b;
    size_t pos;
    void Put(const void* data, size_t n) {
        if (pos + n > b.size()) b.resize(std::max(pos + n, b.size() + b.size() / 2));
        if (n > 0) std::memcpy(b.data() + pos, data, n);
        pos += n;
    }
    template <class T> void PutAt(size_t at, T v) { std::memcpy(b.data() + at, &v, sizeof(T)); }
    template <class T> void Put(T v) { Put(&v, sizeof(T)); }
};

namespace {

constexpr size_t kMaxHeapText = 8191;

bool Written(const TTallyRecord* r) {
    return r->Status != rsDeleted && r->Status != rsPurged;
}

// Bytes a value takes in an image (0 when it is zero, empty or absent); `bytes` is what gets written
// after the length prefix of a heap kind, or the value itself for fixed kinds.
size_t StoredValue(const uint8_t* value, const TTallyField& f, const uint8_t*& bytes) {
    bytes = value;
    switch (f.FieldType) {
    case vftSmallInt:
    case vftBoolean:
        return ReadAt<int16_t>(value) != 0 ? 2 : 0;
    case vftInteger:
    case vftDate:
    case vftTime:
    case vftAutoInc:
        return ReadAt<int32_t>(value) != 0 ? 4 : 0;
    case vftLargeInt:
        return ReadAt<int64_t>(value) != 0 ? 8 : 0;
    case vftFloat:
    case vftCurrency:
    case vftDateTime:
        return ReadAt<double>(value) != 0.0 ? 8 : 0;
    case vftShortString:
        return strnlen(reinterpret_cast<const char*>(value), f.Length);
    case vftString: {
        const char* text = SlotText(value);
        if (text == nullptr) return 0;
        bytes = reinterpret_cast<const uint8_t*>(text);
        // Longer texts could not be read back; the reader keeps at most Length characters anyway.
        return strnlen(text, std::min<size_t>(f.Length, kMaxHeapText));
    }
    case vftBlob:
    case vftMemo:
    case vftFmtMemo:
    case vftGraphic: {
        bytes = ReadAt<const uint8_t*>(value);
        return bytes == nullptr ? 0 : SlotBlobLength(value);
    }
    default:
        return 0;
    }
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

std::string BackupName(const std::string& fileName) {
    std::filesystem::path p(fileName);
    p.replace_extension(".~d");
    return p.string();
}

} // namespace

namespace {

bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes, std::string& reason) {
    std::ifstream in(fileName, std::ios::binary);
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.bad()) return true;
    }
    reason = ErrnoText(errno);
    return false;
}

} // namespace

bool TTallyCursor::WritableDescription(std::string& description, std::string& reason) const {
    description = BuildDescription();
    // The reader refuses descriptions this long, so such an image would be lost.
    if (description.size() > 99999) {
        reason = msg::DescriptionTooLong;
        return false;
    }
    // Whatever the reader would refuse or read differently (a length it does not take, a separator
    // inside a name or default) is refused here, before anything is written.
    TTallyCursor probe;
    std::string why;
    if (!probe.ParseDescription(description, int32_t(fields_.size()), why)) {
        reason = FormatMsg(msg::FieldsNotWritable, {why});
        return false;
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TTallyField& f = fields_[i];
        std::string name = f.Name;
        std::replace(name.begin(), name.end(), ' ', '_'); // how images spell blanks in names
        const TTallyField* back = i < probe.fields_.size() ? &probe.fields_[i] : nullptr;
        if (!back || back->Name != name || back->Qualifier != f.Qualifier || back->FieldType != f.FieldType ||
            back->Length != f.Length || back->DefaultValue != f.DefaultValue ||
            back->ExtraText != f.ExtraText) {
            reason = FormatMsg(msg::FieldNotWritable, {f.Name});
            return false;
        }
    }
    if (probe.fields_.size() != fields_.size()) {
        reason = FormatMsg(msg::FieldsNotWritable, {msg::DescriptionError});
        return false;
    }
    return true;
}

uint32_t TTallyCursor::StoredSizeOf(const TTallyRecord& rec) const {
    size_t total = fields_.size();
    const uint8_t* bytes = nullptr;
    for (const TTallyField& f : fields_) {
        size_t n = StoredValue(rec.Data + f.Offset, f, bytes);
        if (n > 0) total += IsHeapKind(f.FieldType) ? 4 + n : n;
    }
    return uint32_t(std::min<size_t>(total, UINT32_MAX));
}

size_t TTallyCursor::PutRecord(ImageWriter& w, const TTallyRecord& r) const {
    const size_t nf = fields_.size();
    const size_t mapAt = w.pos;
    if (w.pos + nf > w.b.size()) w.b.resize(w.pos + nf);
    std::memset(w.b.data() + mapAt, 0, nf);
    w.pos += nf;
    for (size_t k = 0; k < nf; ++k) {
        const TTallyField& f = fields_[k];
        const uint8_t* bytes = nullptr;
        const size_t n = StoredValue(r.Data + f.Offset, f, bytes);
        if (n == 0) continue;
        if (IsHeapKind(f.FieldType)) {
            w.b[mapAt + k] = 4;
            w.Put<int32_t>(int32_t(n));
        } else {
            w.b[mapAt + k] = uint8_t(n);
        }
        w.Put(bytes, n);
    }
    return w.pos - mapAt;
}

size_t TTallyCursor::SaveToStream(TTallyStream& stream) {
    std::string description, reason;
    if (!WritableDescription(description, reason)) throw ETallyError(reason);
    Description = std::move(description);
    const size_t start = stream.Position;
    if (stream.Bytes.size() < start) stream.Bytes.resize(start);

    const bool protect = !password_.empty();
    size_t estimate =
        (protect ? 57 : 17) + Description.size() + (TableComment.empty() ? 0 : 3 + TableComment.size());
    for (const TTallyRecord* r : records_)
        if (Written(r)) estimate += StoredSizeOf(*r);
    if (stream.Bytes.size() < start + estimate) stream.Bytes.resize(start + estimate);

    ImageWriter w{stream.Bytes, start};
    w.Put<uint32_t>(0);
    w.Put<uint8_t>(protect ? 'P' : 'S');
    std::string imageKey;
    if (protect) {
        // A fresh image key for every save; the block keeps it in plain, the image gets it enciphered.
        imageKey = NewGuidText();
        KeyBlock = TTallySession::PlainKeyBlock(imageKey);
        const std::array<uint8_t, 40> stored = TTallySession::MakeKeyBlock(imageKey, password_);
        w.Put(stored.data(), stored.size());
        Protected = true;
    }
    const size_t countAt = w.pos;
    w.Put<int32_t>(0);
    w.Put<int32_t>(int32_t(fields_.size()));
    w.Put<int32_t>(int32_t(Description.size()));
    w.Put(Description.data(), Description.size());
    const size_t cipherFrom = w.pos;
    if (!TableComment.empty()) {
        // The length is a signed 16-bit number, so a longer comment is cut.
        size_t n = std::min<size_t>(TableComment.size(), INT16_MAX);
        w.Put<uint8_t>('*');
        w.Put<int16_t>(int16_t(n));
        w.Put(TableComment.data(), n);
    }

    const size_t total = records_.size();
    int32_t written = 0;
    int lastPercent = 0;
    for (size_t i = 0; i < total; ++i) {
        TTallyRecord* r = records_[i];
        if (Written(r)) {
            PutRecord(w, *r);
            ++written;
        }
        if (OnProgress) {
            int percent = int((int64_t(i + 1) * 200 + int64_t(total)) / (2 * int64_t(total)));
            // Round half to even: an exact half that landed on an odd number goes back down.
            if ((int64_t(i + 1) * 200) % (2 * int64_t(total)) == int64_t(total) && (percent & 1)) --percent;
            if (percent != lastPercent) {
                lastPercent = percent;
                OnProgress(percent);
            }
        }
    }

    const size_t imageLength = w.pos - start;
    w.PutAt<int32_t>(countAt, written);
    w.PutAt<uint32_t>(start, uint32_t(imageLength));
    if (protect) {
        TSapphire cipher(imageKey);
        cipher.Encrypt(w.b.data() + cipherFrom, w.pos - cipherFrom);
    }
    stream.Position = w.pos;
    return imageLength;
}

bool TTallyCursor::SaveToFile(const std::string& fileName, unsigned saveOptions, bool caseInsensitive,
                              const std::string& indexFieldNames, std::string& reason) {
    reason.clear();
    if (saveOptions & savAutoBackup) {
        // The backup is complete before the table file is touched, and is itself written whole or not
        // at all, so some good copy of the table exists at every moment.
        std::error_code ec;
        if (std::filesystem::exists(fileName, ec)) {
            const std::string backup = BackupName(fileName);
            std::vector<uint8_t> old;
            std::string why;
            if (!ReadFileBytes(fileName, old, why)) {
                reason = FormatMsg(msg::CannotBackupFile, {backup, why});
                return false;
            }
            if (!WriteFileAtomically(backup, old.data(), old.size(), reason)) return false;
        }
    }
    if ((saveOptions & savSortOnIndex) && !indexFieldNames.empty()) {
        std::vector<const TTallyField*> keys;
        size_t pos = 0;
        while (pos <= indexFieldNames.size()) {
            size_t semi = std::min(indexFieldNames.find(';', pos), indexFieldNames.size());
            std::string_view name(indexFieldNames.data() + pos, semi - pos);
            pos = semi + 1;
            // Blanks around a name are not part of it, as in every list of field names.
            const size_t b = name.find_first_not_of(' ');
            if (b == std::string_view::npos) continue;
            name = name.substr(b, name.find_last_not_of(' ') - b + 1);
            int idx = FindField(name);
            if (idx < 0) {
                reason = Fmt(msg::FieldNotFound, name);
                return false;
            }
            keys.push_back(&fields_[size_t(idx)]);
        }
        ++changes_; // the store order changes
        std::stable_sort(records_.begin(), records_.end(), [&](const TTallyRecord* a, const TTallyRecord* b) {
            for (const TTallyField* f : keys) {
                int c = CompareValues(a->Data + f->Offset, b->Data + f->Offset, *f, caseInsensitive);
                if (c != 0) return c < 0;
            }
            return false;
        });
    }
    if (std::string description; !WritableDescription(description, reason)) return false;
    TTallyStream stream;
    size_t length = SaveToStream(stream);
    return WriteFileAtomically(fileName, stream.Bytes.data(), length, reason);
}

} // namespace tally

namespace tally {

// ---------------------------------------------------------------- writing record by record

TTallyImageWriter::~TTallyImageWriter() = default;

bool TTallyImageWriter::Begin(TTallyCursor& store, const std::string& fileName, std::string& reason) {
    reason.clear();
    if (!store.password_.empty()) {
        reason = msg::ProtectedSaveUnsupported;
        return false;
    }
    if (std::string description; !store.WritableDescription(description, reason)) return false;
    // The image of the fields and comment with no records is the head of the file.
    TTallyStream head;
    std::vector<TTallyRecord*> records;
    records.swap(store.records_);
    size_t length = 0;
    try {
        length = store.SaveToStream(head);
    } catch (...) {
        records.swap(store.records_);
        throw;
    }
    records.swap(store.records_);
    if (!file_.Begin(fileName, reason)) return false;
    store_ = &store;
    fileName_ = fileName;
    buffer_ = std::move(head.Bytes);
    used_ = length;
    written_ = 0;
    count_ = 0;
    return true;
}

bool TTallyImageWriter::Add(const TTallyRecord& rec, std::string& reason) {
    if (count_ == INT32_MAX) {
        reason = FormatMsg(msg::CannotWriteFile, {fileName_, "too many records"});
        file_.Cancel();
        return false;
    }
    ImageWriter w{buffer_, used_};
    store_->PutRecord(w, rec);
    used_ = w.pos;
    ++count_;
    return used_ < kFlushAt || Flush(reason);
}

bool TTallyImageWriter::Flush(std::string& reason) {
    if (!file_.Write(buffer_.data(), used_, reason)) return false;
    written_ += used_;
    used_ = 0; // the buffer keeps its size: no filling it again
    return true;
}

bool TTallyImageWriter::Commit(std::string& reason) {
    if (!file_.Open()) return false;
    if (!Flush(reason)) return false;
    // The head's length and record count, known only now.
    const uint32_t total = uint32_t(written_);
    const int32_t records = int32_t(count_);
    return file_.WriteAt(0, &total, 4, reason) && file_.WriteAt(5, &records, 4, reason) &&
           file_.Commit(reason);
}

} // namespace tally
