// Importers for the Federal Reserve's routing-number directories (fixed-width text files the user
// downloads): they build the ABA table and the routing table.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace exchange {

enum class TAchLayout { Aba, Routing };
enum class TDirectoryKind { FedAch, Fedwire };

// The routing table's city field holds this many characters; longer names are cut and counted.
inline constexpr size_t kRoutingCityLength = 21;

// Which directory a text holds, by its first record's length (its trailing blanks may be cut); none
// when that length fits neither.
std::optional<TDirectoryKind> DirectoryKindOf(std::string_view directory);

// What an import did, for the report on stderr.
struct TImportReport {
    size_t Lines = 0;         // records read from the directory
    size_t Written = 0;       // rows in the table
    size_t MainOffices = 0;   // FedACH office code O
    size_t Branches = 0;      // FedACH office code B
    size_t OtherOffice = 0;   // FedACH lines of another office code (skipped)
    size_t Duplicates = 0;    // later lines repeating a routing number (skipped)
    size_t BadCheckDigit = 0; // kept, but reported
    size_t CutCities = 0;     // routing layout: cities longer than 21 characters, cut
};

// The check of a nine-digit routing number: 3(d1+d4+d7) + 7(d2+d5+d8) + (d3+d6+d9) is a multiple of 10.
bool RoutingCheckDigitValid(std::string_view number);

// Told how many of the directory's `total` records are read so far (every few thousand, and once more
// when all are, just before the table is written); returning false stops the import, and nothing is
// written then.
using TImportProgress = std::function<bool(size_t done, size_t total)>;

// An import stopped through its progress callback: nothing was written.
class TImportCancelled : public std::runtime_error {
  public:
    TImportCancelled() : std::runtime_error("import cancelled") {}
};

// FedACH participant directory (155-character records) into the ABA or the routing layout. A UTF-8
// byte-order mark before the first record is skipped, and a record whose trailing blanks were cut is
// read as if they were there (it must still reach the state field).
// `log` gets one line per reported record (at most a few of each kind) and the counts.
// Throws TToolError naming the file (`source`, when given) and the line for a record of the wrong
// length. `outFile` is checked before the directory is read, so a target that may not be written (a
// folder, a device, a read-only file, a link that may not be followed) is refused before any line is
// reported. Nothing is written on failure.
TImportReport ImportFedAch(std::string_view directory, TAchLayout layout, const std::string& outFile,
                           const std::string& commentUtf8, std::ostream& log, const std::string& source = {},
                           const TImportProgress& progress = {});

// Fedwire participant directory (101-character records) into the routing layout, read as leniently.
TImportReport ImportFedwire(std::string_view directory, const std::string& outFile,
                            const std::string& commentUtf8, std::ostream& log, const std::string& source = {},
                            const TImportProgress& progress = {});

} // namespace exchange
