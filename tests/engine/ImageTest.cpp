// Table image reader and writer: failures with their reasons, round trips, partial open, the load
// record filter, progress and auto-increment order.
#include "engine/TallyConst.h"
#include "engine/TallyCursor.h"
#include "engine/TallySafeFile.h"
#ifndef _WIN32
#include "tests/FullDisk.h"
#endif
#include "tests/Portable.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tally;
using tally::test::ErrorOf;
namespace fs = std::filesystem;

namespace {

// Builds image bytes by hand, little-endian like the format.
struct Img {
    std::vector<uint8_t> b;
    Img& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Img& i16(int16_t v) { return raw(&v, 2); }
    Img& i32(int32_t v) { return raw(&v, 4); }
    Img& i64(int64_t v) { return raw(&v, 8); }
    Img& str(std::string_view s) { return raw(s.data(), s.size()); }
    Img& raw(const void* p, size_t n) {
        auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    // ImageLength (unchecked by the reader), "S", the counts and the description.
    static Img S(int32_t records, int32_t fields, std::string_view desc) {
        Img i;
        i.i32(0).u8('S').i32(records).i32(fields).i32(int32_t(desc.size())).str(desc);
        return i;
    }
};

// A description from "Name type" entries.
std::string Desc(std::initializer_list<std::string_view> entries) {
    std::string d;
    for (auto e : entries) {
        d += "XXX.";
        d += e;
        d += '\x12';
    }
    return d + '\x14';
}

struct Loaded {
    bool ok;
    std::string reason;
};

Loaded Load(TTallyCursor& c, const std::vector<uint8_t>& bytes) {
    Loaded l;
    l.ok = c.LoadFromBuffer(bytes.data(), bytes.size(), l.reason);
    return l;
}

std::string TextOf(const TTallyCursor& c, size_t rec, int field) {
    const TTallyField& f = c.Fields()[size_t(field)];
    const uint8_t* v = c.Records()[rec]->Data + f.Offset;
    if (f.FieldType == vftShortString) return reinterpret_cast<const char*>(v);
    if (f.FieldType == vftString) return SlotText(v) ? SlotText(v) : "<null>";
    const char* p = ReadAt<const char*>(v);
    return p ? std::string(p, SlotBlobLength(v)) : "<null>";
}

template <class T> T NumberOf(const TTallyCursor& c, size_t rec, int field) {
    return ReadAt<T>(c.Records()[rec]->Data + c.Fields()[size_t(field)].Offset);
}

// Two small records of an integer field "N" and a heap string "S", the second damaged as asked.
Img TwoRecords(int32_t declared) {
    Img i = Img::S(declared, 2, Desc({"N i", "S s40"}));
    i.u8(4).u8(4).i32(7).i32(2).str("ab");
    return i;
}

struct FailCase {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string reason;
};

std::vector<FailCase> FailCases() {
    std::vector<FailCase> v;
    const std::string corrupt = msg::BufferCorruption, descErr = msg::DescriptionError;
    v.push_back({"wrong marker", Img().i32(0).u8('X').i32(0).i32(0).i32(0).b, corrupt});
    v.push_back(
        {"error image", Img().i32(0).u8('E').str("Disk is full").u8(0).str("junk").b, "Disk is full"});
    v.push_back({"protected image", Img().i32(0).u8('P').str(std::string(40, 'k')).i32(0).i32(0).i32(0).b,
                 msg::InvalidPassword});
    v.push_back({"header cut short", Img().i32(0).u8('S').i32(0).i16(1).b, corrupt});
    v.push_back({"description too long", Img().i32(0).u8('S').i32(0).i32(1).i32(100000).b, corrupt});
    v.push_back(
        {"description cut short", Img().i32(0).u8('S').i32(0).i32(1).i32(50).str("XXX.A i").b, corrupt});
    v.push_back({"negative field count", Img::S(0, -1, Desc({})).b, corrupt});
    v.push_back({"negative record count", Img::S(-1, 1, Desc({"A i"})).b, corrupt});
    v.push_back({"records without fields", Img::S(5, 0, Desc({})).b, corrupt});
    v.push_back({"declared length not a number", Img::S(0, 1, Desc({"A s4x"})).b, corrupt});
    v.push_back({"slot of 64 KiB",
                 Img::S(0, 2000,
                        [] {
                            std::string d;
                            for (int k = 0; k < 2000; ++k)
                                d += "F" + std::to_string(k) + " Z\x12";
                            return d + '\x14';
                        }())
                     .b,
                 corrupt});
    v.push_back({"entry without separator", Img::S(0, 1, "XXX.A i\x14").b, descErr});
    v.push_back({"empty entry", Img::S(0, 2, "XXX.A i\x12\x12\x14").b, descErr});
    v.push_back({"entry without type", Img::S(0, 1, Desc({"A"})).b, descErr});
    v.push_back({"unknown type character", Img::S(0, 1, Desc({"A #"})).b, descErr});
    v.push_back({"heap string of short length", Img::S(0, 1, Desc({"A s20"})).b, descErr});
    v.push_back({"integer entry of 5", Img::S(1, 1, Desc({"Num i"})).u8(5).str("12345").b,
                 "Field 'Num' has wrong length 5 in record 1"});
    v.push_back({"short string filling its slot", Img::S(1, 1, Desc({"Code 3"})).u8(4).str("ABCD").b,
                 "Field 'Code' has wrong length 4 in record 1"});
    v.push_back({"heap string entry not 4", Img::S(1, 1, Desc({"S s40"})).u8(3).str("abc").b,
                 "Field 'S' has wrong length 3 in record 1"});
    v.push_back({"blob entry not 4", Img::S(1, 1, Desc({"B o"})).u8(8).i32(0).i32(0).b,
                 "Field 'B' has wrong length 8 in record 1"});
    v.push_back({"heap string too long", TwoRecords(2).u8(0).u8(4).i32(8192).b,
                 "String field 'S' has wrong length 8192 in record 2"});
    v.push_back({"heap string negative", TwoRecords(2).u8(0).u8(4).i32(-1).b,
                 "String field 'S' has wrong length -1 in record 2"});
    v.push_back({"blob negative", Img::S(1, 1, Desc({"B m"})).u8(4).i32(-5).b,
                 "BLOB field 'B' has wrong length -5 in record 1"});
    v.push_back({"blob too long", Img::S(1, 1, Desc({"B g"})).u8(4).i32(1073741824).b,
                 "BLOB field 'B' has wrong length 1073741824 in record 1"});
    v.push_back(
        {"text runs past the end", TwoRecords(2).u8(0).u8(4).i32(10).str("short").b, msg::UnexpectedEnd});
    v.push_back({"fixed value past the end", Img::S(1, 1, Desc({"N e"})).u8(8).i32(1).b, msg::UnexpectedEnd});
    v.push_back(
        {"length prefix past the end", Img::S(1, 1, Desc({"S s40"})).u8(4).i16(1).b, msg::UnexpectedEnd});
    v.push_back({"missing record", TwoRecords(2).b,
                 "Number of records read (1) does not match declared record count (2)"});
    v.push_back({"huge record count", TwoRecords(INT32_MAX).b,
                 "Number of records read (1) does not match declared record count (2147483647)"});
    return v;
}

// The image of `count` records: N from 1 up, S that many "x".
TTallyStream NumberedImage(int count) {
    TTallyCursor w;
    w.DefineFields({FieldDef("N", 'i'), FieldDef("S", 's', 40)});
    for (int i = 1; i <= count; ++i) {
        TTallyRecord* r = w.AppendRecord();
        w.StoreNumber<int32_t>(*r, 0, i);
        w.StoreText(*r, 1, std::string(size_t(i), 'x'));
    }
    TTallyStream s;
    w.SaveToStream(s);
    return s;
}

} // namespace

TEST(ImageReader, EachFailureHasItsReasonAndClearsTheStore) {
    for (const FailCase& fc : FailCases()) {
        SCOPED_TRACE(fc.what);
        TTallyCursor c;
        c.TableComment = "left over";
        Loaded l = Load(c, fc.bytes);
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.reason, fc.reason);
        EXPECT_TRUE(c.Fields().empty());
        EXPECT_TRUE(c.Records().empty());
        EXPECT_TRUE(c.TableComment.empty());
    }
}

