// Zero-filled memory that lives until the arena is cleared: record slots and the heap values
// (texts, BLOBs) they point at.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tally {

// Blocks are freed together by Clear; only the most recent allocation can be given back before that.
class TTallyArena {
  public:
    uint8_t* Allocate(size_t size);    // zero-filled, never null, alignment 8
    uint8_t* AllocateRaw(size_t size); // the same, not zero-filled: for callers that write every byte
    // Not zero-filled and not aligned, right after the previous allocation: for loaded records, whose
    // entries are packed, so that a million of them waste no padding. Given back by ReleasePacked.
    uint8_t* AllocatePacked(size_t size);
    // Where the next AllocatePacked of at most `room` bytes will start, without taking anything: a
    // reader may write a record there first and take exactly what it filled.
    uint8_t* PackedRoom(size_t& room) const {
        room = left_;
        return cur_;
    }
    void Reserve(size_t size); // makes the next Allocate calls up to `size` bytes come from one block
    // Gives back the most recent allocation (p, size as allocated); anything else is kept until Clear.
    void Release(uint8_t* p, size_t size);
    void ReleasePacked(uint8_t* p, size_t size);
    void Clear();
    size_t BytesReserved() const { return reserved_; }

  private:
    uint8_t* Take(size_t need); // `need` bytes at the current position or from a new block
    void GiveBack(uint8_t* p, size_t got);
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    uint8_t* cur_ = nullptr;
    size_t left_ = 0;
    size_t reserved_ = 0;
};

// Asks for huge pages over a large block (a no-op for small ones), never more than the kernel can back
// without compacting memory on the thread that touches the block.
void AdviseHugePages(void* data, size_t size);

} // namespace tally
