// Password-protected images: the cipher, the CRC and the image key, images built by hand, the password
// lookup through the session with its hooks, and the writer's round trip.
#include "EngineFixture.h"
#include "engine/TallyAlg.h"
#include "engine/TallyConst.h"
#include "engine/TallyCursor.h"
#include "engine/TallySession.h"
#include "engine/TallyTbl.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

using namespace tally;
using namespace tally::test;

namespace {

// Copies the characters of the text as raw bytes, so string literals can stand in for buffers in
// the CRC and cipher calls.
std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(Crc16Modbus, PublishedCheckValueAndZeroResidue) {
    EXPECT_EQ(Crc16Modbus("123456789"), 0x4B37);
    // No byte is processed for empty input, so the result is the CRC's starting value, 0xFFFF.
    EXPECT_EQ(Crc16Modbus(""), 0xFFFF);
    // The data followed by its CRC, low byte first, leaves nothing: the test a password must pass.
    std::vector<uint8_t> d = Bytes("{8D1C4F2A-0B3E-4C5D-9E6F-7A8B9C0D1E2F}");
    const uint16_t crc = Crc16Modbus(d.data(), d.size());
    // Low byte first: this is the order HandImage below uses when it stores the key block's CRC in
    // an image.
    d.push_back(uint8_t(crc & 0xFF));
    d.push_back(uint8_t(crc >> 8));
    EXPECT_EQ(Crc16Modbus(d.data(), d.size()), 0);
}

TEST(Sapphire, UnkeyedStateAndStreams) {
    // Worked by hand from the unkeyed state (cards 255..0, indices 1, 3, 5, 7, 11): the first
    // keystream byte is cards[236] ^ cards[cards[234]] = 0x13 ^ 0xEA.
    TSapphire unkeyed;
    // 0x13 ^ 0xEA gives 0xF9, the value the hand-worked keystream byte predicts for a plaintext
    // byte of 0.
    EXPECT_EQ(unkeyed.Encrypt(0), 0xF9);
    TSapphire emptyKey("");
    EXPECT_EQ(emptyKey.Encrypt(0), 0xF9) << "an empty key leaves the unkeyed state";

    // Byte i holds i * 7 modulo 256, so the 1000 plaintext bytes are not all the same.
    std::vector<uint8_t> plain(1000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 7);
    std::vector<uint8_t> once = plain;
    TSapphire a("secret");
    a.Encrypt(once.data(), once.size());
    EXPECT_NE(once, plain);

    // One stream over the range: two pieces give the same bytes as one call.
    std::vector<uint8_t> pieces = plain;
    TSapphire b("secret");
    // The cipher keeps its state between calls, so bytes 300 onward continue the same keystream
    // that a single call over all 1000 bytes would use.
    b.Encrypt(pieces.data(), 300);
    b.Encrypt(pieces.data() + 300, 700);
    EXPECT_EQ(pieces, once);

    std::vector<uint8_t> other = plain;
    // The key differs only in the case of its last letter, and the output still changes.
    TSapphire c("secreT");
    c.Encrypt(other.data(), other.size());
    EXPECT_NE(other, once);

    // A fresh instance with the same key is needed, because encrypting has already advanced the
    // state of a.
    TSapphire d("secret");
    d.Decrypt(once.data(), once.size());
    EXPECT_EQ(once, plain);
}

TEST(Sapphire, FeedbackMakesEachByteDependOnThoseBefore) {
    std::vector<uint8_t> x(64, 'A'), y(64, 'A');
    y[10] = 'B';
    TSapphire a("k"), b("k");
    a.Encrypt(x.data(), x.size());
    b.Encrypt(y.data(), y.size());
    // Bytes 0 to 9 come before the changed byte at index 10, so both streams are still identical
    // there.
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 10, y.begin()));
    int differing = 0;
    for (size_t i = 11; i < x.size(); ++i)
        differing += x[i] != y[i];
    // Of the 53 bytes after index 10, more than 40 must differ, so the change carries forward
    // through the feedback and does not stay local.
    EXPECT_GT(differing, 40);
}