TEST(ImageReader, EveryPrefixOfAnImageFailsCleanly) {
    TTallyCursor w;
    w.DefineFields({FieldDef("Id", 'a'), FieldDef("Name", 's', 60), FieldDef("Code", '5'),
                    FieldDef("Memo", 'm'), FieldDef("When", 't')});
    w.TableComment = "prefixes";
    for (int i = 1; i <= 3; ++i) {
        TTallyRecord* r = w.AppendRecord();
        w.StoreNumber<int32_t>(*r, 0, i);
        w.StoreText(*r, 1, "name " + std::to_string(i));
        w.StoreText(*r, 2, "C" + std::to_string(i));
        w.StoreText(*r, 3, "memo text");
        w.StoreNumber<double>(*r, 4, 1.5 * i);
    }
    TTallyStream s;
    size_t len = w.SaveToStream(s);
    for (size_t n = 0; n < len; ++n) {
        TTallyCursor c;
        std::string reason;
        EXPECT_FALSE(c.LoadFromBuffer(s.Bytes.data(), n, reason)) << n;
        EXPECT_FALSE(reason.empty()) << n;
        EXPECT_TRUE(c.Records().empty()) << n;
    }
}

TEST(ImageReader, ValueForms) {
    // A 1-byte integer reads zero-extended; zero entries leave the slot zero; bytes after the last
    // declared record are ignored.
    Img i = Img::S(2, 4, Desc({"N i", "F f", "Code 9", "Long s40"}));
    i.u8(1).u8(0).u8(3).u8(4).u8(0xC8).str("ABC").i32(45).str(std::string(45, 'x'));
    i.u8(0).u8(0).u8(0).u8(4).i32(0);
    i.str("trailing bytes that are no record");
    TTallyCursor c;
    Loaded l = Load(c, i.b);
    ASSERT_TRUE(l.ok) << l.reason;
    ASSERT_EQ(c.Records().size(), 2u);
    EXPECT_EQ(NumberOf<int32_t>(c, 0, 0), 200);
    EXPECT_EQ(NumberOf<double>(c, 0, 1), 0.0);
    EXPECT_EQ(TextOf(c, 0, 2), "ABC");
    EXPECT_EQ(TextOf(c, 0, 3), std::string(40, 'x')); // cut to the declared length
    EXPECT_EQ(TextOf(c, 1, 3), "");                   // present but empty
    // As it would be written again: the integer at its 4 bytes, the text cut.
    EXPECT_EQ(c.StoredSizeOf(*c.Records()[0]), 4u + 4 + 3 + 4 + 40);
    // An "s" without digits is 100 characters; "0" is an inline string with a 1-byte slot.
    TTallyCursor d;
    ASSERT_TRUE(Load(d, Img::S(0, 2, Desc({"Plain s", "Tiny 0"})).b).ok);
    EXPECT_EQ(d.Fields()[0].FieldType, vftString);
    EXPECT_EQ(d.Fields()[0].Length, 100u);
    EXPECT_EQ(d.Fields()[1].FieldType, vftShortString);
    EXPECT_EQ(d.Fields()[1].Size, 1u);
}

TEST(ImageReader, DescriptionParts) {
    std::string desc = "Own.First.Part i\x12"
                       "NoQual s50~dflt~extra~more\x12"
                       "XXX.Only 5~just extra\x12"
                       "XXX.Count a\x12\x14";
    TTallyCursor c;
    Loaded l = Load(c, Img::S(0, 4, desc).b);
    ASSERT_TRUE(l.ok) << l.reason;
    ASSERT_EQ(c.Fields().size(), 4u);
    EXPECT_EQ(c.Fields()[0].Qualifier, "Own");
    EXPECT_EQ(c.Fields()[0].Name, "First.Part");
    EXPECT_EQ(c.Fields()[0].CompareByLength, 1);
    EXPECT_EQ(c.Fields()[1].Qualifier, "XXX");
    EXPECT_EQ(c.Fields()[1].Name, "NoQual");
    EXPECT_EQ(c.Fields()[1].Length, 50u);
    EXPECT_EQ(c.Fields()[1].DefaultValue, "dflt");
    EXPECT_EQ(c.Fields()[1].ExtraText, "extra~more");
    EXPECT_EQ(c.Fields()[1].CompareByLength, 0);
    EXPECT_EQ(c.Fields()[2].DefaultValue, "");
    EXPECT_EQ(c.Fields()[2].ExtraText, "just extra");
    EXPECT_EQ(c.Fields()[2].Offset, 4u + kPtrSize);
    EXPECT_EQ(c.AutoIncField(), 3);
    EXPECT_EQ(c.RecordSize(), 4u + kPtrSize + 6 + 4);
    // Fewer entries than FieldCount: parsing stops at the terminator.
    TTallyCursor d;
    ASSERT_TRUE(Load(d, Img::S(0, 3, Desc({"A i"})).b).ok);
    EXPECT_EQ(d.Fields().size(), 1u);
}

