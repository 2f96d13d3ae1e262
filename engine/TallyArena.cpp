// The arena: zero-filled blocks that grow with the table and are freed together.
#include "engine/TallyArena.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
} // namespace

void AdviseHugePages(void* data, size_t size) {
    platform::AdviseHugePages(data, size);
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