TEST(GuidText, FormAndFreshness) {
    const std::string g = NewGuidText();
    ASSERT_EQ(g.size(), kGuidTextLength);
    EXPECT_EQ(g.front(), '{');
    EXPECT_EQ(g.back(), '}');
    // Positions 1 to 36 lie between the braces; the dashes at 9, 14, 19 and 24 split the hex
    // digits into groups of 8, 4, 4, 4 and 12, and each digit must be uppercase.
    for (size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(g[i], '-') << g;
        else
            EXPECT_TRUE(std::isxdigit(uint8_t(g[i])) && !std::islower(uint8_t(g[i]))) << g;
    }
    // A second call must give a different text, so each image key is new.
    EXPECT_NE(NewGuidText(), g);
}

// The session is process-wide: every test starts it clean.
class PasswordLookup : public ::testing::Test {
  protected:
    // Resetting on both sides keeps a failed test's list entries, hooks or retry count from
    // leaking into later tests.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        TTallySession& s = TTallySession::Instance();
        s.ClearPasswords();
        s.OnPasswordRequest = nullptr;
        s.OnWrongPassword = nullptr;
        s.SetRetryCount(3);
    }

    // A protected image built by hand: key block, one field "Name", records enciphered with the key.
    static std::vector<uint8_t> HandImage(const std::string& password,
                                          const std::vector<std::string>& names) {
        // The key text is 38 characters long, and HandImage uses it twice: enciphered with the
        // password as the key block, and as the cipher key for the record bytes.
        const std::string key = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
        const std::string desc = "XXX.Name 9\x12\x14";
        // Four zero bytes reserve room for the image length, which is patched in at the end once
        // the final size is known.
        std::vector<uint8_t> img(4, 0);
        img.push_back('P');
        std::vector<uint8_t> block = Bytes(key);
        // The CRC is taken over the key before it is enciphered, so the loader can check a
        // password by deciphering the block and testing the CRC.
        const uint16_t crc = Crc16Modbus(block.data(), block.size());
        TSapphire(password).Encrypt(block.data(), block.size());
        img.insert(img.end(), block.begin(), block.end());
        img.push_back(uint8_t(crc & 0xFF));
        img.push_back(uint8_t(crc >> 8));
        auto i32 = [&](int32_t v) { img.insert(img.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
        i32(int32_t(names.size()));
        i32(1);
        i32(int32_t(desc.size()));
        img.insert(img.end(), desc.begin(), desc.end());
        const size_t from = img.size();
        // The header before the description is 57 bytes: 4 length bytes, 1 flag byte, 38 key
        // bytes, 2 CRC bytes and three 4-byte counts.
        EXPECT_EQ(from, 57 + desc.size());
        for (const std::string& n : names) {
            // Each record is stored as a one-byte length followed by its characters.
            img.push_back(uint8_t(n.size()));
            img.insert(img.end(), n.begin(), n.end());
        }
        // Only the bytes from the record data onward are enciphered; the length, the flag, the
        // counts and the description stay plain.
        TSapphire(key).Encrypt(img.data() + from, img.size() - from);
        const uint32_t length = uint32_t(img.size());
        // memcpy writes the length in the machine's own byte order, just as i32 does for the
        // counts.
        std::memcpy(img.data(), &length, 4);
        return img;
    }

    static std::string Load(TTallyCursor& c, const std::vector<uint8_t>& img) {
        std::string reason;
        // Returning the reason text, not a bool, makes a failed EXPECT_EQ show why the load
        // failed.
        return c.LoadFromBuffer(img.data(), img.size(), reason) ? "ok" : reason;
    }
};

TEST_F(PasswordLookup, HandBuiltImageOpensWithItsPassword) {
    const auto img = HandImage("open sesame", {"alpha", "beta"});
    TTallyCursor c;
    c.SetPassword("open sesame");
    ASSERT_EQ(Load(c, img), "ok");
    ASSERT_EQ(c.Records().size(), 2u);
    // The text of the second record starts at the beginning of its data and ends with a zero byte.
    EXPECT_STREQ(reinterpret_cast<const char*>(c.Records()[1]->Data), "beta");
    EXPECT_TRUE(c.Protected);
    EXPECT_EQ(c.Password(), "open sesame");
    // After a successful load, the first 38 bytes of KeyBlock hold the deciphered image key.
    EXPECT_EQ(std::string(c.KeyBlock.begin(), c.KeyBlock.begin() + 38),
              "{01234567-89AB-CDEF-0123-456789ABCDEF}");
}

TEST_F(PasswordLookup, TableThenListThenPrompts) {
    const auto img = HandImage("right", {"x"});
    TTallySession& s = TTallySession::Instance();
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, bool>> rejected;
    std::vector<std::string> answers;
    // The hook sees the current candidate in p and may replace it; returning false stands for
    // cancelling the prompt.
    s.OnPasswordRequest = [&](std::string& p) {
        asked.push_back(p);
        if (answers.empty()) return false;
        p = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    s.OnWrongPassword = [&](const std::string& p, bool retry) { rejected.emplace_back(p, retry); };

    { // The table's password fits: nobody is asked.
        TTallyCursor c;
        c.SetPassword("right");
        EXPECT_EQ(Load(c, img), "ok");
        EXPECT_TRUE(asked.empty());
    }
    { // A wrong table password falls through to the list.
        s.AddPassword("other");
        s.AddPassword("right");
        TTallyCursor c;
        c.SetPassword("wrong");
        EXPECT_EQ(Load(c, img), "ok");
        EXPECT_EQ(c.Password(), "right");
        EXPECT_TRUE(asked.empty());
        s.ClearPasswords();
    }
    { // Prompts: the second answer fits and joins the list; each prompt starts from the last entry.
        answers = {"nope", "right"};
        TTallyCursor c;
        EXPECT_EQ(Load(c, img), "ok");
        // The first prompt gets an empty candidate because neither the cursor nor the list has a
        // password.
        EXPECT_EQ(asked, (std::vector<std::string>{"", "nope"}));
        EXPECT_EQ(rejected, (std::vector<std::pair<std::string, bool>>{{"nope", true}}));
        // Only the answer that fitted joins the list; the rejected "nope" does not.
        EXPECT_EQ(s.Passwords(), (std::vector<std::string>{"right"}));
        s.ClearPasswords();
    }
    { // Three wrong answers: the last is told no prompt follows, then the load fails.
        asked.clear();
        rejected.clear();
        answers = {"a", "b", "c", "right"};
        TTallyCursor c;
        EXPECT_EQ(Load(c, img), msg::InvalidPassword);
        // Only three prompts are made, so "right", the fourth answer, is never reached.
        EXPECT_EQ(asked.size(), 3u);
        EXPECT_EQ(rejected,
                  (std::vector<std::pair<std::string, bool>>{{"a", true}, {"b", true}, {"c", false}}));
        // A failed load leaves the cursor with no records, no fields and no password.
        EXPECT_TRUE(c.Records().empty() && c.Fields().empty() && c.Password().empty());
    }
    { // A retry count below 1 counts as 3; cancelling ends the lookup at once.
        asked.clear();
        s.SetRetryCount(0);
        answers = {"a", "b", "c", "d"};
        TTallyCursor c;
        EXPECT_EQ(Load(c, img), msg::InvalidPassword);
        // A count of 0 behaves like 3, so only three of the four answers are used.
        EXPECT_EQ(asked.size(), 3u);
        asked.clear();
        answers.clear();
        // With no answers left, the hook returns false on its first call, and the lookup stops
        // after one prompt.
        EXPECT_EQ(Load(c, img), msg::InvalidPassword);
        EXPECT_EQ(asked.size(), 1u);
    }
    { // Without hooks nobody is asked.
        s.OnPasswordRequest = nullptr;
        s.OnWrongPassword = nullptr;
        TTallyCursor c;
        // The list was cleared and the cursor has no password, so with no hooks there is nothing
        // left to try.
        EXPECT_EQ(Load(c, img), msg::InvalidPassword);
    }
}

TEST_F(PasswordLookup, WrittenImagesAreEncipheredAndRoundTrip) {
    TTallyCursor c;
    c.DefineFields({FieldDef("Code", '5'), FieldDef("Note", 's', 60), FieldDef("N", 'i')});
    c.TableComment = "secret comment";
    for (int i = 0; i < 3; ++i) {
        TTallyRecord* r = c.AppendRecord();
        c.StoreText(*r, 0, "C" + std::to_string(i));
        c.StoreText(*r, 1, "a longer note number " + std::to_string(i));
        c.StoreNumber<int32_t>(*r, 2, i * 1000);
    }
    c.SetPassword("pw");
    TTallyStream s;
    const size_t length = c.SaveToStream(s);
    ASSERT_GT(length, 57u);
    // Byte 4, just after the 4-byte length, holds the flag that marks the image as protected.
    EXPECT_EQ(s.Bytes[4], 'P');
    const std::string image(s.Bytes.begin(), s.Bytes.begin() + long(length));
    EXPECT_EQ(image.find("secret comment"), std::string::npos);
    EXPECT_EQ(image.find("longer note"), std::string::npos);
    // The table comment and the record text must not appear anywhere in the written bytes, while
    // the field description stays readable.
    EXPECT_NE(image.find("XXX.Note s60"), std::string::npos) << "the description stays plain";

    TTallyCursor back;
    back.SetPassword("pw");
    std::string reason;
    ASSERT_TRUE(back.LoadFromBuffer(s.Bytes.data(), length, reason)) << reason;
    EXPECT_EQ(back.TableComment, "secret comment");
    ASSERT_EQ(back.Records().size(), 3u);
    // Field 1's text is read at that field's offset inside the record's data.
    EXPECT_STREQ(SlotText(back.Records()[2]->Data + back.Fields()[1].Offset), "a longer note number 2");

    // Every save makes a fresh image key, so the bytes differ while the content stays.
    TTallyStream again;
    back.SaveToStream(again);
    // A new image key enciphers the same content into different bytes.
    EXPECT_NE(again.Bytes, s.Bytes);
    TTallyCursor third;
    third.SetPassword("pw");
    ASSERT_TRUE(third.LoadFromBuffer(again.Bytes.data(), again.Bytes.size(), reason)) << reason;
    EXPECT_EQ(third.Records().size(), 3u);

    TTallyCursor wrong;
    wrong.SetPassword("PW");
    // Passwords are case-sensitive, and with the list empty and no hooks set nothing else is
    // tried, so the load fails with InvalidPassword.
    EXPECT_FALSE(wrong.LoadFromBuffer(s.Bytes.data(), length, reason));
    EXPECT_EQ(reason, msg::InvalidPassword);
}

TEST_F(PasswordLookup, TablePasswordSwapsItsEntryInTheList) {
    TTallySession& s = TTallySession::Instance();
    s.AddPassword("keep");
    TTallyTable t("T");
    t.SetPassword("first");
    t.SetPassword("second");
    // Setting "second" replaced the table's earlier entry "first" and did not touch "keep", which
    // another owner added.
    EXPECT_EQ(s.Passwords(), (std::vector<std::string>{"keep", "second"}));
    s.AddPassword("second"); // no duplicates
    EXPECT_EQ(s.Passwords().size(), 2u);
    t.SetPassword("");
    // An empty password only removes the table's entry and adds none.
    EXPECT_EQ(s.Passwords(), (std::vector<std::string>{"keep"}));
}

TEST_F(PasswordLookup, TableOpensAProtectedStreamAndReportsTheEnginesText) {
    TTallyCursor c;
    c.DefineFields({FieldDef("Name", '9')});
    c.StoreText(*c.AppendRecord(), 0, "hello");
    c.SetPassword("pw");
    TTallyStream s;
    c.SaveToStream(s);
    // The writer leaves the position at the end of the stream, so it must be rewound before the
    // table reads it.
    s.Position = 0;

    TTallyTable t("TallyTable1");
    t.SetLoadMode(lmStream);
    t.SetLoadStream(&s);
    // The engine's message is given the component's name and an opening prefix before it reaches
    // the caller.
    EXPECT_EQ(ErrorOf([&] { t.Open(); }),
              "TallyTable1: Error opening table: Invalid password. Table cannot be open");
    EXPECT_FALSE(t.Active());
    t.SetPassword("pw");
    // The failed open moved the stream position, so it is rewound again before the second attempt.
    s.Position = 0;
    t.Open();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "hello");
    EXPECT_EQ(t.Password(), "pw");
}

} // namespace