namespace {

std::vector<TTallyFieldDef> AllTypes() {
    std::vector<TTallyFieldDef> defs = {
        FieldDef("Small", 'l'), FieldDef("Int", 'i'),   FieldDef("Large", 'e'), FieldDef("Flag", 'b'),
        FieldDef("Real", 'f'),  FieldDef("Money", 'c'), FieldDef("Day", 'd'),   FieldDef("Clock", 'v'),
        FieldDef("Stamp", 't'), FieldDef("Seq", 'a'),   FieldDef("Code", 'Z'),  FieldDef("Text", 's'),
        FieldDef("Bin", 'o'),   FieldDef("Note", 'm'),  FieldDef("Rich", 'r'),  FieldDef("Pic", 'g'),
    };
    defs[11].Length = 120;
    return defs;
}

void FillAll(TTallyCursor& c, TTallyRecord& r, int seq) {
    c.StoreNumber<int16_t>(r, 0, -12345);
    c.StoreNumber<int32_t>(r, 1, -2000000000);
    c.StoreNumber<int64_t>(r, 2, 0x0123456789ABCDEFll);
    c.StoreNumber<int16_t>(r, 3, -1);
    c.StoreNumber<double>(r, 4, 2.5);
    c.StoreNumber<double>(r, 5, -0.01);
    c.StoreNumber<int32_t>(r, 6, 738000);
    c.StoreNumber<int32_t>(r, 7, 86399999);
    c.StoreNumber<double>(r, 8, 738000.0 * 86400000 + 1234);
    c.StoreNumber<int32_t>(r, 9, seq);
    c.StoreText(r, 10, std::string(35, 'Q'));
    c.StoreText(r, 11, "a heap string \xE9");
    const uint8_t bin[] = {0, 1, 2, 0xFF, 0};
    c.StoreBlob(r, 12, bin, sizeof bin);
    c.StoreText(r, 13, "memo");
    c.StoreText(r, 14, "{\\rtf1}");
    c.StoreBlob(r, 15, bin, 3);
}

} // namespace

TEST(ImageRoundTrip, EveryTypeDescriptorAndValueComesBack) {
    TTallyCursor w;
    std::vector<TTallyFieldDef> defs = AllTypes();
    defs[1].Name = "Two Words Here";
    defs[4].DefaultValue = "1.5";
    defs[4].ExtraText = "extra";
    defs[6].ExtraText = "only extra";
    defs[0].Qualifier = "Q1";
    w.DefineFields(defs);
    w.TableComment = "All sixteen types";
    FillAll(w, *w.AppendRecord(), 1);
    w.AppendRecord(); // every value zero or absent
    TTallyRecord* deleted = w.AppendRecord();
    deleted->Status = rsDeleted;

    TTallyStream s;
    s.Bytes.assign(3, 0xAA); // the image goes where the stream stands
    s.Position = 3;
    size_t len = w.SaveToStream(s);
    EXPECT_EQ(s.Position, 3 + len);
    EXPECT_EQ(ReadAt<uint32_t>(s.Bytes.data() + 3), len);
    EXPECT_EQ(ReadAt<int32_t>(s.Bytes.data() + 8), 2); // the deleted entry is not written

    TTallyCursor r;
    std::string reason;
    ASSERT_TRUE(r.LoadFromBuffer(s.Bytes.data() + 3, len, reason)) << reason;
    EXPECT_EQ(r.TableComment, "All sixteen types");
    ASSERT_EQ(r.Fields().size(), w.Fields().size());
    for (size_t i = 0; i < w.Fields().size(); ++i) {
        SCOPED_TRACE(w.Fields()[i].Name);
        std::string name = w.Fields()[i].Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        EXPECT_EQ(r.Fields()[i].Name, name);
        EXPECT_EQ(r.Fields()[i].Qualifier, w.Fields()[i].Qualifier);
        EXPECT_EQ(r.Fields()[i].FieldType, w.Fields()[i].FieldType);
        EXPECT_EQ(r.Fields()[i].Size, w.Fields()[i].Size);
        EXPECT_EQ(r.Fields()[i].Length, w.Fields()[i].Length);
        EXPECT_EQ(r.Fields()[i].Offset, w.Fields()[i].Offset);
        EXPECT_EQ(r.Fields()[i].DefaultValue, w.Fields()[i].DefaultValue);
        EXPECT_EQ(r.Fields()[i].ExtraText, w.Fields()[i].ExtraText);
    }
    EXPECT_EQ(r.Fields()[1].Name, "Two_Words_Here");
    EXPECT_EQ(r.Fields()[0].Qualifier, "Q1");
    ASSERT_EQ(r.Records().size(), 2u);
    // Auto-increment order puts the all-zero record first.
    const size_t full = 1, empty = 0;
    for (size_t i = 0; i < r.Fields().size(); ++i) {
        const TTallyField& f = r.Fields()[i];
        SCOPED_TRACE(f.Name);
        if (IsHeapKind(f.FieldType)) {
            const uint8_t* a = w.Records()[0]->Data + f.Offset;
            const uint8_t* b = r.Records()[full]->Data + f.Offset;
            if (f.FieldType == vftString) {
                EXPECT_STREQ(SlotText(a), SlotText(b));
            } else {
                ASSERT_EQ(SlotBlobLength(a), SlotBlobLength(b));
                EXPECT_EQ(
                    0, std::memcmp(ReadAt<const uint8_t*>(a), ReadAt<const uint8_t*>(b), SlotBlobLength(a)));
            }
        } else {
            EXPECT_EQ(
                0, std::memcmp(w.Records()[0]->Data + f.Offset, r.Records()[full]->Data + f.Offset, f.Size));
        }
    }
    EXPECT_EQ(NumberOf<int64_t>(r, full, 2), 0x0123456789ABCDEFll);
    std::vector<uint8_t> zero(r.RecordSize(), 0);
    EXPECT_EQ(0, std::memcmp(r.Records()[empty]->Data, zero.data(), r.RecordSize()));
    EXPECT_EQ(r.StoredSizeOf(*r.Records()[empty]), 16u);
    EXPECT_EQ(r.StoredSizeOf(*r.Records()[full]), w.StoredSizeOf(*w.Records()[0]));
}

