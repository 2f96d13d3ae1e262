// The engine's process-wide session: the password list, the password hooks and the lookup that finds
// the password of a protected table image, and the list of databases.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

class TTallyDatabase;

class TTallySession {
  public:
    // The one session of the process, made on first use.
    static TTallySession& Instance();

    TTallySession();
    ~TTallySession();
    TTallySession(const TTallySession&) = delete;
    TTallySession& operator=(const TTallySession&) = delete;

    // How many times a password is asked for; a count below 1 counts as 3.
    int RetryCount() const { return retryCount_; }
    void SetRetryCount(int n) { retryCount_ = n; }

    // Sorted, without duplicates.
    const std::vector<std::string>& Passwords() const { return passwords_; }
    void AddPassword(const std::string& password); // an empty text is not kept
    void RemovePassword(const std::string& password);
    void ClearPasswords();

    // Asks the user for a password: `password` comes in as the last entry and goes out as the answer;
    // false means the user cancelled. Without this hook nobody is asked.
    std::function<bool(std::string& password)> OnPasswordRequest;
    // Told about a password that did not fit, and whether another prompt follows.
    std::function<void(const std::string& rejected, bool retry)> OnWrongPassword;

    // Finds the password of a protected image from its 40-byte key block: the table's own password, then
    // every password of the list, then up to RetryCount prompts. On success `fitting` is the password and
    // the block's first 38 bytes hold the plain image key.
    bool FindPassword(const std::string& tablePassword, std::array<uint8_t, 40>& keyBlock,
                      std::string& fitting);

    // Whether `candidate` opens the key block; when it does, `imageKey` receives the plain image key.
    static bool PasswordFits(std::string_view candidate, const std::array<uint8_t, 40>& keyBlock,
                             std::string& imageKey);
    // The key block as the store keeps it: the plain image key (38 characters) and its CRC, low byte first.
    static std::array<uint8_t, 40> PlainKeyBlock(std::string_view imageKey);
    // The key block as an image stores it: the image key enciphered with `password`, then the CRC.
    static std::array<uint8_t, 40> MakeKeyBlock(std::string_view imageKey, std::string_view password);

    // Databases register themselves here while they live.
    const std::vector<TTallyDatabase*>& Databases() const { return databases_; }
    void AddDatabase(TTallyDatabase* db);
    void RemoveDatabase(TTallyDatabase* db);

  private:
    int retryCount_ = 3;
    std::vector<std::string> passwords_;
    std::vector<TTallyDatabase*> databases_;
};

} // namespace tally
