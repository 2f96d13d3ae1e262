// The Sapphire II stream cipher, CRC-16/MODBUS and GUID texts for password-protected images.
#include "engine/TallyAlg.h"

#include <cstring>
#include <random>

namespace tally {

// Draws a key-dependent number from 0 to limit: the running sum walks through the cards and the key,
// a mask trims it to the smallest power of two above limit, and after eleven rejected draws the
// remainder is taken so the loop always ends.
uint8_t TSapphire::KeyRand(unsigned limit, std::string_view key, uint8_t& rsum, size_t& keyPos) {
    if (limit == 0) return 0;
    unsigned mask = 1;
    while (mask < limit)
        mask = (mask << 1) + 1;
    unsigned retries = 0, u = 0;
    do {
        rsum = uint8_t(cards_[rsum] + uint8_t(key[keyPos++]));
        if (keyPos >= key.size()) {
            keyPos = 0;
            rsum = uint8_t(rsum + uint8_t(key.size()));
        }
        u = mask & rsum;
        if (++retries > 11) u %= limit;
    } while (u > limit);
    return uint8_t(u);
}

void TSapphire::Initialize(std::string_view key) {
    if (key.empty()) {
        Reset();
        return;
    }
    for (unsigned i = 0; i < 256; ++i)
        cards_[i] = uint8_t(i);
    uint8_t rsum = 0;
    size_t keyPos = 0;
    for (int i = 255; i >= 0; --i) {
        const uint8_t other = KeyRand(unsigned(i), key, rsum, keyPos);
        std::swap(cards_[size_t(i)], cards_[other]);
    }
    rotor_ = cards_[1];
    ratchet_ = cards_[3];
    avalanche_ = cards_[5];
    lastPlain_ = cards_[7];
    lastCipher_ = cards_[rsum];
}

void TSapphire::Reset() {
    for (unsigned i = 0; i < 256; ++i)
        cards_[i] = uint8_t(255 - i);
    rotor_ = 1;
    ratchet_ = 3;
    avalanche_ = 5;
    lastPlain_ = 7;
    lastCipher_ = 11;
}

uint8_t TSapphire::Step() {
    ratchet_ = uint8_t(ratchet_ + cards_[rotor_++]);
    const uint8_t t = cards_[lastCipher_];
    cards_[lastCipher_] = cards_[ratchet_];
    cards_[ratchet_] = cards_[lastPlain_];
    cards_[lastPlain_] = cards_[rotor_];
    cards_[rotor_] = t;
    avalanche_ = uint8_t(avalanche_ + cards_[t]);
    return cards_[uint8_t(cards_[ratchet_] + cards_[rotor_])] ^
           cards_[cards_[uint8_t(cards_[lastPlain_] + cards_[lastCipher_] + cards_[avalanche_])]];
}

uint8_t TSapphire::Encrypt(uint8_t plain) {
    lastCipher_ = uint8_t(plain ^ Step());
    lastPlain_ = plain;
    return lastCipher_;
}

uint8_t TSapphire::Decrypt(uint8_t cipher) {
    lastPlain_ = uint8_t(cipher ^ Step());
    lastCipher_ = cipher;
    return lastPlain_;
}

// The same steps over a whole range with the state in locals: the members and the cards are bytes that
// could alias the data, so a loop over them would reload every index after every store.
template <bool Encrypting> void TSapphire::Run(uint8_t* bytes, size_t n) {
    uint8_t c[256];
    std::memcpy(c, cards_.data(), sizeof c);
    uint8_t rotor = rotor_, ratchet = ratchet_, avalanche = avalanche_, lastPlain = lastPlain_,
            lastCipher = lastCipher_;
    for (size_t i = 0; i < n; ++i) {
        ratchet = uint8_t(ratchet + c[rotor++]);
        const uint8_t t = c[lastCipher];
        c[lastCipher] = c[ratchet];
        c[ratchet] = c[lastPlain];
        c[lastPlain] = c[rotor];
        c[rotor] = t;
        avalanche = uint8_t(avalanche + c[t]);
        const uint8_t k =
            c[uint8_t(c[ratchet] + c[rotor])] ^ c[c[uint8_t(c[lastPlain] + c[lastCipher] + c[avalanche])]];
        const uint8_t in = bytes[i];
        if constexpr (Encrypting) {
            lastCipher = uint8_t(in ^ k);
            lastPlain = in;
            bytes[i] = lastCipher;
        } else {
            lastPlain = uint8_t(in ^ k);
            lastCipher = in;
            bytes[i] = lastPlain;
        }
    }
    std::memcpy(cards_.data(), c, sizeof c);
    rotor_ = rotor;
    ratchet_ = ratchet;
    avalanche_ = avalanche;
    lastPlain_ = lastPlain;
    lastCipher_ = lastCipher;
    volatile uint8_t* v = c; // no copy of the state stays on the stack
    for (size_t i = 0; i < sizeof c; ++i)
        v[i] = 0;
}

void TSapphire::Encrypt(uint8_t* bytes, size_t n) {
    Run<true>(bytes, n);
}

void TSapphire::Decrypt(uint8_t* bytes, size_t n) {
    Run<false>(bytes, n);
}

void TSapphire::Burn() {
    // Through a volatile pointer, so the clearing of a dying object is not optimised away.
    volatile uint8_t* p = cards_.data();
    for (size_t i = 0; i < cards_.size(); ++i)
        p[i] = 0;
    rotor_ = ratchet_ = avalanche_ = lastPlain_ = lastCipher_ = 0;
}

uint16_t Crc16Modbus(const uint8_t* bytes, size_t n, uint16_t crc) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

std::string NewGuidText() {
    // A random (version 4, RFC 4122 variant) GUID; the key only needs to differ between saves.
    static thread_local std::mt19937_64 gen([] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }());
    uint8_t b[16];
    for (int i = 0; i < 16; i += 8) {
        const uint64_t v = gen();
        std::memcpy(b + i, &v, 8);
    }
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(kGuidTextLength);
    s += '{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += kHex[b[i] >> 4];
        s += kHex[b[i] & 15];
    }
    s += '}';
    return s;
}

} // namespace tally