TEST(ImageRoundTrip, EmptyTablesAndComments) {
    // The empty image of lmClear: 17 header bytes and the description.
    std::vector<uint8_t> img =
        BuildEmptyImage({FieldDef("Zip Code", '5'), FieldDef("City", 's', 30), FieldDef("Name", 's', 80)});
    TTallyCursor c;
    Loaded l = Load(c, img);
    ASSERT_TRUE(l.ok) << l.reason;
    EXPECT_EQ(ReadAt<uint32_t>(img.data()), img.size());
    EXPECT_EQ(img.size(), 17 + c.Description.size());
    EXPECT_EQ(c.Fields()[0].Name, "Zip_Code");
    EXPECT_EQ(c.Fields()[1].FieldType, vftShortString); // a short "s" becomes an inline string
    EXPECT_EQ(c.Fields()[1].Length, 30u);
    EXPECT_EQ(c.Fields()[2].FieldType, vftString);
    EXPECT_TRUE(c.Records().empty());

    // A comment with no records is recognised (3 bytes follow the description).
    TTallyCursor w;
    w.DefineFields({FieldDef("A", 'i')});
    w.TableComment = "c";
    TTallyStream s;
    w.SaveToStream(s);
    TTallyCursor r;
    ASSERT_TRUE(Load(r, s.Bytes).ok);
    EXPECT_EQ(r.TableComment, "c");
    EXPECT_TRUE(r.Records().empty());
    // The comment keeps its text up to the first zero.
    TTallyCursor z;
    ASSERT_TRUE(Load(z, Img::S(0, 1, Desc({"A i"})).u8('*').i16(5).str(std::string_view("ab\0cd", 5)).b).ok);
    EXPECT_EQ(z.TableComment, "ab");
}

TEST(ImageReader, PartialOpenKeepsTheRecordsBeforeTheDamage) {
    std::vector<uint8_t> bytes = TwoRecords(3).u8(0).u8(4).i32(1).str("c").u8(9).u8(0).b;
    for (bool partial : {false, true}) {
        TTallyCursor c;
        c.PartialOpen = partial;
        Loaded l = Load(c, bytes);
        EXPECT_EQ(l.ok, partial);
        EXPECT_EQ(l.reason, "Field 'N' has wrong length 9 in record 3");
        EXPECT_EQ(c.Records().size(), partial ? 2u : 0u);
    }
    // A cut-short description keeps nothing but does not fail; a malformed entry fails anyway.
    TTallyCursor c;
    c.PartialOpen = true;
    Loaded l = Load(c, Img().i32(0).u8('S').i32(0).i32(1).i32(50).str("XXX.A i").b);
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.reason, msg::BufferCorruption);
    for (const char* d : {"XXX.A #\x12\x14", "XXX.A i\x14"}) {
        TTallyCursor e;
        e.PartialOpen = true;
        l = Load(e, Img::S(0, 1, d).b);
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.reason, msg::DescriptionError);
    }
}

