// Feeds arbitrary bytes to the table image reader. Whatever loads must save and load again, and a second
// save must give the same bytes as the first; read from a file through a window a few bytes long, or
// with a load query that keeps every record, the bytes must load the same; whatever a dataset opens
// with PartialOpen must take a find, a locate, a sort, a filter and a range. Protected images are opened with
// the seeds' password, which the password prompt supplies.
#include "engine/TallyCursor.h"
#include "engine/TallyError.h"
#include "engine/TallyImageFile.h"
#include "engine/TallySession.h"
#include "engine/TallyTbl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace tally;

namespace {

std::vector<uint8_t> Save(TTallyCursor& c) {
    TTallyStream s;
    c.SaveToStream(s);
    return std::move(s.Bytes);
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// The dataset over what a partial open keeps. Refusals the engine raises are answers, not faults.
void ThroughDataset(const uint8_t* data, size_t size) {
    TTallyStream s;
    s.Bytes.assign(data, data + size);
    TTallyTable t("F");
    t.SetLoadMode(lmStream);
    t.SetLoadStream(&s);
    t.SetPartialOpen(true);
    try {
        t.Open();
    } catch (const ETallyError&) {
        return;
    }
    for (const auto& field : t.Fields()) {
        const std::string& name = field->FieldName();
        try {
            t.FindByFields(name, "a", true);
            t.LocateByKey(name, TVariant(std::string("a")), loCaseInsensitive | loPartialKey);
            t.LocateByKey(name, TVariant(2.5), 0);
            t.SetIndexFieldNames(name);
            t.SetRangeFieldNames(name);
            t.SetKeyRange("a", "z");
            t.CancelKeyRange();
            t.SetFilter(name + " > 'a'");
            t.SetFiltered(true);
            for (t.First(); !t.Eof(); t.Next())
                (void)field->DisplayText();
            t.SetFiltered(false);
        } catch (const ETallyError&) {
        } catch (const EConvertError&) {
        } catch (const EMaskError&) {
        }
    }
}

// Loads the bytes as a table file read through a window of 1 to 64 bytes (from the last byte), so the
// reader's window moves inside every part of the image.
bool LoadThroughFile(const uint8_t* data, size_t size, TTallyCursor& c, std::string& reason) {
    static const int fd = ::memfd_create("image", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    Check(fd >= 0 && ::ftruncate(fd, 0) == 0);
    Check(size == 0 || ::pwrite(fd, data, size, 0) == ssize_t(size));
    TTallyImageFile image(size_t(1) + (size > 0 ? data[size - 1] % 64 : 0));
    std::string error;
    Check(image.Open(path, error));
    const TImageFeed feed = image.Feed();
    return c.LoadFromBuffer(image.Data(), image.Size(), reason, &feed);
}

// The image without its protection: protected saves differ by their fresh image key every time.
std::vector<uint8_t> PlainSave(TTallyCursor& c) {
    const std::string password = c.Password();
    c.SetPassword({});
    std::vector<uint8_t> bytes = Save(c);
    c.SetPassword(password);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTallySession& session = TTallySession::Instance();
    if (!session.OnPasswordRequest) {
        session.SetRetryCount(1);
        session.OnPasswordRequest = [](std::string& password) {
            password = "fuzz password";
            return true;
        };
    }
    session.ClearPasswords(); // each input is asked anew
    for (int mode = 0; mode < 3; ++mode) {
        TTallyCursor c;
        c.PartialOpen = mode >= 1;
        if (mode == 2) c.LoadRecordFilter = [](TTallyRecord& r, bool& accept) { accept = (r.Seq & 1) == 0; };
        int last = 0;
        c.OnProgress = [&last](int p) {
            Check(p > 0 && p <= 100 && p != last);
            last = p;
        };
        std::string reason;
        bool ok = c.LoadFromBuffer(data, size, reason);
        c.OnProgress = nullptr;
        if (mode < 2) {
            TTallyCursor fromFile;
            fromFile.PartialOpen = c.PartialOpen;
            std::string fileReason;
            Check(LoadThroughFile(data, size, fromFile, fileReason) == ok && fileReason == reason);
            Check(fromFile.Records().size() == c.Records().size() &&
                  fromFile.Fields().size() == c.Fields().size());
            if (ok && !c.Fields().empty()) Check(PlainSave(fromFile) == PlainSave(c));
            // A query's load reads each record in two passes, a plain one in one: the same result.
            TTallyCursor queried;
            queried.PartialOpen = c.PartialOpen;
            queried.LoadQuery = [](const TTallyRecord&) { return true; };
            std::string queriedReason;
            Check(queried.LoadFromBuffer(data, size, queriedReason) == ok && queriedReason == reason);
            Check(queried.Records().size() == c.Records().size());
            if (ok && !c.Fields().empty()) Check(PlainSave(queried) == PlainSave(c));
        }
        if (!ok) {
            Check(c.Records().empty() && c.Fields().empty());
            continue;
        }
        // Records need fields to be written back.
        if (c.Fields().empty()) continue;
        std::vector<uint8_t> first = Save(c);
        TTallyCursor again;
        ok = again.LoadFromBuffer(first.data(), first.size(), reason);
        Check(ok && reason.empty());
        Check(again.Records().size() == c.Records().size());
        Check(again.Protected == c.Protected);
        if (c.Protected) {
            Check(PlainSave(again) == PlainSave(c));
            continue;
        }
        std::vector<uint8_t> second = Save(again);
        Check(first == second);
    }
    ThroughDataset(data, size);
    return 0;
}
