// The arena: zero-filled blocks that grow with the table and are freed together.
#include "engine/TallyArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace tally {

namespace {
// Blocks grow with the arena so small tables stay small and large ones need few blocks.
constexpr size_t kMinBlock = 4096;
constexpr size_t kMaxBlock = size_t(8) << 20;
// Requests this large get a block of their own, so the current block's tail is not wasted.
constexpr size_t kOwnBlock = kMaxBlock / 4;

size_t Align8(size_t n) {
    return (n + 7) & ~size_t(7);
}

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr uintptr_t kPage = 4096;
} // namespace

// Huge pages, asked for without stalling the thread that touches the memory. With the kernel's defrag
// setting "madvise" or "defer+madvise", a fault in an advised range that finds no free huge page
// compacts memory on the spot (an open that takes 0.3 s one time took 3.5 s the next); with "defer" and
// "never" it takes a huge page only when one is free. So under the first two only as much is advised as
// there are free huge pages to back it, with room to spare for other processes; 4 KiB pages cost more
// faults, but never a stall.
namespace {
enum class HugeAdvice { Free, Counted, Never };

HugeAdvice HugeAdviceMode() {
    static const HugeAdvice mode = [] {
        std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/defrag", "re");
        if (f == nullptr) return HugeAdvice::Never;
        char line[128] = {};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        if (!read) return HugeAdvice::Never;
        // The setting in force is the bracketed word; under "always" every fault compacts anyway.
        if (std::strstr(line, "[defer]") != nullptr || std::strstr(line, "[never]") != nullptr)
            return HugeAdvice::Free;
        if (std::strstr(line, "[madvise]") != nullptr || std::strstr(line, "[defer+madvise]") != nullptr)
            return HugeAdvice::Counted;
        return HugeAdvice::Never;
    }();
    return mode;
}

// Free blocks of huge-page size or more, counted in huge pages, from the kernel's free lists (per zone,
// counts of free blocks of 2^order pages; order 9 is 2 MiB).
size_t FreeHugePages() {
    std::FILE* f = std::fopen("/proc/buddyinfo", "re");
    if (f == nullptr) return 0;
    size_t total = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        const char* p = std::strstr(line, "zone");
        if (p == nullptr) continue;
        p += 4;
        while (*p == ' ')
            ++p;
        while (*p != ' ' && *p != '\0')
            ++p; // the zone's name
        char* next = nullptr;
        for (int order = 0;; ++order) {
            const unsigned long long count = std::strtoull(p, &next, 10);
            if (next == p) break;
            p = next;
            if (order >= 9 && order < 40) total += size_t(count) << (order - 9);
        }
    }
    std::fclose(f);
    return total;
}
} // namespace

void AdviseHugePages(void* data, size_t size) {
    if (size < 2 * kHugePage) return;
    const HugeAdvice mode = HugeAdviceMode();
    if (mode == HugeAdvice::Never) return;
    uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
    if (mode == HugeAdvice::Counted) {
        // Half of what is free: other processes take huge pages meanwhile.
        const uintptr_t room = uintptr_t(FreeHugePages() / 2) * kHugePage;
        if (room < 2 * kHugePage) return;
        if (to - from > room) to = from + room;
    }
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

namespace {
// A regular block: when it is large, its usable part starts on a huge-page boundary so that all of it
// can be backed by huge pages (the padding before it is never touched).
uint8_t* NewBlock(std::vector<std::unique_ptr<uint8_t[]>>& blocks, size_t size) {
    const bool huge = size >= 2 * kHugePage;
    blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(huge ? size + kHugePage : size));
    uint8_t* p = blocks.back().get();
    if (huge) {
        p += (kHugePage - reinterpret_cast<uintptr_t>(p) % kHugePage) % kHugePage;
        AdviseHugePages(p, size);
    }
    return p;
}
} // namespace

uint8_t* TTallyArena::Allocate(size_t size) {
    uint8_t* p = AllocateRaw(size);
    std::memset(p, 0, Align8(size == 0 ? 1 : size));
    return p;
}

uint8_t* TTallyArena::AllocateRaw(size_t size) {
    // After packed allocations the position may be off an 8-byte boundary.
    const size_t pad = size_t(-reinterpret_cast<uintptr_t>(cur_)) & 7;
    if (pad <= left_) {
        cur_ += pad;
        left_ -= pad;
    }
    return Take(Align8(size == 0 ? 1 : size));
}

uint8_t* TTallyArena::AllocatePacked(size_t size) {
    return Take(size == 0 ? 1 : size);
}

uint8_t* TTallyArena::Take(size_t need) {
    if (need > left_) {
        if (need >= kOwnBlock) {
            blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(need));
            reserved_ += need;
            return blocks_.back().get();
        }
        size_t block = std::max(need, std::clamp(reserved_, kMinBlock, kMaxBlock));
        cur_ = NewBlock(blocks_, block);
        reserved_ += block;
        left_ = block;
    }
    uint8_t* p = cur_;
    cur_ += need;
    left_ -= need;
    return p;
}

void TTallyArena::Reserve(size_t size) {
    size_t need = Align8(size);
    if (need <= left_) return;
    cur_ = NewBlock(blocks_, need);
    reserved_ += need;
    left_ = need;
}

void TTallyArena::Release(uint8_t* p, size_t size) {
    GiveBack(p, Align8(size == 0 ? 1 : size));
}

void TTallyArena::ReleasePacked(uint8_t* p, size_t size) {
    GiveBack(p, size == 0 ? 1 : size);
}

void TTallyArena::GiveBack(uint8_t* p, size_t got) {
    if (p == nullptr) return;
    if (cur_ != nullptr && p + got == cur_) {
        cur_ = p;
        left_ += got;
        return;
    }
    // A request large enough to own its block is the last block, unless another block came after it.
    if (got >= kOwnBlock && !blocks_.empty() && blocks_.back().get() == p) {
        blocks_.pop_back();
        reserved_ -= got;
    }
}

void TTallyArena::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    cur_ = nullptr;
    left_ = 0;
    reserved_ = 0;
}

} // namespace tally
