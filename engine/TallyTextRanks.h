// Ranks of text values: a dictionary of the distinct texts of a key field, and each record's rank among
// them, so that a sort orders records by integers instead of comparing their texts again and again.
#pragma once
#include "engine/TallyTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tally {

// Dictionary codes for a text key with few distinct values: each distinct text gets its rank among
// them, so one short integer sort orders the records and equal codes are equal texts. Gives up (false)
// when the texts turn out to be mostly distinct.
class TextDictionary {
  public:
    // Room for `n` texts, giving up after max(256, n / 16) distinct ones.
    explicit TextDictionary(size_t n) : TextDictionary(n, std::max<size_t>(256, n / 16)) {}
    // The same, giving up after `limit` distinct ones.
    TextDictionary(size_t n, size_t limit) : limit_(limit) {
        table_.assign(1024, kEmpty);
        // Room only: a dictionary that gives up early has touched little of it.
        codes_.reserve(n);
    }

    // Codes the next text (the caller goes through them in order); false once there are too many
    // distinct. `value` is where the text's value lies (slot + Offset), for the comparison by value.
    bool Add(const char* t, size_t cap, const uint8_t* value = nullptr) {
        std::string_view v = t ? std::string_view(t, strnlen(t, cap)) : std::string_view();
        const uint64_t h = Hash(v, t == nullptr);
        size_t mask = table_.size() - 1;
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            const uint32_t d = table_[at];
            if (d == kEmpty) {
                if (distinct_.size() >= limit_) return false;
                table_[at] = uint32_t(distinct_.size());
                codes_.push_back(uint32_t(distinct_.size()));
                // A copy of its own: the record's text would have left the cache when it is next met.
                distinct_.push_back({pool_.size(), v.size(), t == nullptr, h, value});
                pool_.insert(pool_.end(), v.begin(), v.end());
                // The table grows with the distinct texts, not with the records, so it stays in cache.
                if (2 * distinct_.size() > table_.size()) Rehash();
                return true;
            }
            const Distinct& e = distinct_[d];
            // An empty text may have no bytes at all (a null pointer), which memcmp must never see.
            if (e.H == h && e.Null == (t == nullptr) && e.Size == v.size() &&
                (v.empty() || std::memcmp(pool_.data() + e.At, v.data(), v.size()) == 0)) {
                codes_.push_back(d);
                return true;
            }
        }
    }

    // Puts each text's rank among the distinct ones into the items' keys.
    template <class Item> void Rank(std::vector<Item>& items) {
        const std::vector<uint32_t> rank = Ranks();
        for (size_t i = 0; i < codes_.size(); ++i)
            items[i].Key = rank[codes_[i]];
    }

    const std::vector<uint32_t>& Codes() const { return codes_; }
    std::vector<uint32_t>& Codes() { return codes_; }

    // Each distinct text's rank among them, by code.
    std::vector<uint32_t> Ranks() const {
        // Ranks in the order the comparison gives: a missing text first, then code order, shorter first.
        std::vector<uint32_t> byOrder(distinct_.size());
        for (uint32_t d = 0; d < byOrder.size(); ++d)
            byOrder[d] = d;
        std::sort(byOrder.begin(), byOrder.end(), [&](uint32_t a, uint32_t b) {
            const Distinct &x = distinct_[a], &y = distinct_[b];
            if (x.Null != y.Null) return x.Null;
            return TextOf(x) < TextOf(y); // unsigned byte order, a prefix first
        });
        std::vector<uint32_t> rank(distinct_.size());
        for (uint32_t r = 0; r < byOrder.size(); ++r)
            rank[byOrder[r]] = r;
        return rank;
    }

    // Each distinct text's rank among them by the field's own comparison (CompareValues), by code; texts
    // that compare equal share a rank.
    std::vector<uint32_t> RanksByValue(const TTallyField& f, bool ci) const;

  private:
    static constexpr uint32_t kEmpty = ~uint32_t(0);
    struct Distinct {
        size_t At, Size; // in the pool
        bool Null;
        uint64_t H;
        const uint8_t* Value; // of the first record holding it
    };
    std::string_view TextOf(const Distinct& d) const { return {pool_.data() + d.At, d.Size}; }
    void Rehash() {
        table_.assign(table_.size() * 2, kEmpty);
        const size_t mask = table_.size() - 1;
        for (uint32_t d = 0; d < distinct_.size(); ++d) {
            size_t at = distinct_[d].H & mask;
            while (table_[at] != kEmpty)
                at = (at + 1) & mask;
            table_[at] = d;
        }
    }
    static uint64_t Hash(std::string_view v, bool null) {
        uint64_t h = null ? 0x9E3779B97F4A7C15ull : 0xCBF29CE484222325ull;
        const size_t n = v.size();
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, v.data() + i, 8);
            h = (h ^ w) * 0x100000001B3ull;
            h ^= h >> 29;
        }
        if (i < n) {
            // The last bytes in one word: the eight ending the text when it is that long, else byte by byte.
            uint64_t w = 0;
            if (n >= 8)
                std::memcpy(&w, v.data() + n - 8, 8);
            else
                for (; i < n; ++i)
                    w = (w << 8) | static_cast<unsigned char>(v[i]);
            h = (h ^ w ^ n) * 0x100000001B3ull;
        }
        h ^= h >> 32;
        return h * 0xD6E8FEB86659FD93ull;
    }
    size_t limit_;
    std::vector<uint32_t> table_;
    std::vector<uint32_t> codes_;
    std::vector<Distinct> distinct_;
    std::vector<char> pool_;
};

// Each record's rank among the distinct values of text field `f` (a short or heap string) under
// CompareValues with the case flag: records with equal ranks compare equal, and a lower rank orders
// first. Each distinct value is compared with a few others only, never once per record.
std::vector<uint32_t> RankTextValues(const TTallyRecord* const* recs, size_t n, const TTallyField& f,
                                     bool ci);

} // namespace tally
