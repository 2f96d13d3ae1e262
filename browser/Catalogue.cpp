// The page catalogue as data: every page's columns, criteria, clear order, copy layout and lists.
#include "browser/Catalogue.h"

#include <array>
#include <stdexcept>

namespace tellary {
namespace {

using K = TKeyFilter;
using B = TBoxKind;

// Each column gives the table's field name, the grid title, the width in pixels used when no
// stored width exists, and whether cells are centred. The grid finds its fields by name, while
// copy lines read record positions.
constexpr TColumnSpec kAbaColumns[] = {
    {"ABANumber", "ABA Number", 90, true},       {"BankName", "Bank Name", 250, false},
    {"BankAddress", "Bank Address", 200, false}, {"BankCity", "Bank City", 160, false},
    {"BankState", "Bank State", 65, true},       {"BankZip", "Bank ZiP", 80, true},
    {"BankPhone", "Bank Phone", 100, true},
};
// Five columns; kRoutingCopy labels record positions 0 to 4 in this same order.
constexpr TColumnSpec kRoutingColumns[] = {
    {"RoutingNumber", "Routing Number", 85, true}, {"BankName", "Bank Name", 220, false},
    {"BankCity", "Bank City", 120, false},         {"BankState", "Bank State", 60, true},
    {"BankPhone", "Bank Phone", 80, true},
};
// kMasterCardCopy reads positions 0 to 3 under these four titles.
constexpr TColumnSpec kMasterCardColumns[] = {
    {"Bin", "BIN", 60, true},
    {"BankName", "Bank Name", 220, false},
    {"BankCountry", "Bank Country", 190, false},
    {"BankPhone", "Bank Phone", 120, false},
};
constexpr TColumnSpec kVisaColumns[] = {
    {"Bin", "BIN", 60, true},
    {"BankName", "Bank Name", 220, false},
    {"Country", "Bank Country", 190, false},
    {"CardType1", "Card Type 1", 80, false},
    {"CardType2", "Card Type 2", 80, false},
    {"BankPhone", "Bank Phone", 120, false},
};
// These four columns are found by field name, while kAmexCopy reads record positions 0, 1, 3 and
// 4.
constexpr TColumnSpec kAmexColumns[] = {
    {"Bin", "BIN", 60, true},
    {"Country", "Country", 190, false},
    {"CardType", "Card Type", 170, false},
    {"BankPhone", "Bank Phone", 170, true},
};
// kZipCopy labels positions 0 to 3 as City, State, ZiP and County, the order of these columns.
constexpr TColumnSpec kZipColumns[] = {
    {"City", "City", 200, false},
    {"State", "State", 40, true},
    {"ZiP", "ZiP", 80, true},
    {"County", "County", 170, false},
};
constexpr TColumnSpec kPhoneColumns[] = {
    {"State", "State", 40, true},
    {"City", "City", 180, false},
    {"Phone", "Busy Phone", 110, false},
};
// The SSN and Dial pages have no criteria and copy with FirstTwo, which reads record positions 0
// and 1 and joins them with ": ".
constexpr TColumnSpec kSsnColumns[] = {
    {"SSN", "First 3 SSN digits", 100, true},
    {"State", "State", 400, false},
};
constexpr TColumnSpec kDialColumns[] = {
    {"Code", "Dial Code", 80, true},
    {"Region", "Region", 400, false},
};
// US States copies with FirstTwo too, and its entry turns on RowSelect.
constexpr TColumnSpec kUsStateColumns[] = {
    {"State", "State", 40, true},
    {"StateFull", "Full Name", 200, false},
};
// UK States has no search panel, no sorting and no multi-row selection; "Copy whole record" takes
// the grid's selected field by its own name.
constexpr TColumnSpec kUkStateColumns[] = {
    {"England", "England", 140, false},
    {"Ireland", "Northern Ireland", 90, false},
    {"Scotland", "Scotland", 120, false},
    {"Wales", "Unitary Authorities of Wales", 145, false},
    {"Offshore", "UK Offshore Dependencies", 145, false},
};

// Criteria are listed in the panel's box order, which ClearOrder indexes. With three criteria per
// column, the seven ABA boxes fill columns of 3, 3 and 1.
constexpr TCriterion kAbaCriteria[] = {
    {"ABA Number:", B::Edit, "ABANumber", 9, true, K::Digits},
    {"Bank Name:", B::Edit, "BankName", 100, true, K::None},
    {"Bank Address:", B::Edit, "BankAddress", 100, true, K::None},
    {"Bank City:", B::Edit, "BankCity", 50, true, K::None},
    {"Bank State:", B::StateList, "BankState", 2, true, K::None},
    {"Bank ZiP:", B::Edit, "BankZip", 11, true, K::Phone},
    {"Bank Phone:", B::Edit, "BankPhone", 13, true, K::Phone},
};
// Only the state list upper-cases here; five criteria at three per column give columns of 3 and 2.
constexpr TCriterion kRoutingCriteria[] = {
    {"Routing Number:", B::Edit, "RoutingNumber", 9, false, K::Digits},
    {"Bank Name:", B::Edit, "BankName", 42, false, K::None},
    {"Bank City:", B::Edit, "BankCity", 21, false, K::None},
    {"Bank State:", B::StateList, "BankState", 2, true, K::None},
    {"Bank Phone:", B::Edit, "BankPhone", 12, false, K::Phone},
};
// Four criteria at two per column give two full columns.
constexpr TCriterion kMasterCardCriteria[] = {
    {"BIN:", B::Edit, "Bin", 6, false, K::Digits},
    {"Bank Name:", B::Edit, "BankName", 60, true, K::None},
    {"Bank Country:", B::Edit, "BankCountry", 25, true, K::None},
    {"Bank Phone:", B::Edit, "BankPhone", 25, false, K::Phone},
};
// The card-type boxes are pick lists whose entries come from ListEntries; their MaxLength of 0
// means no limit.
constexpr TCriterion kVisaCriteria[] = {
    {"BIN:", B::Edit, "Bin", 6, false, K::Digits},
    {"Bank Name:", B::Edit, "BankName", 80, true, K::None},
    {"Country:", B::Edit, "Country", 26, true, K::None},
    {"Card Type 1:", B::VisaCardType1, "CardType1", 0, false, K::None},
    {"Card Type 2:", B::VisaCardType2, "CardType2", 0, false, K::None},
    {"Bank Phone:", B::Edit, "BankPhone", 26, true, K::Phone},
};
// Laid out with TPanelLayout::Row, so the three boxes sit in one row with each label above its
// box.
constexpr TCriterion kAmexCriteria[] = {
    {"BIN:", B::Edit, "Bin", 6, false, K::Digits},
    {"Card Type:", B::AmexCardType, "CardType", 0, false, K::None},
    {"Bank Phone:", B::Edit, "BankPhone", 21, false, K::Phone},
};
// The ZiP criterion names "Zip" while the column names "ZiP"; criterion names are matched without
// regard to case.
constexpr TCriterion kZipCriteria[] = {
    {"City:", B::Edit, "City", 28, false, K::None},
    {"County:", B::Edit, "County", 25, false, K::None},
    {"ZiP:", B::Edit, "Zip", 5, true, K::Digits},
    {"State:", B::StateList, "State", 2, true, K::None},
};
// The state list comes first in box order, but kPhoneClear empties it last.
constexpr TCriterion kPhoneCriteria[] = {
    {"State:", B::StateList, "State", 2, true, K::None},
    {"City:", B::Edit, "City", 52, false, K::None},
    {"Busy Phone:", B::Edit, "Phone", 14, false, K::Phone},
};

// Whole-record copy layouts; the labels are padded so the values line up.
constexpr TCopyLine kAbaCopy[] = {{"ABA Number:   ", 0}, {"Bank Name:    ", 1}, {"Bank Address: ", 2},
                                  {"Bank City:    ", 3}, {"Bank State:   ", 4}, {"Bank ZiP:     ", 5},
                                  {"Bank Phone:   ", 6}};
// A Position past the table's last field makes "Copy whole record" raise a list-index error.
constexpr TCopyLine kZipCopy[] = {{"City:   ", 0}, {"State:  ", 1}, {"ZiP:    ", 2}, {"County: ", 3}};
constexpr TCopyLine kMasterCardCopy[] = {
    {"BIN:          ", 0}, {"Bank Name:    ", 1}, {"Bank Country: ", 2}, {"Bank Phone:   ", 3}};
// The card types before the country, although the grid shows the country first.
constexpr TCopyLine kVisaCopy[] = {{"BIN:          ", 0}, {"Bank Name:    ", 1}, {"Card Type 1:  ", 2},
                                   {"Card Type 2:  ", 3}, {"Bank Country: ", 4}, {"Bank Phone:   ", 5}};
// Position 2 of the AMEX record is not shown anywhere.
constexpr TCopyLine kAmexCopy[] = {
    {"BIN:          ", 0}, {"Bank Country: ", 1}, {"Card Type:    ", 3}, {"Bank Phone:   ", 4}};
// Positions 0 to 2 carry the grid's own column order: State, City, Busy Phone.
constexpr TCopyLine kPhoneCopy[] = {{"State:      ", 0}, {"City:       ", 1}, {"Busy Phone: ", 2}};
// Labels are padded to 16 characters, the length of "Routing Number: ".
constexpr TCopyLine kRoutingCopy[] = {{"Routing Number: ", 0},
                                      {"Bank Name:      ", 1},
                                      {"Bank City:      ", 2},
                                      {"Bank State:     ", 3},
                                      {"Bank Phone:     ", 4}};

using L = TPanelLayout;
// Indexed by table number - 1.
using R = TRecordCopy;
// Indexed by table number - 1.
constexpr TTableEntry kTables[kTableCount] = {
    {1, 0, "ABA Numbers", "aba.dat", "Base 1", true, false, true, kAbaColumns, kAbaCriteria, L::Columns, 3,
     R::Lines, kAbaCopy, "ABANumber"},
    {2, 1, "US ZiP Codes", "zips.dat", "Base 2", true, false, true, kZipColumns, kZipCriteria, L::Columns, 2,
     R::Lines, kZipCopy, "City"},
    {3, 2, "BINs - MasterCard", "mc.dat", "Base 3", true, false, true, kMasterCardColumns,
     kMasterCardCriteria, L::Columns, 2, R::Lines, kMasterCardCopy, "Bin"},
    {4, 3, "BINs - VISA", "visa.dat", "Base 4", true, false, true, kVisaColumns, kVisaCriteria, L::Columns, 3,
     R::Lines, kVisaCopy, "Bin"},
    {5, 4, "BINs - AMEX", "amex.dat", "Base 5", true, false, true, kAmexColumns, kAmexCriteria, L::Row, 1,
     R::Lines, kAmexCopy, "Bin"},
    {6, 5, "US Busy Phones", "phones.dat", "Base 6", true, false, true, kPhoneColumns, kPhoneCriteria, L::Row,
     1, R::Lines, kPhoneCopy, "Phone"},
    {7,
     6,
     "US States",
     "statesus.dat",
     "Base 7",
     false,
     true,
     true,
     kUsStateColumns,
     {},
     L::Columns,
     0,
     R::FirstTwo,
     {},
     "StateFull"},
    {8,
     7,
     "UK States",
     "statesuk.dat",
     "Base 8",
     false,
     false,
     false,
     kUkStateColumns,
     {},
     L::Columns,
     0,
     R::SelectedField,
     {},
     {}},
    {9, 8, "Routing Numbers", "routings.dat", "Base 9", true, false, true, kRoutingColumns, kRoutingCriteria,
     L::Columns, 3, R::Lines, kRoutingCopy, "RoutingNumber"},
    {10,
     10,
     "SSN",
     "ssn.dat",
     "Base 10",
     false,
     true,
     false,
     kSsnColumns,
     {},
     L::Columns,
     0,
     R::FirstTwo,
     {},
     {}},
    {11,
     11,
     "US Dial Area Codes",
     "dialcode.dat",
     "Base 11",
     false,
     true,
     false,
     kDialColumns,
     {},
     L::Columns,
     0,
     R::FirstTwo,
     {},
     {}},
};

// Each page gives its caption, tag and table number. Tags 0 to 8 belong to tables 1 to 9, tags 10
// and 11 to tables 10 and 11, and tag 9 to Notes with table 0. Routing Numbers, table 9, is the
// second page.
constexpr TPageSpec kPages[kPageCount] = {
    {"ABA Numbers", 0, 1},    {"Routing Numbers", 8, 9}, {"BINs - MasterCard", 2, 3},
    {"BINs - VISA", 3, 4},    {"BINs - AMEX", 4, 5},     {"US ZiP Codes", 1, 2},
    {"US Busy Phones", 5, 6}, {"SSN", 10, 10},           {"US Dial Area Codes", 11, 11},
    {"US States", 6, 7},      {"UK States", 7, 8},       {"Notes", kNotesTag, 0},
};

// Indexed by table number - 1; criterion indexes into the tables above.
constexpr int kAbaClear[] = {0, 1, 2, 3, 5, 6, 4};
// City, ZiP and County are emptied first, then the State list at index 3.
constexpr int kZipClear[] = {0, 2, 1, 3};
constexpr int kMasterCardClear[] = {0, 1, 2, 3};
// BIN, name, country and phone (index 5) are emptied first, then the card-type lists at 3 and 4.
constexpr int kVisaClear[] = {0, 1, 2, 5, 3, 4};
// BIN and phone first, then the card-type list at index 1.
constexpr int kAmexClear[] = {0, 2, 1};
// City and Busy Phone first, then the State list at index 0.
constexpr int kPhoneClear[] = {1, 2, 0};
// The state list at index 3 is emptied after the phone box at index 4.
constexpr int kRoutingClear[] = {0, 1, 2, 4, 3};
// The empty spans are tables 7, 8, 10 and 11, whose entries have no criteria.
constexpr std::span<const int> kClearOrders[kTableCount] = {
    kAbaClear, kZipClear, kMasterCardClear, kVisaClear, kAmexClear, kPhoneClear,
    {},        {},        kRoutingClear,    {},         {},
};

// These are table numbers: tables 1 to 7 open first, then 10 and 11, then 8 and 9.
constexpr int kOpeningOrder[kTableCount] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 8, 9};

// Index 0 is the empty entry; Clear Filters and Esc select it to empty the box.
constexpr std::string_view kStates[] = {
    "",   "AL", "AK", "AS", "AZ", "AR", "AE", "AA", "AE", "AE", "AE", "AE", "CA", "CO", "CT", "DE", "DC",
    "FM", "FL", "GA", "GU", "HI", "ID", "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MH", "MD", "MA", "MI",
    "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "MP", "OH", "OK", "OR", "PW",
    "PA", "PR", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VI", "VA", "WA", "WV", "WI", "WY",
};
constexpr std::string_view kVisaType1[] = {"", "CREDIT", "DEBIT", "PREPAID", "N/A"};
constexpr std::string_view kVisaType2[] = {
    "",          "BUSINESS",        "CLASSIC",   "CORPORATE_T&E", "ELECTRON",
    "GOLD/PREM", "HORIZON_CLASSIC", "INFINITE",  "PLATINUM",      "PURCHASING",
    "SIGNATURE", "TRAVEL_MONEY",    "VISA_CASH", "VISA_COMMERCE", "N/A",
};
constexpr std::string_view kAmexTypes[] = {
    "",
    "AMEX_BLUE_FOR_BUSINESS",
    "AMEX_CENTURION",
    "AMEX_CORPORATE_CARD",
    "AMEX_GOLD",
    "AMEX_GREEN",
    "AMEX_OPTIMA",
    "AMEX_PLATINUM",
    "AMEX_SMALL_CORPORATE_CARD",
};

} // namespace

