// The algorithms behind password-protected table images: the Sapphire II stream cipher, the
// CRC-16/MODBUS check and the generator of the 38-character image key.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

// The Sapphire II stream cipher: a 256-byte permutation shuffled by every byte, with plain-text and
// cipher-text feedback, so one keyed instance runs as one stream over a whole range.
class TSapphire {
  public:
    TSapphire() { Reset(); }
    explicit TSapphire(std::string_view key) { Initialize(key); }
    ~TSapphire() { Burn(); }
    TSapphire(const TSapphire&) = delete;
    TSapphire& operator=(const TSapphire&) = delete;

    // Keys the cipher; an empty key leaves it in the unkeyed initial state.
    void Initialize(std::string_view key);
    // The unkeyed initial state.
    void Reset();
    uint8_t Encrypt(uint8_t plain);
    uint8_t Decrypt(uint8_t cipher);
    void Encrypt(uint8_t* bytes, size_t n);
    void Decrypt(uint8_t* bytes, size_t n);
    // Forgets the state, so no key material stays in memory.
    void Burn();

  private:
    uint8_t KeyRand(unsigned limit, std::string_view key, uint8_t& rsum, size_t& keyPos);
    // One step of the state shuffle shared by both directions; returns the keystream byte.
    uint8_t Step();
    template <bool Encrypting> void Run(uint8_t* bytes, size_t n);

    std::array<uint8_t, 256> cards_{};
    uint8_t rotor_ = 0, ratchet_ = 0, avalanche_ = 0, lastPlain_ = 0, lastCipher_ = 0;
};

// CRC-16/MODBUS (reflected polynomial 0x8005, initial value 0xFFFF, no final XOR). Running it over the
// data followed by its CRC, low byte first, gives 0.
uint16_t Crc16Modbus(const uint8_t* bytes, size_t n, uint16_t crc = 0xFFFF);
inline uint16_t Crc16Modbus(std::string_view text) {
    return Crc16Modbus(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A fresh random GUID in its 38-character text form: "{", 8-4-4-4-12 upper-case hexadecimal digits
// with hyphens, "}".
std::string NewGuidText();
inline constexpr size_t kGuidTextLength = 38;

} // namespace tally
