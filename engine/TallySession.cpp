// The process-wide session: password list, password lookup for protected images, databases.
#include "engine/TallySession.h"

#include "engine/TallyAlg.h"

#include <algorithm>

namespace tally {

TTallySession& TTallySession::Instance() {
    // The static local is made once, on first call, and C++ makes that first initialisation safe
    // across threads.
    static TTallySession session;
    return session;
}

TTallySession::TTallySession() = default;

TTallySession::~TTallySession() {
    // Passwords do not outlive the session in memory.
    for (std::string& p : passwords_)
        std::fill(p.begin(), p.end(), '\0');
}

void TTallySession::AddPassword(const std::string& password) {
    // Inserting at lower_bound keeps the list sorted, and the equality check keeps out duplicates.
    if (password.empty()) return;
    auto it = std::lower_bound(passwords_.begin(), passwords_.end(), password);
    if (it == passwords_.end() || *it != password) passwords_.insert(it, password);
}

void TTallySession::RemovePassword(const std::string& password) {
    auto it = std::lower_bound(passwords_.begin(), passwords_.end(), password);
    if (it != passwords_.end() && *it == password) passwords_.erase(it);
}

void TTallySession::ClearPasswords() {
    passwords_.clear();
}

bool TTallySession::PasswordFits(std::string_view candidate, const std::array<uint8_t, 40>& keyBlock,
                                 std::string& imageKey) {
    // Deciphering a copy leaves `keyBlock` untouched when the candidate fails. The key is accepted
    // when the CRC over all 40 bytes comes to zero, as the low-byte-first CRC of PlainKeyBlock
    // gives for an intact key, and the braces close both ends.
    std::array<uint8_t, 40> copy = keyBlock;
    TSapphire cipher(candidate);
    cipher.Decrypt(copy.data(), kGuidTextLength);
    if (Crc16Modbus(copy.data(), copy.size()) != 0 || copy[0] != '{' || copy[kGuidTextLength - 1] != '}')
        return false;
    imageKey.assign(reinterpret_cast<const char*>(copy.data()), kGuidTextLength);
    return true;
}

std::array<uint8_t, 40> TTallySession::PlainKeyBlock(std::string_view imageKey) {
    // A key shorter than kGuidTextLength is padded with zeros and a longer one is cut; the CRC
    // covers only the key part.
    std::array<uint8_t, 40> block{};
    std::copy_n(imageKey.begin(), std::min(imageKey.size(), kGuidTextLength), block.begin());
    const uint16_t crc = Crc16Modbus(block.data(), kGuidTextLength);
    block[38] = uint8_t(crc & 0xFF);
    block[39] = uint8_t(crc >> 8);
    return block;
}

std::array<uint8_t, 40> TTallySession::MakeKeyBlock(std::string_view imageKey, std::string_view password) {
    std::array<uint8_t, 40> block = PlainKeyBlock(imageKey);
    TSapphire cipher(password);
    // Only the key part is enciphered; the CRC stays plain so PasswordFits can check it after
    // deciphering.
    cipher.Encrypt(block.data(), kGuidTextLength);
    return block;
}

bool TTallySession::FindPassword(const std::string& tablePassword, std::array<uint8_t, 40>& keyBlock,
                                 std::string& fitting) {
    std::string imageKey;
    auto accept = [&](const std::string& candidate) {
        // The deciphered key replaces the enciphered bytes at the front of the caller's block.
        std::copy(imageKey.begin(), imageKey.end(), keyBlock.begin());
        fitting = candidate;
        return true;
    };
    if (!tablePassword.empty() && PasswordFits(tablePassword, keyBlock, imageKey))
        return accept(tablePassword);
    for (const std::string& p : passwords_)
        if (PasswordFits(p, keyBlock, imageKey)) return accept(p);
    if (!OnPasswordRequest) return false;
    // A retry count of 0 or less gives three prompts.
    const int tries = retryCount_ < 1 ? 3 : retryCount_;
    std::string entry;
    for (int i = 0; i < tries; ++i) {
        // The hook returning false, a cancel, ends the search with no further prompt.
        if (!OnPasswordRequest(entry)) return false;
        if (PasswordFits(entry, keyBlock, imageKey)) {
            // A prompted password that fits joins the list, so later images with it are opened
            // without asking.
            AddPassword(entry);
            return accept(entry);
        }
        // `retry` is false after the last prompt.
        if (OnWrongPassword) OnWrongPassword(entry, i + 1 < tries);
    }
    return false;
}

void TTallySession::AddDatabase(TTallyDatabase* db) {
    // A database already registered is not added twice.
    if (std::find(databases_.begin(), databases_.end(), db) == databases_.end()) databases_.push_back(db);
}

void TTallySession::RemoveDatabase(TTallyDatabase* db) {
    databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
}

} // namespace tally