// The span views a static array, so it stays valid for the life of the program.
std::span<const TPageSpec> Pages() {
    return kPages;
}

const TTableEntry& TableSpec(int table) {
    // Any number outside 1..11 raises std::out_of_range before the array is read; table 1 is
    // kTables[0].
    if (table < 1 || table > kTableCount) throw std::out_of_range("no such table");
    return kTables[table - 1];
}

// Example: tag 8 gives table 9 (Routing Numbers). Tag 9, the Notes page, and any unknown tag give
// 0.
int TableOfTag(int tag) {
    if (tag >= 0 && tag <= 8) return tag + 1;
    if (tag == 10 || tag == 11) return tag;
    return 0;
}

int TagOfTable(int table) {
    // For tables 1 to 9 this is the inverse of TableOfTag, for example table 9 gives tag 8, and
    // tables 10 and 11 keep their number. No range is checked here.
    return table <= 9 ? table - 1 : table;
}

std::span<const int> OpeningOrder() {
    return kOpeningOrder;
}

std::span<const int> ClearOrder(int table) {
    // TableSpec checks the range and raises first. Each entry's Table equals its index + 1, so
    // table 9 reads kClearOrders[8], kRoutingClear.
    return kClearOrders[static_cast<size_t>(TableSpec(table).Table - 1)];
}

// StateList, the two Visa lists and AmexCardType return static arrays; Edit boxes have no fixed
// entries and get an empty span.
std::span<const std::string_view> ListEntries(TBoxKind kind) {
    switch (kind) {
    case TBoxKind::StateList:
        return kStates;
    case TBoxKind::VisaCardType1:
        return kVisaType1;
    case TBoxKind::VisaCardType2:
        return kVisaType2;
    case TBoxKind::AmexCardType:
        return kAmexTypes;
    case TBoxKind::Edit:
        break;
    }
    return {};
}

} // namespace tellary