// What a partial open keeps is a whole store: the fields read before a broken entry come with their
// record size, so every query works on it.
TEST(ImageReader, PartialOpenOfABrokenDescriptionKeepsAConsistentStore) {
    TTallyStream s;
    s.Bytes = Img::S(1, 2, Desc({"N i", "Long s12x"})).b;
    TTallyTable t("T");
    t.SetLoadMode(lmStream);
    t.SetLoadStream(&s);
    t.SetPartialOpen(true);
    t.Open();
    ASSERT_EQ(t.Store()->Fields().size(), 1u);
    EXPECT_EQ(t.Store()->RecordSize(), 4u);
    EXPECT_FALSE(t.FindByFields("N", "1", true));
    EXPECT_FALSE(t.LocateByKey("N", TVariant(int64_t{1}), 0));
    t.SetFilter("N = 1");
    t.SetFiltered(true);
    t.SetIndexFieldNames("N");
    t.SetRangeFieldNames("N");
    t.SetKeyRange("0", "9");
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST(ImageReader, LoadRecordFilterDropsRejectedRecords) {
    TTallyStream s = NumberedImage(10);
    TTallyCursor c;
    int seen = 0, released = 0;
    c.OnDestroyRecordData = [&](void*) { ++released; };
    c.LoadRecordFilter = [&](TTallyRecord& r, bool& accept) {
        ++seen;
        EXPECT_TRUE(accept);
        c.SetUserData(r, &seen);
        accept = ReadAt<int32_t>(r.Data) % 3 == 0;
    };
    Loaded l = Load(c, s.Bytes);
    ASSERT_TRUE(l.ok) << l.reason;
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(released, 7); // user data of the dropped records
    ASSERT_EQ(c.Records().size(), 3u);
    EXPECT_EQ(TextOf(c, 2, 1), std::string(9, 'x'));
}

// User data is kept beside the entries, by entry: it goes (released once) with its entry whichever way
// the entry goes, and never passes to an entry that takes a dropped one's memory.
TEST(ImageReader, UserDataGoesWithItsEntry) {
    TTallyCursor w;
    w.DefineFields({FieldDef("N", 'i')});
    for (int i = 1; i <= 6; ++i)
        w.StoreNumber<int32_t>(*w.AppendRecord(), 0, i);
    TTallyStream s;
    w.SaveToStream(s);
    TTallyCursor c;
    std::vector<int> released;
    int tags[7] = {0, 1, 2, 3, 4, 5, 6};
    c.OnDestroyRecordData = [&](void* p) { released.push_back(*static_cast<int*>(p)); };
    // Only the dropped records get user data; the kept ones reuse their memory.
    c.LoadRecordFilter = [&](TTallyRecord& r, bool& accept) {
        const int n = ReadAt<int32_t>(r.Data);
        accept = n % 2 == 0;
        if (!accept) c.SetUserData(r, &tags[n]);
    };
    ASSERT_TRUE(Load(c, s.Bytes).ok);
    EXPECT_EQ(released, (std::vector<int>{1, 3, 5}));
    ASSERT_EQ(c.Records().size(), 3u);
    for (const TTallyRecord* r : c.Records())
        EXPECT_EQ(c.UserData(*r), nullptr);
    released.clear();

    for (size_t i = 0; i < 3; ++i)
        c.SetUserData(*c.Records()[i], &tags[2 * i + 2]); // 2, 4, 6
    TTallyRecord* added = c.NewRecord();
    c.SetUserData(*added, &tags[0]);
    std::string reason;
    ASSERT_TRUE(c.DeleteRecord(*added, reason)); // an inserted entry is purged at once
    ASSERT_TRUE(c.DeleteRecord(*c.Records()[1], reason));
    EXPECT_EQ(released, (std::vector<int>{0}));
    c.RevertChanges(); // the deleted entry comes back with its user data
    EXPECT_EQ(released, (std::vector<int>{0}));
    EXPECT_EQ(c.UserData(*c.Records()[1]), &tags[4]);
    ASSERT_TRUE(c.DeleteRecord(*c.Records()[0], reason));
    c.CommitChanges();
    EXPECT_EQ(released, (std::vector<int>{0, 2}));
    c.Clear(); // the rest in store order
    EXPECT_EQ(released, (std::vector<int>{0, 2, 4, 6}));
}

// A load query drops records as they are read, but the image is checked as a whole: a short image
// still fails with the number of records read, and a damaged record is named by its place in the image.
TEST(ImageReader, LoadQueryKeepsTheImageChecks) {
    TTallyStream s = NumberedImage(6);
    auto evenOnly = [](const TTallyRecord& r) { return ReadAt<int32_t>(r.Data) % 2 == 0; };

    TTallyCursor c;
    c.LoadQuery = evenOnly;
    Loaded l = Load(c, s.Bytes);
    ASSERT_TRUE(l.ok) << l.reason;
    ASSERT_EQ(c.Records().size(), 3u);
    EXPECT_EQ(c.RecordsRead(), 6u);
    EXPECT_EQ(TextOf(c, 2, 1), std::string(6, 'x'));

    // A query that names the fields it reads sees only those; the records it keeps are whole.
    c.LoadQueryFields = [] { return std::vector<bool>{true, false}; };
    c.LoadQuery = [&c](const TTallyRecord& r) {
        EXPECT_EQ(SlotText(r.Data + c.Fields()[1].Offset), nullptr);
        return ReadAt<int32_t>(r.Data) > 4;
    };
    l = Load(c, s.Bytes);
    ASSERT_TRUE(l.ok) << l.reason;
    ASSERT_EQ(c.Records().size(), 2u);
    EXPECT_EQ(TextOf(c, 0, 1), std::string(5, 'x'));
    EXPECT_EQ(TextOf(c, 1, 1), std::string(6, 'x'));
    c.LoadQueryFields = nullptr;
    c.LoadQuery = evenOnly;

    // One record short (its bytes cut off): all six were declared, five read.
    std::vector<uint8_t> shorter(s.Bytes.begin(), s.Bytes.end() - (2 + 4 + 4 + 6));
    l = Load(c, shorter);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.reason, "Number of records read (5) does not match declared record count (6)");
    EXPECT_TRUE(c.Records().empty());

    // The fifth record's size-map entry for N made too wide: named as record 5, not as the third kept.
    Img bad = Img::S(3, 2, Desc({"N i", "S s40"}));
    bad.u8(4).u8(0).i32(2).u8(4).u8(0).i32(3).u8(9).u8(0);
    c.LoadQuery = [](const TTallyRecord& r) { return ReadAt<int32_t>(r.Data) == 2; };
    l = Load(c, bad.b);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.reason, "Field 'N' has wrong length 9 in record 3");
}

// A load without a query reads each record in one pass and leaves anything unusual to the two passes a
// query's load takes. Both must agree on every image: each cut of a table of every type, the damaged
// images above and values in forms the writer never makes (a 1-byte integer, a text past its length).
TEST(ImageReader, OnePassAndTwoPassReadingsAgree) {
    TTallyCursor w;
    w.DefineFields(AllTypes());
    FillAll(w, *w.AppendRecord(), 1);
    w.AppendRecord(); // every value zero or absent
    FillAll(w, *w.AppendRecord(), 3);
    TTallyStream s;
    const size_t len = w.SaveToStream(s);
    std::vector<std::vector<uint8_t>> images;
    for (size_t n = 0; n <= len; ++n)
        images.emplace_back(s.Bytes.begin(), s.Bytes.begin() + std::ptrdiff_t(n));
    for (const FailCase& fc : FailCases())
        images.push_back(fc.bytes);
    Img odd = Img::S(2, 4, Desc({"N i", "F f", "Code 9", "Long s40"}));
    odd.u8(1).u8(0).u8(3).u8(4).u8(0xC8).str("ABC").i32(45).str(std::string(45, 'x'));
    odd.u8(0).u8(0).u8(0).u8(4).i32(0);
    images.push_back(odd.b);

    // Each value as the store holds it: a fixed one's slot bytes, a heap one's text or bytes.
    auto values = [](const TTallyCursor& c, size_t rec) {
        std::vector<std::string> v;
        for (size_t i = 0; i < c.Fields().size(); ++i) {
            const TTallyField& f = c.Fields()[i];
            if (f.FieldType == vftString || IsBlobKind(f.FieldType))
                v.push_back(TextOf(c, rec, int(i)));
            else
                v.emplace_back(reinterpret_cast<const char*>(c.Records()[rec]->Data + f.Offset), f.Size);
        }
        return v;
    };
    for (size_t k = 0; k < images.size(); ++k) {
        for (bool partial : {false, true}) {
            SCOPED_TRACE(testing::Message() << "image " << k << (partial ? ", partial open" : ""));
            TTallyCursor one, two;
            one.PartialOpen = two.PartialOpen = partial;
            two.LoadQuery = [](const TTallyRecord&) { return true; };
            const Loaded a = Load(one, images[k]), b = Load(two, images[k]);
            EXPECT_EQ(a.ok, b.ok);
            EXPECT_EQ(a.reason, b.reason);
            ASSERT_EQ(one.Records().size(), two.Records().size());
            for (size_t r = 0; r < one.Records().size(); ++r) {
                EXPECT_EQ(one.Records()[r]->Seq, two.Records()[r]->Seq);
                EXPECT_EQ(values(one, r), values(two, r)) << "record " << r;
            }
        }
    }
}

