// The CSV rows of table records, written straight from the stored values: the fast path that export,
// the view writers and the lookup share. Private to the exchange library.
#pragma once
#include "engine/TallyCursor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

namespace exchange {

// Text that rows are written into in place: Room(n) makes n bytes writable at the end, Advance(n) keeps
// n of them. Unlike a string's, its free room is never filled first.
class TRowText {
  public:
    char* Room(size_t n) {
        if (cap_ - used_ < n) Grow(n);
        return buf_.get() + used_;
    }
    void Advance(size_t n) { used_ += n; }
    void Append(const char* p, size_t n) {
        std::memcpy(Room(n), p, n);
        used_ += n;
    }
    void Append(char c) {
        *Room(1) = c;
        ++used_;
    }
    const char* Data() const { return buf_.get(); }
    size_t Size() const { return used_; }
    void Clear() { used_ = 0; }

  private:
    void Grow(size_t n) {
        // A size that would wrap around is no size to allocate (nor a zero-byte buffer to write into).
        if (n > std::numeric_limits<size_t>::max() / 2 - used_ - 4096) throw std::bad_alloc();
        const size_t cap = std::max(2 * cap_, used_ + n + 4096);
        std::unique_ptr<char[]> bigger(new char[cap]);
        if (used_) std::memcpy(bigger.get(), buf_.get(), used_);
        buf_ = std::move(bigger);
        cap_ = cap;
    }
    std::unique_ptr<char[]> buf_;
    size_t cap_ = 0, used_ = 0;
};

// Appends one record's row with its closing LF; `recordNumber` names it in an error.
void AppendRecordRow(TRowText& out, const tally::TTallyCursor& store, const uint8_t* slot, int recordNumber);

// Appends the header row: every field as "Name:Type".
void AppendHeader(std::string& out, const tally::TTallyCursor& store);

} // namespace exchange
