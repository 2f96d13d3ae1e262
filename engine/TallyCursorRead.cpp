// The table image reader. The image is parsed in place; every length read from it is checked against
// what is left of the buffer before it is used, whatever the bytes say.
#include "engine/TallyAlg.h"
#include "engine/TallyConst.h"
#include "engine/TallyCursor.h"
#include "engine/TallyError.h"
#include "engine/TallySession.h"
#include "engine/Win1252.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tally {

// Asks for huge pages on a large fresh buffer (TallyArena.cpp).

namespace {

constexpr int32_t kMaxDescriptionLength = 99999;
constexpr int32_t kMaxHeapText = 8191;
constexpr int32_t kMaxBlobLength = 1073741823;
constexpr uint32_t kMaxRecordSize = 65535;

// How a failure ends the load: PartialOpen keeps what was read for the kinds it covers.
enum class Severity { Fatal, Partial };

// Per-field facts the record loop needs, packed so that the loop touches little memory.
struct FieldPlan {
    enum Kind : uint8_t { Fixed, Text, Blob };
    Kind kind;
    uint8_t maxEntry; // largest size-map entry a fixed value may have
    uint32_t offset;
    uint32_t textLimit; // characters kept of a heap text
};

// Copies n bytes, reading and writing none outside them. Values are short (a record's numbers and
// texts take a few bytes each), and a call into the library's copy for each costs more than the copy:
// two overlapping loads and stores cover any length between a width and twice it.
template <class T> inline void CopyTwice(uint8_t* d, const uint8_t* s, size_t n) {
    T a, b;
    std::memcpy(&a, s, sizeof(T));
    std::memcpy(&b, s + n - sizeof(T), sizeof(T));
    std::memcpy(d, &a, sizeof(T));
    std::memcpy(d + n - sizeof(T), &b, sizeof(T));
}
struct Bytes16 {
    uint64_t lo, hi;
};
[[gnu::always_inline]] inline void CopyValue(uint8_t* d, const uint8_t* s, size_t n) {
    if (n >= 8) {
        if (n <= 16)
            CopyTwice<uint64_t>(d, s, n);
        else if (n <= 32)
            CopyTwice<Bytes16>(d, s, n);
        else
            std::memcpy(d, s, n);
    } else if (n >= 4) {
        CopyTwice<uint32_t>(d, s, n);
    } else if (n >= 2) {
        CopyTwice<uint16_t>(d, s, n);
    } else if (n == 1) {
        *d = *s;
    }
}

// Round(num / den) with halves going to the even neighbour.
int RoundPercent(int64_t num, int64_t den) {
    int64_t q = num / den, r = num % den;
    if (2 * r > den || (2 * r == den && (q & 1))) ++q;
    return int(q);
}

bool ParseDeclaredLength(std::string_view digits, uint32_t& value) {
    if (digits.empty() || digits.size() > 9) return false;
    uint32_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    value = v;
    return true;
}

} // namespace