TEST(ImageProgress, WholePercentagesOnlyWhenTheyChange) {
    auto run = [](int records, bool write) {
        TTallyCursor w;
        w.DefineFields({FieldDef("N", 'i')});
        for (int i = 0; i < records; ++i)
            w.StoreNumber<int32_t>(*w.AppendRecord(), 0, i + 1);
        std::vector<int> seen;
        TTallyStream s;
        if (write) w.OnProgress = [&](int p) { seen.push_back(p); };
        w.SaveToStream(s);
        if (!write) {
            TTallyCursor c;
            c.OnProgress = [&](int p) { seen.push_back(p); };
            std::string reason;
            EXPECT_TRUE(c.LoadFromBuffer(s.Bytes.data(), s.Bytes.size(), reason));
        }
        return seen;
    };
    // Halves round to the even neighbour: 12.5 -> 12, 37.5 -> 38.
    const std::vector<int> eighths = {12, 25, 38, 50, 62, 75, 88, 100};
    EXPECT_EQ(run(8, false), eighths);
    EXPECT_EQ(run(8, true), eighths);
    EXPECT_EQ(run(3, false), (std::vector<int>{33, 67, 100}));
    std::vector<int> many = run(1000, false);
    EXPECT_EQ(many.size(), 100u); // 0 is never reported, each value once
    EXPECT_EQ(many.front(), 1);
    EXPECT_EQ(many.back(), 100);
}

TEST(ImageReader, AutoIncrementOrderAndCounter) {
    auto load = [](std::vector<int32_t> values) {
        TTallyCursor w;
        w.DefineFields({FieldDef("Name", '9'), FieldDef("Id", 'a'), FieldDef("Id2", 'a')});
        for (int32_t v : values) {
            TTallyRecord* r = w.AppendRecord();
            w.StoreNumber<int32_t>(*r, 1, v);
            w.StoreNumber<int32_t>(*r, 2, -v);
            w.StoreText(*r, 0, "r" + std::to_string(v));
        }
        TTallyStream s;
        w.SaveToStream(s);
        auto c = std::make_unique<TTallyCursor>();
        std::string reason;
        EXPECT_TRUE(c->LoadFromBuffer(s.Bytes.data(), s.Bytes.size(), reason)) << reason;
        return c;
    };
    auto c = load({5, 2, 9, -4});
    EXPECT_EQ(c->AutoIncField(), 1);
    ASSERT_EQ(c->Records().size(), 4u);
    std::vector<std::string> order;
    for (size_t i = 0; i < 4; ++i)
        order.push_back(TextOf(*c, i, 0));
    EXPECT_EQ(order, (std::vector<std::string>{"r-4", "r2", "r5", "r9"}));
    EXPECT_EQ(c->AutoIncCounter(), 9);
    EXPECT_EQ(load({-3, -8})->AutoIncCounter(), 0);
    EXPECT_EQ(load({})->AutoIncCounter(), 0);
}

class ImageFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tellary_image_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    static std::vector<uint8_t> ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void MakeStore(TTallyCursor& c, std::initializer_list<const char*> names) {
        c.DefineFields({FieldDef("Name", 'K'), FieldDef("N", 'i')});
        int n = 0;
        for (const char* s : names) {
            TTallyRecord* r = c.AppendRecord();
            c.StoreText(*r, 0, s);
            c.StoreNumber<int32_t>(*r, 1, ++n);
        }
    }
    fs::path dir_;
};

TEST_F(ImageFile, SaveSortsBacksUpAndReplacesWhole) {
    const std::string file = (dir_ / "t.dat").string();
    TTallyCursor a;
    MakeStore(a, {"b", "C", "a"});
    std::string reason;
    ASSERT_TRUE(a.SaveToFile(file, 0, false, "", reason)) << reason;
    std::vector<uint8_t> first = ReadAll(file);

    TTallyCursor b;
    MakeStore(b, {"b", "C", "a"});
    ASSERT_TRUE(b.SaveToFile(file, savAutoBackup | savSortOnIndex, true, "NAME", reason)) << reason;
    EXPECT_EQ(ReadAll(dir_ / "t.~d"), first);
    TTallyCursor r;
    std::vector<uint8_t> img = ReadAll(file);
    ASSERT_TRUE(r.LoadFromBuffer(img.data(), img.size(), reason)) << reason;
    ASSERT_EQ(r.Records().size(), 3u);
    EXPECT_EQ(TextOf(r, 0, 0), "a");
    EXPECT_EQ(TextOf(r, 1, 0), "b");
    EXPECT_EQ(TextOf(r, 2, 0), "C");
    EXPECT_EQ(TextOf(b, 0, 0), "a"); // the store itself is in the new order
    // Only the image is left in the directory: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

    ASSERT_TRUE(b.SaveToFile(file, savSortOnIndex, false, " Name ", reason)) << reason; // blanks dropped
    EXPECT_EQ(TextOf(b, 0, 0), "C"); // code order: upper case first
    EXPECT_FALSE(b.SaveToFile(file, savSortOnIndex, false, "Missing", reason));
    EXPECT_EQ(reason, "Field 'Missing' not found");
}

