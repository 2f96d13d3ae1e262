// Feeds arbitrary bytes to the table image reader. Whatever loads must save and load again, and a second
// save must give the same bytes as the first.
#include "engine/TallyCursor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
        if (!ok) {
            Check(c.Records().empty() && c.Fields().empty());
            continue;
        }
        // Records need fields to be written back.
        if (c.Fields().empty()) continue;
        c.OnProgress = nullptr;
        std::vector<uint8_t> first = Save(c);
        TTallyCursor again;
        ok = again.LoadFromBuffer(first.data(), first.size(), reason);
        Check(ok && reason.empty());
        Check(again.Records().size() == c.Records().size());
        std::vector<uint8_t> second = Save(again);
        Check(first == second);
    }
    return 0;
}