bool TTallyCursor::ParseDescription(std::string_view text, int32_t fieldCount, std::string& reason) {
    fields_.clear();
    autoIncField_ = -1;
    recordSize_ = 0;
    uint32_t offset = 0;
    size_t pos = 0;
    for (int32_t i = 0; i < fieldCount; ++i) {
        if (pos >= text.size() || text[pos] == '\x14') break; // description used up
        size_t sep = text.find('\x12', pos);
        if (sep == std::string_view::npos || sep == pos) {
            reason = msg::DescriptionError;
            return false;
        }
        std::string_view entry = text.substr(pos, sep - pos);
        pos = sep + 1;

        size_t blank = entry.find(' ');
        if (blank == std::string_view::npos || blank + 1 >= entry.size()) {
            reason = msg::DescriptionError;
            return false;
        }
        std::string_view qualifiedName = entry.substr(0, blank);
        char typeChar = entry[blank + 1];
        std::string_view rest = entry.substr(blank + 2);
        size_t tilde = rest.find('~');

        TTallyField f;
        uint32_t declared = 100;
        if (typeChar == 's') {
            std::string_view digits = rest.substr(0, tilde);
            if (!digits.empty() && !ParseDeclaredLength(digits, declared)) {
                reason = msg::BufferCorruption;
                return false;
            }
        }
        // Unknown type characters and "s" fields short enough to be inline are outside the format.
        if (!FieldTypeFromChar(typeChar, declared, f.FieldType, f.Size, f.Length)) {
            reason = msg::DescriptionError;
            return false;
        }
        f.TypeChar = typeChar;
        if (tilde != std::string_view::npos) {
            std::string_view after = rest.substr(tilde + 1);
            size_t second = after.find('~');
            if (second == std::string_view::npos) {
                f.ExtraText = after;
            } else {
                f.DefaultValue = after.substr(0, second);
                f.ExtraText = after.substr(second + 1);
            }
        }
        size_t dot = qualifiedName.find('.');
        if (dot == std::string_view::npos) {
            f.Name = qualifiedName;
        } else {
            f.Qualifier = qualifiedName.substr(0, dot);
            f.Name = qualifiedName.substr(dot + 1);
        }
        f.CompareByLength = std::string_view("acefil").find(typeChar) != std::string_view::npos;
        f.Offset = offset;
        offset += f.Size; // at most 100000 fields of at most 36 bytes: no overflow
        if (f.FieldType == vftAutoInc && autoIncField_ < 0) autoIncField_ = int(fields_.size());
        fields_.push_back(std::move(f));
        // A description that breaks later keeps these fields with PartialOpen: their record size must
        // match them.
        recordSize_ = offset;
    }
    recordSize_ = offset;
    return true;
}

bool TTallyCursor::LoadFromStream(TTallyStream& stream, std::string& reason) {
    size_t start = std::min(stream.Position, stream.Bytes.size());
    bool ok = LoadFromBuffer(stream.Bytes.data() + start, stream.Bytes.size() - start, reason);
    stream.Position = stream.Bytes.size();
    return ok;
}

bool TTallyCursor::LoadFromBuffer(const uint8_t* data, size_t size, std::string& reason) {
    return LoadFromBuffer(data, size, reason, nullptr);
}