// The writer refuses every field definition the reader would refuse or read back differently, before
// anything is written: a save never replaces a table with one that cannot be opened.
TEST_F(ImageFile, DefinitionsTheReaderRefusesAreNeverWritten) {
    const std::string file = (dir_ / "t.dat").string();
    TTallyCursor good;
    MakeStore(good, {"x"});
    std::string reason;
    ASSERT_TRUE(good.SaveToFile(file, 0, false, "", reason)) << reason;
    const std::vector<uint8_t> before = ReadAll(file);
    auto withDefault = [](std::string value) {
        TTallyFieldDef d = FieldDef("Code", 'i');
        d.DefaultValue = std::move(value);
        return d;
    };
    const std::vector<TTallyFieldDef> refused = {
        FieldDef("Code", 's', 1000000000),
        FieldDef("Code", 's', 4294967295u),
        FieldDef(std::string("Co\x12") + "de", 'i'),
        withDefault("a~b"),
    };
    for (const TTallyFieldDef& def : refused) {
        SCOPED_TRACE(def.Name + " " + std::to_string(def.Length));
        TTallyCursor c;
        c.DefineFields({def});
        c.AppendRecord();
        EXPECT_FALSE(c.SaveToFile(file, 0, false, "", reason));
        EXPECT_NE(reason.find("cannot be written as a table image"), std::string::npos) << reason;
        TTallyStream s;
        EXPECT_NE(ErrorOf([&] { c.SaveToStream(s); }), "(no error)");
        TTallyImageWriter w;
        EXPECT_FALSE(w.Begin(c, file, reason));
    }
    EXPECT_EQ(ReadAll(file), before);
    // The longest length the reader takes is written and read back.
    TTallyCursor widest;
    widest.DefineFields({FieldDef("Code", 's', 999999999)});
    ASSERT_TRUE(widest.SaveToFile(file, 0, false, "", reason)) << reason;
    const std::vector<uint8_t> image = ReadAll(file);
    TTallyCursor back;
    ASSERT_TRUE(back.LoadFromBuffer(image.data(), image.size(), reason)) << reason;
    EXPECT_EQ(back.Fields()[0].Length, 999999999u);
}

// Writes replace files safely: through a link they replace its target, a file nobody may write is
// refused, a name near the length limit still has room for its temporary, and what a killed write
// left behind goes with the next write of the same table.
TEST_F(ImageFile, SafeWritesTargetsPermissionsNamesAndLeftovers) {
    TTallyCursor a;
    MakeStore(a, {"x"});
    std::string reason;
    const fs::path real = dir_ / "real.dat", link = dir_ / "link.dat";
    ASSERT_TRUE(a.SaveToFile(real.string(), 0, false, "", reason)) << reason;
    if (tellary::test::MakeSymlink(real.filename(), link)) {
        TTallyCursor b;
        MakeStore(b, {"y", "z"});
        ASSERT_TRUE(b.SaveToFile(link.string(), 0, false, "", reason)) << reason;
        EXPECT_TRUE(tellary::test::IsSymlink(link));
        EXPECT_EQ(ReadAll(real), ReadAll(link));
        EXPECT_NE(ReadAll(real).size(), 0u);
    }

    fs::permissions(real, fs::perms::owner_read | fs::perms::group_read);
    const std::vector<uint8_t> before = ReadAll(real);
    EXPECT_FALSE(a.SaveToFile(real.string(), 0, false, "", reason));
    EXPECT_EQ(reason, real.string() + " is read-only");
    EXPECT_EQ(ReadAll(real), before);
    fs::permissions(real, fs::perms::owner_write, fs::perm_options::add); // Windows removes no read-only file

    EXPECT_FALSE(a.SaveToFile((dir_ / "sub/").string(), 0, false, "", reason));
    EXPECT_NE(reason.find("names a directory"), std::string::npos) << reason;
    const fs::path longName = dir_ / (std::string(250, 'n') + ".dat");
    EXPECT_TRUE(a.SaveToFile(longName.string(), 0, false, "", reason)) << reason;

#ifndef _WIN32
    // A writer killed after it began leaves its temporary file; the next save of the table removes it.
    const fs::path table = dir_ / "t.dat";
    const pid_t child = fork();
    if (child == 0) {
        static TTallyImageWriter w; // never destroyed: the process ends as if killed
        std::string why;
        _exit(w.Begin(a, table.string(), why) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto entries = [&] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
            ++n;
        return n;
    };
    const size_t withLeftover = entries();
    ASSERT_TRUE(a.SaveToFile(table.string(), 0, false, "", reason)) << reason;
    EXPECT_EQ(entries(), withLeftover); // the table came, the leftover went
#endif
}

#ifndef _WIN32 // named pipes, device nodes and sticky folders
// A write never replaces what is not a regular file (a named pipe, a device node, through a link
// too), and never follows a link that another user left in a shared sticky folder such as /tmp.
TEST_F(ImageFile, WritesRefuseSpecialFilesAndStrangersLinks) {
    TTallyCursor a;
    MakeStore(a, {"x"});
    std::string reason;
    const fs::path fifo = dir_ / "fifo.dat", device = dir_ / "null.dat", toFifo = dir_ / "to-fifo.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    fs::create_symlink(fifo.filename(), toFifo);
    std::vector<fs::path> specials = {fifo, toFifo};
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) specials.push_back(device);
    for (const fs::path& target : specials) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(a.SaveToFile(target.string(), 0, false, "", reason));
        EXPECT_EQ(reason, target.string() + " is not a regular file; not replaced");
        TTallyImageWriter w;
        EXPECT_FALSE(w.Begin(a, target.string(), reason));
        EXPECT_EQ(reason, target.string() + " is not a regular file; not replaced");
    }
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (specials.size() == 3) {
        ASSERT_EQ(::stat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }

    // Links in a world-writable sticky folder: the caller's own and the folder owner's are followed,
    // a stranger's is not, whether its target exists or not.
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const fs::path shared = dir_ / "shared", mine = dir_ / "mine.dat";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_TRUE(a.SaveToFile(mine.string(), 0, false, "", reason)) << reason;
    const std::vector<uint8_t> before = ReadAll(mine);
    const uid_t nobody = 65534;
    struct TLink {
        const char* Name;
        fs::path Target;
        uid_t Owner;
        bool Followed;
    };
    const TLink links[] = {{"stranger.dat", mine, nobody, false},
                           {"stranger-new.dat", dir_ / "new.dat", nobody, false},
                           {"own.dat", dir_ / "own.dat", 0, true}};
    TTallyCursor b;
    MakeStore(b, {"y", "z"});
    for (const TLink& l : links) {
        SCOPED_TRACE(l.Name);
        const fs::path link = shared / l.Name;
        fs::create_symlink(l.Target, link);
        ASSERT_EQ(::lchown(link.c_str(), l.Owner, l.Owner), 0);
        EXPECT_EQ(b.SaveToFile(link.string(), 0, false, "", reason), l.Followed) << reason;
        if (l.Followed) continue;
        EXPECT_EQ(reason, link.string() + " is a link another user made in a shared folder; not followed");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadAll(mine), before);
        EXPECT_FALSE(fs::exists(dir_ / "new.dat"));
    }
    // The folder's owner may leave links in it for others.
    ASSERT_EQ(::chown(shared.c_str(), nobody, nobody), 0);
    EXPECT_TRUE(b.SaveToFile((shared / "stranger.dat").string(), 0, false, "", reason)) << reason;
    EXPECT_NE(ReadAll(mine), before);
}
#endif

#ifndef _WIN32 // a child process by fork
// What a killed write left beside a file is removed when asked (the program does so at start for its
// own files), while a write still going on keeps its temporary.
TEST_F(ImageFile, LeftoversOfKilledWritesGoAtTheNextStart) {
    const std::string target = (dir_ / "notes.dat").string();
    auto entries = [&] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
            ++n;
        return n;
    };
    const pid_t child = fork();
    if (child == 0) {
        static TTallySafeFile killed; // never destroyed: the process ends as if killed
        std::string why;
        _exit(killed.Begin(target, why) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(entries(), 1u);
    TTallySafeFile going;
    std::string reason;
    ASSERT_TRUE(going.Begin((dir_ / "other.dat").string(), reason)) << reason;
    RemoveWriteLeftovers(target);
    RemoveWriteLeftovers((dir_ / "other.dat").string());
    EXPECT_EQ(entries(), 1u); // the killed write's file went, the live one stayed
    EXPECT_TRUE(going.Commit(reason)) << reason;
    EXPECT_TRUE(fs::exists(dir_ / "other.dat"));
}
#endif

TEST_F(ImageFile, FailedSavesKeepTheOldFileAndSayWhy) {
    const std::string file = (dir_ / "t.dat").string();
    TTallyCursor a;
    MakeStore(a, {"x"});
    std::string reason;
    ASSERT_TRUE(a.SaveToFile(file, 0, false, "", reason));
    std::vector<uint8_t> good = ReadAll(file);

    // A description the reader would refuse is never written.
    TTallyStream s;
    TTallyCursor wide;
    std::vector<TTallyFieldDef> defs;
    for (int i = 0; i < 1000; ++i)
        defs.push_back(FieldDef(std::string(100, 'N') + std::to_string(i), 'i'));
    wide.DefineFields(defs);
    EXPECT_EQ(ErrorOf([&] { wide.SaveToStream(s); }), msg::DescriptionTooLong);
    EXPECT_TRUE(s.Bytes.empty());
    EXPECT_FALSE(wide.SaveToFile(file, 0, false, "", reason));
    EXPECT_EQ(reason, msg::DescriptionTooLong);

#ifndef _WIN32            // a read-only folder is one that refuses no file on Windows
    if (geteuid() != 0) { // root writes into read-only directories anyway
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(a.SaveToFile(file, 0, false, "", reason));
        EXPECT_NE(reason.find("Cannot write file"), std::string::npos) << reason;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    }
#endif
    EXPECT_FALSE(a.SaveToFile((dir_ / "no" / "such.dat").string(), 0, false, "", reason));
    EXPECT_EQ(ReadAll(file), good);
}

#ifndef _WIN32 // a small file system of its own, mounted for the test
// On a full disk every way of writing a table fails with the system's reason, and the old table, its
// backup and the folder stay exactly as they were: no empty or half-written file takes their place.
TEST_F(ImageFile, AFullDiskKeepsTheOldTableAndSaysWhy) {
    const fs::path full = dir_ / "full";
    fs::create_directories(full);
    tellary::test::TFullDisk disk(full.string());
    const std::string file = (full / "t.dat").string();
    TTallyCursor old;
    MakeStore(old, {"old"});
    std::string reason;
    ASSERT_TRUE(old.SaveToFile(file, 0, false, "", reason)) << reason;
    const std::vector<uint8_t> before = ReadAll(file);
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(full))
            if (e.path().filename() != ".filler") names.push_back(e.path().filename().string());
        return names;
    };
    const std::vector<std::string> names = listing();
    ASSERT_TRUE(disk.Fill());
    const std::string why = disk.Mounted() ? std::strerror(ENOSPC) : std::strerror(EFBIG);

    // A few bytes (the case a buffered writer got wrong) and more than the writers hold back.
    TTallyCursor small, big;
    MakeStore(small, {"n"});
    MakeStore(big, {});
    for (int i = 0; i < 100000; ++i)
        big.StoreText(*big.AppendRecord(), 0, "a longer name than the old one");
    for (TTallyCursor* store : {&small, &big}) {
        for (unsigned options : {0u, unsigned(savAutoBackup)}) {
            SCOPED_TRACE(std::to_string(store->Records().size()) + " records, options " +
                         std::to_string(options));
            reason.clear();
            EXPECT_FALSE(store->SaveToFile(file, options, false, "", reason));
            EXPECT_NE(reason.find(why), std::string::npos) << reason;
        }
        TTallyImageWriter writer;
        bool ok = writer.Begin(*store, file, reason);
        for (const TTallyRecord* r : store->Records())
            ok = ok && writer.Add(*r, reason);
        EXPECT_FALSE(ok && writer.Commit(reason));
        EXPECT_NE(reason.find(why), std::string::npos) << reason;
    }
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_FALSE(WriteFileAtomically(file, bytes, sizeof bytes, reason));
    EXPECT_EQ(reason, "Cannot write file " + file + ": " + why);
    disk.MakeRoom();
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(listing(), names);
    // With room again the same writes go through.
    ASSERT_TRUE(small.SaveToFile(file, savAutoBackup, false, "", reason)) << reason;
    EXPECT_EQ(ReadAll((full / "t.~d").string()), before);
}
#endif