bool TTallyCursor::LoadFromBuffer(const uint8_t* data, size_t size, std::string& reason,
                                  const TImageFeed* feed) {
    // The password the table was given survives the clearing; everything else is read anew.
    std::string password = std::move(password_);
    Clear();
    password_ = std::move(password);
    reason.clear();

    const uint8_t* p = data;
    const uint8_t* end = data + size;
    auto left = [&] { return size_t(end - p); };
    // The record being read: its size map, and how far its values have been checked.
    const uint8_t* map = p;
    const uint8_t* q = p;
    // Bytes before `ready` hold the image. A fed image brings more in as the reading needs them, and
    // may move what is kept (from `keep` on): every pointer into the image moves with it.
    const uint8_t* ready = feed ? data : end;
    std::string feedError;
    // The record area of a protected image, fed: each stretch is deciphered where it lands.
    TSapphire fedCipher;
    bool decipherFed = false;
    auto bringIn = [&](const uint8_t* keep, const uint8_t* upTo) {
        const size_t had = size_t(ready - keep);
        const uint8_t* moved = feed->Need(keep, upTo, ready, feedError);
        if (moved == nullptr) return false;
        if (decipherFed) {
            uint8_t* fresh = const_cast<uint8_t*>(moved) + had; // the window is the reader's to change
            fedCipher.Decrypt(fresh, size_t(ready - fresh));
        }
        const intptr_t by = reinterpret_cast<intptr_t>(moved) - reinterpret_cast<intptr_t>(keep);
        auto shift = [by](const uint8_t*& at) {
            at = reinterpret_cast<const uint8_t*>(reinterpret_cast<intptr_t>(at) + by);
        };
        shift(p);
        shift(end);
        shift(map);
        shift(q);
        return true;
    };
    // Most calls find the bytes there already: that test stays in the loops, the bringing in does not.
    auto have = [&](const uint8_t* keep, const uint8_t* upTo) {
        upTo = std::min(upTo, end); // a check of the length follows wherever this is short
        return upTo <= ready || bringIn(keep, upTo);
    };
    auto readInt32 = [&](int32_t& v) {
        if (left() < 4 || !have(p, p + 4)) return false;
        v = ReadAt<int32_t>(p);
        p += 4;
        return true;
    };

    // Ends the load: a fatal failure empties the store; PartialOpen keeps the records read so far
    // for the failures it covers.
    // A file that changed under the reader is no damaged image PartialOpen could keep part of.
    auto finish = [&](std::string why, Severity sev) {
        reason = feedError.empty() ? std::move(why) : feedError;
        if (sev == Severity::Partial && PartialOpen && feedError.empty()) return true;
        Clear();
        return false;
    };

    int32_t imageLength = 0; // not trusted: the buffer's own size bounds the reading
    if (!readInt32(imageLength) || left() < 1 || !have(p, p + 1))
        return finish(msg::BufferCorruption, Severity::Fatal);
    char marker = char(*p++);
    if (marker == 'E') {
        if (!have(p, end)) return finish(feedError, Severity::Fatal);
        const uint8_t* zero = std::find(p, end, uint8_t(0));
        return finish(std::string(reinterpret_cast<const char*>(p), size_t(zero - p)), Severity::Fatal);
    }
    const bool isProtected = marker == 'P';
    if (isProtected) {
        if (left() < KeyBlock.size() || !have(p, p + KeyBlock.size()))
            return finish(msg::BufferCorruption, Severity::Fatal);
        std::copy_n(p, KeyBlock.size(), KeyBlock.begin());
        p += KeyBlock.size();
        std::string fitting;
        if (!TTallySession::Instance().FindPassword(password_, KeyBlock, fitting))
            return finish(msg::InvalidPassword, Severity::Fatal);
        password_ = std::move(fitting);
        Protected = true;
    } else if (marker != 'S') {
        return finish(msg::BufferCorruption, Severity::Fatal);
    }

    int32_t recordCount = 0, fieldCount = 0, descLength = 0;
    if (!readInt32(recordCount) || !readInt32(fieldCount) || !readInt32(descLength))
        return finish(msg::BufferCorruption, Severity::Partial);
    if (recordCount < 0 || fieldCount < 0 || descLength < 0 || descLength > kMaxDescriptionLength)
        return finish(msg::BufferCorruption, Severity::Fatal);
    // records_ without fields take no bytes, so nothing would bound how many a header could declare.
    if (fieldCount == 0 && recordCount > 0) return finish(msg::BufferCorruption, Severity::Fatal);
    if (left() < size_t(descLength) || !have(p, p + descLength))
        return finish(msg::BufferCorruption, Severity::Partial);
    Description.assign(reinterpret_cast<const char*>(p), size_t(descLength));
    p += descLength;
    {
        std::string why;
        bool parsed = ParseDescription(Description, fieldCount, why);
        if (recordSize_ > kMaxRecordSize) return finish(msg::BufferCorruption, Severity::Fatal);
        if (!parsed) return finish(why, why == msg::DescriptionError ? Severity::Fatal : Severity::Partial);
    }

    // The record area of a protected image is one cipher stream keyed by the image key. A fed image is
    // deciphered in its window as it comes; a caller's buffer is never written, so it is deciphered into
    // a copy.
    std::vector<uint8_t> deciphered;
    if (isProtected && feed) {
        fedCipher.Initialize(
            std::string_view(reinterpret_cast<const char*>(KeyBlock.data()), kGuidTextLength));
        fedCipher.Decrypt(const_cast<uint8_t*>(p), size_t(ready - p));
        decipherFed = true;
    } else if (isProtected) {
        deciphered.assign(p, end);
        TSapphire cipher(std::string_view(reinterpret_cast<const char*>(KeyBlock.data()), kGuidTextLength));
        cipher.Decrypt(deciphered.data(), deciphered.size());
        p = deciphered.data();
        end = p + deciphered.size();
        ready = end;
    }

    // Table comment: "*", a 16-bit length, the text.
    if (((recordCount != 0 && left() >= size_t(fieldCount)) || (recordCount == 0 && left() >= 3)) &&
        have(p, p + 3)) {
        if (*p == '*') {
            if (left() < 3) return finish(msg::UnexpectedEnd, Severity::Partial);
            int16_t n = ReadAt<int16_t>(p + 1);
            if (n < 0) return finish(msg::BufferCorruption, Severity::Partial);
            p += 3;
            if (left() < size_t(n) || !have(p, p + n)) return finish(msg::UnexpectedEnd, Severity::Partial);
            const uint8_t* zero = std::find(p, p + n, uint8_t(0));
            TableComment.assign(reinterpret_cast<const char*>(p), size_t(zero - p));
            p += n;
        }
    }

    const size_t nf = fields_.size();
    const size_t mapSize = size_t(fieldCount);
    std::vector<FieldPlan> plan(nf);
    for (size_t i = 0; i < nf; ++i) {
        const TTallyField& f = fields_[i];
        FieldPlan& fp = plan[i];
        fp.offset = f.Offset;
        fp.textLimit = 0;
        fp.maxEntry = 0;
        if (f.FieldType == vftString) {
            fp.kind = FieldPlan::Text;
            fp.textLimit = std::min<uint32_t>(f.Length, kMaxHeapText);
        } else if (IsBlobKind(f.FieldType)) {
            fp.kind = FieldPlan::Blob;
        } else {
            fp.kind = FieldPlan::Fixed;
            // A short string stored with all Size bytes would leave no room for its terminator.
            fp.maxEntry = uint8_t(f.FieldType == vftShortString ? f.Length : f.Size);
        }
    }

    // The fields the load query reads, when it says (a byte per field); empty: all of them.
    std::vector<size_t> queryFields;
    bool partial = false;
    if (LoadQuery && LoadQueryFields) {
        std::vector<bool> reads = LoadQueryFields();
        partial = reads.size() == nf;
        for (size_t i = 0; partial && i < nf; ++i)
            if (reads[i]) queryFields.push_back(i);
    }
    // The query's conditions on text bytes, those that name a text field, as the record loop reads them.
    struct TextTest {
        uint32_t field;
        bool heap;      // a heap text (its length comes first)
        bool whole;     // the whole text, else a prefix
        uint32_t limit; // characters kept of a heap text
        std::string text;
        std::function<bool(std::string_view)> accepts;
    };
    std::vector<TextTest> tests;
    if (LoadQuery && LoadQueryTests && !LoadCheckOnly)
        for (TTextTest& t : LoadQueryTests()) {
            if (t.Field >= nf) continue;
            const TTallyFieldType type = fields_[t.Field].FieldType;
            if (type != vftShortString && type != vftString) continue;
            if (!t.Accepts && !t.Whole && t.Text.find('\0') != std::string::npos) continue;
            tests.push_back({uint32_t(t.Field), type == vftString, t.Whole, plan[t.Field].textLimit,
                             std::move(t.Text), std::move(t.Accepts)});
        }
    // Where each value of the record being read starts, from its size map on (the image may move while
    // a record is read, the distances do not): a partial build goes straight to the fields it needs, and
    // the text tests to the values they read.
    const bool noteStarts = partial || !tests.empty();
    std::vector<size_t> starts(noteStarts ? nf : 0);
    const unsigned char* const up = cp1252::UpperTable();
    // Whether the record at `map` meets every text test, read from its checked image bytes.
    auto meetsTests = [&] {
        for (const TextTest& t : tests) {
            const size_t want = t.text.size();
            const auto* text = reinterpret_cast<const unsigned char*>(t.text.data());
            const uint8_t n = map[t.field];
            if (t.accepts) {
                std::string_view value;
                if (n != 0) {
                    const uint8_t* v = map + starts[t.field];
                    size_t len = n;
                    if (t.heap) {
                        len = std::min(ReadAt<uint32_t>(v), t.limit);
                        v += 4;
                    }
                    value = std::string_view(reinterpret_cast<const char*>(v),
                                             strnlen(reinterpret_cast<const char*>(v), len));
                }
                if (!t.accepts(value)) return false;
                continue;
            }
            if (n == 0) {
                // An absent value: an empty short string, no heap text at all; only an empty prefix or
                // an empty whole text fits it.
                if (want > 0) return false;
                continue;
            }
            const uint8_t* v = map + starts[t.field];
            size_t len = n; // the bytes the built value holds
            if (t.heap) {
                len = std::min(ReadAt<uint32_t>(v), t.limit);
                v += 4;
            }
            if (t.whole) {
                if (strnlen(reinterpret_cast<const char*>(v), len) != want || std::memcmp(v, text, want) != 0)
                    return false;
                continue;
            }
            // Every character compared, without a branch on each: which one differs is data, and a
            // mispredicted branch per record costs more than the few comparisons. A zero in the value
            // never matches (the prefix holds none).
            if (len < want) return false;
            unsigned diff = 0;
            for (size_t k = 0; k < want; ++k)
                diff |= up[v[k]] ^ text[k];
            if (diff != 0) return false;
        }
        return true;
    };

    // Every record takes at least its size map, so the remaining bytes bound the count.
    const size_t mostRecords = std::min<size_t>(size_t(recordCount), left() / std::max<size_t>(mapSize, 1));
    const bool checkOnly = LoadCheckOnly;
    if (!checkOnly) {
        records_.reserve(mostRecords);
        AdviseHugePages(records_.data(), records_.capacity() * sizeof(TTallyRecord*));
        // The records take at most their entries and slots (with alignment) and the image's bytes for
        // their heap values: one block of that much, of which only what the records fill is ever
        // touched, spares the arena's small first blocks (a fault per page) and the growth from block
        // to block.
        try {
            arena_.Reserve(mostRecords * (sizeof(TTallyRecord) + recordSize_ + 7) + left());
        } catch (const std::bad_alloc&) {
            // No room for all of it at once (a limit on the address space): the blocks grow as they fill.
        }
    }
    const bool reportProgress = bool(OnProgress);
    int lastPercent = 0;
    int64_t read = 0;
    // Records dropped by the load query: they count wherever a record's place in the image is meant.
    int64_t queried = 0;
    std::string failure;
    auto noteProgress = [&] {
        const int percent = RoundPercent((int64_t(records_.size()) + queried) * 100, recordCount);
        if (percent != lastPercent) {
            lastPercent = percent;
            OnProgress(percent);
        }
    };
    // A read record's end, whichever pass built it: the load record filter has its say, then the record
    // joins the store or gives its memory back to the next one.
    auto settle = [&](TTallyRecord * rec, uint8_t * mem, size_t total, bool accept)
        __attribute__((always_inline)) {
        if (accept && LoadRecordFilter) LoadRecordFilter(*rec, accept);
        if (accept) {
            records_.push_back(rec);
        } else {
            ReleaseUserData(*rec); // before its memory serves the next record
            arena_.ReleasePacked(mem, total);
        }
        if (reportProgress) noteProgress();
    };

    // Without a load query nothing needs a record checked before it is built.
    const bool onePass = !LoadQuery && !checkOnly;
    while (read < recordCount && left() >= mapSize) {
        if (p + mapSize > ready && !have(p, p + mapSize)) break;
        map = p;
        const int32_t recNo = int32_t(int64_t(records_.size()) + queried + 1);
        if (onePass) {
            // One pass that checks each value as the first pass below does and copies it at once into
            // the room the arena has at its current position. Whatever that pass would not let through
            // (a failure, bytes not brought in yet, too little room) sends the record to the two passes
            // below, which say why exactly as they always have; so this pass never reports anything.
            size_t room = 0;
            uint8_t* const mem = arena_.PackedRoom(room);
            if (room >= sizeof(TTallyRecord) + recordSize_) {
                uint8_t* const slot = mem + sizeof(TTallyRecord);
                uint8_t* heapPtr = slot + recordSize_;
                const uint8_t* const roomEnd = mem + room;
                const uint8_t* const lim = std::min(ready, end);
                const uint8_t* v = map + mapSize;
                std::memset(slot, 0, recordSize_);
                bool ok = true;
                for (size_t i = 0; i < nf; ++i) {
                    const uint8_t n = map[i];
                    if (n == 0) continue;
                    const FieldPlan& fp = plan[i];
                    if (fp.kind == FieldPlan::Fixed) {
                        if (n > fp.maxEntry || size_t(lim - v) < n) {
                            ok = false;
                            break;
                        }
                        CopyValue(slot + fp.offset, v, n);
                        v += n;
                        continue;
                    }
                    if (n != 4 || size_t(lim - v) < 4) {
                        ok = false;
                        break;
                    }
                    const int32_t len = ReadAt<int32_t>(v);
                    v += 4;
                    // Both limits are below 2^31: a negative length fails them as an unsigned one.
                    const uint32_t ulen = uint32_t(len);
                    if (ulen > (fp.kind == FieldPlan::Text ? uint32_t(kMaxHeapText)
                                                           : uint32_t(kMaxBlobLength)) ||
                        size_t(lim - v) < ulen) {
                        ok = false;
                        break;
                    }
                    if (fp.kind == FieldPlan::Text) {
                        const uint32_t keep = std::min(ulen, fp.textLimit);
                        if (size_t(roomEnd - heapPtr) <= keep) {
                            ok = false;
                            break;
                        }
                        CopyValue(heapPtr, v, keep);
                        heapPtr[keep] = 0;
                        WriteAt<const uint8_t*>(slot + fp.offset, heapPtr);
                        heapPtr += keep + 1;
                    } else if (ulen > 0) {
                        if (size_t(roomEnd - heapPtr) < ulen) {
                            ok = false;
                            break;
                        }
                        std::memcpy(heapPtr, v, ulen);
                        WriteAt<const uint8_t*>(slot + fp.offset, heapPtr);
                        WriteAt<uint32_t>(slot + fp.offset + kPtrSize, ulen);
                        heapPtr += ulen;
                    }
                    v += ulen;
                }
                if (ok) {
                    // What the two passes would allocate: the entry, the slot and the heap values.
                    const size_t total = size_t(heapPtr - mem);
                    arena_.AllocatePacked(total); // `mem`: the room was there
                    auto* rec = new (mem) TTallyRecord;
                    rec->Data = slot;
                    rec->Seq = nextSeq_++;
                    p = v;
                    ++read;
                    settle(rec, mem, total, true);
                    continue;
                }
            }
        }
        // First pass: check every entry and length and size the heap texts.
        q = map + mapSize;
        size_t heap = 0;
        for (size_t i = 0; i < nf && failure.empty(); ++i) {
            const uint8_t n = map[i];
            if (n == 0) continue;
            if (noteStarts) starts[i] = size_t(q - map);
            const FieldPlan& fp = plan[i];
            if (fp.kind == FieldPlan::Fixed) {
                if (n > fp.maxEntry) {
                    failure = Fmt(msg::FieldWrongLength, fields_[i].Name, n, recNo);
                } else if (size_t(end - q) < n) {
                    failure = msg::UnexpectedEnd;
                } else {
                    q += n;
                }
                continue;
            }
            if (n != 4) {
                failure = Fmt(msg::FieldWrongLength, fields_[i].Name, n, recNo);
                continue;
            }
            if (end - q < 4) {
                failure = msg::UnexpectedEnd;
                continue;
            }
            if (q + 4 > ready && !have(map, q + 4)) break;
            const int32_t len = ReadAt<int32_t>(q);
            q += 4;
            if (fp.kind == FieldPlan::Text) {
                if (len < 0 || len > kMaxHeapText) {
                    failure = Fmt(msg::StringWrongLength, fields_[i].Name, len, recNo);
                    continue;
                }
                heap += std::min<uint32_t>(uint32_t(len), fp.textLimit) + 1;
            } else {
                if (len < 0 || len > kMaxBlobLength) {
                    failure = Fmt(msg::BlobWrongLength, fields_[i].Name, len, recNo);
                    continue;
                }
                heap += size_t(len);
            }
            if (size_t(end - q) < size_t(len)) {
                failure = msg::UnexpectedEnd;
                continue;
            }
            q += len;
        }
        if (!failure.empty() || !feedError.empty() || (q > ready && !have(map, q))) break;

        if (checkOnly || (!tests.empty() && !meetsTests())) {
            // Dropped before anything is built; it keeps its place in the load sequence.
            ++nextSeq_;
            ++queried;
            p = q;
            ++read;
            if (reportProgress) noteProgress();
            continue;
        }

        // Second pass: one allocation holds the entry, its slot and its heap values. Only the slot is
        // cleared (absent values are zero); the entry and the heap texts are written whole. For a load
        // query that reads few fields, those are built first, and the rest only for a record it keeps.
        const size_t total = sizeof(TTallyRecord) + recordSize_ + heap;
        uint8_t* mem = arena_.AllocatePacked(total);
        auto* rec = new (mem) TTallyRecord;
        uint8_t* const slot = mem + sizeof(TTallyRecord);
        rec->Data = slot;
        rec->Seq = nextSeq_++;
        // Copies field i's value, which starts at v, into the slot and, for heap kinds, after it.
        auto put = [&](size_t i, const uint8_t* v, uint8_t*& heapPtr) __attribute__((always_inline)) {
            const uint8_t n = map[i];
            const FieldPlan& fp = plan[i];
            if (fp.kind == FieldPlan::Fixed) {
                CopyValue(slot + fp.offset, v, n);
                return v + n;
            }
            const uint32_t len = ReadAt<uint32_t>(v);
            v += 4;
            if (fp.kind == FieldPlan::Text) {
                const uint32_t keep = std::min(len, fp.textLimit);
                CopyValue(heapPtr, v, keep);
                heapPtr[keep] = 0;
                WriteAt<const uint8_t*>(slot + fp.offset, heapPtr);
                heapPtr += keep + 1;
            } else if (len > 0) {
                std::memcpy(heapPtr, v, len);
                WriteAt<const uint8_t*>(slot + fp.offset, heapPtr);
                WriteAt<uint32_t>(slot + fp.offset + kPtrSize, len);
                heapPtr += len;
            }
            return v + len;
        };
        auto build = [&]() __attribute__((always_inline)) {
            std::memset(slot, 0, recordSize_);
            uint8_t* heapPtr = slot + recordSize_;
            const uint8_t* v = map + mapSize;
            for (size_t i = 0; i < nf; ++i)
                if (map[i] != 0) v = put(i, v, heapPtr);
        };
        bool accept = true;
        if (LoadQuery) {
            if (partial) {
                std::memset(slot, 0, recordSize_);
                uint8_t* heapPtr = slot + recordSize_;
                for (size_t i : queryFields)
                    if (map[i] != 0) put(i, map + starts[i], heapPtr);
            } else {
                build();
            }
            accept = LoadQuery(*rec);
            if (!accept) ++queried;
            if (accept && partial) build();
        } else {
            build();
        }
        p = q;
        ++read;
        settle(rec, mem, total, accept);
    }

    // A file that changed under the reader is no damaged image PartialOpen could keep part of.
    if (!feedError.empty()) return finish(feedError, Severity::Fatal);
    recordsRead_ = size_t(read);
    if (failure.empty() && int64_t(records_.size()) + queried != recordCount && !LoadRecordFilter)
        failure = Fmt(msg::RecordCountMismatch, int64_t(records_.size()) + queried, recordCount);
    records_.shrink_to_fit();

    if (!failure.empty()) {
        if (!PartialOpen) return finish(failure, Severity::Fatal);
        reason = failure;
    }

    // A table with an auto-increment field is kept in the order of that field.
    if (autoIncField_ >= 0) {
        const uint32_t off = fields_[size_t(autoIncField_)].Offset;
        std::stable_sort(records_.begin(), records_.end(),
                         [off](const TTallyRecord* a, const TTallyRecord* b) {
                             return ReadAt<int32_t>(a->Data + off) < ReadAt<int32_t>(b->Data + off);
                         });
        autoIncCounter_ = records_.empty() ? 0 : std::max(0, ReadAt<int32_t>(records_.back()->Data + off));
    }
    return true;
}

} // namespace tally
