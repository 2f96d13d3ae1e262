// The tally-table command line: options, commands and their messages.
#include "cli/TallyTableCli.h"

#include "engine/TallyConst.h"
#include "engine/TallyError.h"
#include "engine/TallySession.h"
#include "engine/TallyTbl.h"
#include "exchange/Importers.h"
#include "exchange/Lookup.h"
#include "exchange/Passwords.h"
#include "exchange/TableIo.h"
#include "exchange/UserTables.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

namespace tallytable {

// The command line is a thin front over the exchange library.
using namespace exchange;

namespace {

// Thrown for a bad command line. RunTallyTable prints it with the relevant usage and exits 2,
// whereas other exceptions exit 1.
struct TUsageError {
    std::string Text;
};

// An option a command allows; most take one value, flags none, a few several.
struct TOptionDef {
    std::string Name;
    // The number of arguments taken after the option's name; 0 marks a flag.
    int Values = 1;
};

// Positional arguments and the options given.
struct TArgs {
    std::vector<std::string> Positional;
    std::vector<std::pair<std::string, std::vector<std::string>>> Options;

    // Returns the first option with that name; SplitArgs refuses repeats, so there is at most one.
    const std::vector<std::string>* Values(const std::string& name) const {
        for (const auto& [n, v] : Options)
            if (n == name) return &v;
        return nullptr;
    }
    // Null when the option was not given, a static empty string for a flag, otherwise its first
    // value. A non-null result alone therefore means the option was given.
    const std::string* Option(const std::string& name) const {
        const auto* v = Values(name);
        static const std::string none;
        return v ? (v->empty() ? &none : &v->front()) : nullptr;
    }
};

// args[0] is the command name: it is skipped and used in the messages. positional is the exact
// count of non-option arguments required.
TArgs SplitArgs(const std::vector<std::string>& args, size_t positional,
                const std::vector<TOptionDef>& allowed) {
    TArgs a;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& s = args[i];
        // Only words longer than two characters that begin with two dashes are options; "--"
        // itself and "-x" count as positional arguments.
        if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            const TOptionDef* def = nullptr;
            for (const auto& o : allowed)
                if (o.Name == s) def = &o;
            if (!def) throw TUsageError{args[0] + ": unknown option " + s};
            // Option serves as the presence test here; this works for flags too, because they
            // yield an empty string rather than null.
            if (a.Option(s)) throw TUsageError{args[0] + ": option " + s + " given twice"};
            // All of the option's values must follow it. For example, "--range" at index 3 takes
            // indices 4 to 6, so args.size() must be at least 7.
            if (i + def->Values >= args.size())
                throw TUsageError{
                    args[0] + ": option " + s + " needs " +
                    (def->Values == 1 ? std::string("a value") : std::to_string(def->Values) + " values")};
            // Values are taken verbatim even when they begin with dashes, so "--comment --x"
            // stores the comment "--x".
            std::vector<std::string> values(args.begin() + static_cast<long>(i) + 1,
                                            args.begin() + static_cast<long>(i) + 1 + def->Values);
            // Skipping the values here, plus the loop's own increment, moves on to the argument
            // after them.
            i += static_cast<size_t>(def->Values);
            a.Options.emplace_back(s, std::move(values));
        } else {
            a.Positional.push_back(s);
        }
    }
    // Counted after the options have been taken out, so options may stand before, between or after
    // the file arguments.
    if (a.Positional.size() != positional)
        throw TUsageError{args[0] + ": expected " + std::to_string(positional) + " file argument" +
                          (positional == 1 ? "" : "s")};
    return a;
}

// An absent option and a flag both give the empty string.
std::string OptionOr(const TArgs& a, const std::string& name) {
    const std::string* v = a.Option(name);
    return v ? *v : std::string();
}

// The options every command that reads a table takes for its password.
const std::vector<TOptionDef> kPasswordOptions = {{"--password-file"}, {"--password-stdin", 0}};

// options is taken by value, so a caller's brace list is extended without touching the shared
// kPasswordOptions.
std::vector<TOptionDef> With(std::vector<TOptionDef> options, const std::vector<TOptionDef>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// Neither option given leaves File empty and Stdin false; giving both is a usage error.
TPasswordOptions PasswordOptions(const TArgs& a, const std::string& cmd) {
    TPasswordOptions p;
    p.File = OptionOr(a, "--password-file");
    p.Stdin = a.Option("--password-stdin") != nullptr;
    if (!p.File.empty() && p.Stdin)
        throw TUsageError{cmd + ": --password-file and --password-stdin exclude each other"};
    return p;
}

// The reference tables lookup reads, opened when it first asks for one: each from the user's tables
// folder when that holds it, else the bundled one (the current directory, beside the tool, the
// installed tables folder, as the program looks). A table that is not there is left out;
// one that fails to open is reported and left out.
class TTableFolder {
  public:
    // Each table keeps only the records that one of `scans` of it accepts.
    TTableFolder(std::string userDir, std::ostream& err, std::vector<TLookupScan> scans)
        : userDir_(std::move(userDir)), bundledDirs_(BundledTableDirs()), err_(err),
          scans_(std::move(scans)) {}
    // Each file name is resolved once. The map slot is created before the file is checked, so a
    // missing or failing table stays cached as null and is neither retried nor reported again.
    const tally::TTallyDataset* Get(std::string_view fileName) {
        auto it = tables_.find(fileName);
        if (it != tables_.end()) return it->second.get();
        std::unique_ptr<tally::TTallyTable>& slot = tables_[std::string(fileName)];
        const std::string path = FindTablePath(bundledDirs_, userDir_, fileName);
        // A table that is not there is no news; anything else in its place is said.
        std::error_code ec;
        // The error-code overload does not throw; on failure the status has no type, so the path
        // counts as missing below.
        const std::filesystem::file_status status = std::filesystem::status(path, ec);
        if (!std::filesystem::exists(status)) return nullptr;
        if (!std::filesystem::is_regular_file(status)) {
            err_ << path
                 << (std::filesystem::is_directory(status) ? " is a directory" : " is not a regular file")
                 << '\n';
            return nullptr;
        }
        // A fresh table is kept local and moved into the cache only once it has opened.
        auto table = std::make_unique<tally::TTallyTable>();
        table->SetTableName(path);
        table->SetLoadMode(tally::lmFile);
        table->SetReadOnly(true);
        KeepLookupRecords(*table, fileName, scans_);
        try {
            // A failed open becomes a one-line report on err, and the lookup goes on without that
            // table.
            table->Open();
        } catch (const std::exception& e) {
            err_ << path << ": " << e.what() << '\n';
            return nullptr;
        }
        slot = std::move(table);
        return slot.get();
    }

  private:
    std::string userDir_;
    std::vector<std::string> bundledDirs_;
    std::ostream& err_;
    std::vector<TLookupScan> scans_;
    std::map<std::string, std::unique_ptr<tally::TTallyTable>, std::less<>> tables_;
};

// The format export writes: --format when given, else the one the output's name asks for (CSV on
// standard output and for a name without an extension). A name or a word that names no format is
// refused rather than written in another one.
TViewFormat ExportFormat(const std::string* format, const std::string* output) {
    // --format takes precedence over the output's name.
    if (format) {
        if (std::optional<TViewFormat> f = ViewFormatNamed(*format)) return *f;
        throw TUsageError{"export: unknown format " + Shown(*format) + " (csv, tsv or json)"};
    }
    // No --output means standard output, which is CSV unless --format says otherwise.
    if (!output) return TViewFormat::Csv;
    if (std::optional<TViewFormat> f = ViewFormatOfName(*output)) return *f;
    throw TUsageError{"export: the format of " + Shown(*output) +
                      " is unknown: name it .csv, .tsv, .tab or .json, or give --format csv|tsv|json"};
}

// lookup does not use SplitArgs. Every argument except --tables and its value joins the value with
// single spaces, so "lookup 4111 --tables D 1111" gives the value "4111 1111" and the folder D.
int RunLookup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The words of the value may come as separate arguments ("4111 1111 1111 1111" unquoted); the one
    // option may stand anywhere among them.
    std::string value;
    std::optional<std::string> userDir;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--tables") {
            if (userDir) throw TUsageError{"lookup: option --tables given twice"};
            if (++i == args.size()) throw TUsageError{"lookup: option --tables needs a value"};
            userDir = args[i];
            continue;
        }
        value += (value.empty() ? "" : " ") + args[i];
    }
    if (value.empty()) throw TUsageError{"lookup: expected a value"};
    const std::string dir = userDir ? *userDir : DefaultUserTablesDir();
    // The scans derived from the value decide which records each opened table keeps.
    TTableFolder folder(dir, err, LookupScans(value));
    // Lookup gets a callback, so it opens only the tables it asks for, each at most once through
    // the folder's cache.
    const TLookupTables tables = [&folder](std::string_view f) { return folder.Get(f); };
    const TLookupResult result = Lookup(value, tables);
    // A table built from a directory belongs in the same folder, where it takes the sample's place.
    out << LookupReport(result, tables, dir);
    // The report is written either way; only the exit status depends on a finding.
    if (!result.Findings.empty()) return 0;
    err << "Nothing Found\n";
    return 1;
}

// Protects a table file with a new password. A table that is protected already is read with its
// current password, which only the terminal can give (the password options carry the new one).
void ProtectTable(const std::string& fileName, const std::string& password) {
    // OnPasswordRequest is session-wide state; TRestore puts the previous handler back on every
    // exit from this function, including the throws below.
    tally::TTallySession& session = tally::TTallySession::Instance();
    struct TRestore {
        tally::TTallySession& Session;
        std::function<bool(std::string&)> Old;
        ~TRestore() { Session.OnPasswordRequest = std::move(Old); }
    } restore{session, session.OnPasswordRequest};
    bool answered = false; // someone gave a current password, whether it fitted or not
    // Wraps the previous handler to record whether it ever supplied a password; with no previous
    // handler, every request fails.
    session.OnPasswordRequest = [&](std::string& p) {
        const bool ok = restore.Old && restore.Old(p);
        answered = answered || ok;
        return ok;
    };
    try {
        // The current password is passed empty and the new one as given.
        SetTablePassword(fileName, {}, password);
    } catch (const TToolError& e) {
        // Only an invalid-password failure that no handler answered is reworded. Any other error,
        // and a typed password that was wrong, propagates unchanged.
        if (answered ||
            std::string_view(e.what()).find(tally::msg::InvalidPassword) == std::string_view::npos)
            throw;
        throw TToolError(fileName + " is protected already: protect needs its current password, asked at "
                                    "the terminal (or unprotect the table first)");
    }
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in,
        bool askTerminal) {
    // Never empty here, because RunTallyTable rejects an empty argument list before calling Run.
    const std::string& cmd = args[0];
    // A protected table that no given password opens is asked for at the terminal, if there is one.
    std::unique_ptr<TTerminalPasswordPrompt> prompt;
    // The prompt lives until Run returns or throws; without a terminal none is made.
    if (askTerminal) prompt = std::make_unique<TTerminalPasswordPrompt>();
    // lookup parses its own arguments and takes no password options.
    if (cmd == "lookup") return RunLookup(args, out, err);
    if (cmd == "info") {
        TArgs a = SplitArgs(args, 1, kPasswordOptions);
        // With no password option, the table is read with the empty password.
        out << DescribeTable(a.Positional[0], PasswordFromOptions(PasswordOptions(a, cmd), in).value_or(""));
    } else if (cmd == "protect") {
        TArgs a = SplitArgs(args, 1, kPasswordOptions);
        std::optional<std::string> password = PasswordFromOptions(PasswordOptions(a, cmd), in);
        // No password option: the new one is asked twice at the terminal. No terminal is a usage
        // error; a mismatch is a tool error.
        if (!password) {
            std::string typed, again;
            if (!askTerminal || !AskAtTerminal("New password: ", typed))
                throw TUsageError{cmd + ": give the new password with --password-file or --password-stdin"};
            if (!AskAtTerminal("New password again: ", again) || again != typed)
                throw TToolError("The passwords do not match");
            password = PasswordText(typed);
        }
        // An empty new password is refused, whichever source it came from.
        if (password->empty()) throw TToolError(cmd + ": the new password is empty");
        ProtectTable(a.Positional[0], *password);
        // Status lines go to err so that out carries only data.
        err << a.Positional[0] << ": protected\n";
    } else if (cmd == "unprotect") {
        TArgs a = SplitArgs(args, 1, kPasswordOptions);
        SetTablePassword(a.Positional[0], PasswordFromOptions(PasswordOptions(a, cmd), in).value_or(""), {});
        err << a.Positional[0] << ": unprotected\n";
    } else if (cmd == "import") {
        TArgs a = SplitArgs(args, 2, {{"--comment"}});
        TImportOptions options;
        options.Comment = OptionOr(a, "--comment");
        // The returned count is the number of records written, reported on err.
        size_t n = ImportCsvFile(a.Positional[0], a.Positional[1], options);
        err << n << " records written to " << a.Positional[1] << '\n';
    } else if (cmd == "export") {
        // --find takes fields and values; --range takes fields, start and end; --descending and
        // --ignore-case are flags.
        TArgs a = SplitArgs(args, 1,
                            With({{"--filter"},
                                  {"--sort"},
                                  {"--descending", 0},
                                  {"--ignore-case", 0},
                                  {"--find", 2},
                                  {"--range", 3},
                                  {"--output"},
                                  {"--format"},
                                  {"--header"}},
                                 kPasswordOptions));
        TExportOptions options;
        options.Password = PasswordFromOptions(PasswordOptions(a, cmd), in).value_or("");
        options.Filter = OptionOr(a, "--filter");
        options.Sort = OptionOr(a, "--sort");
        options.Descending = a.Option("--descending") != nullptr;
        options.IgnoreCase = a.Option("--ignore-case") != nullptr;
        // --descending without --sort is refused rather than ignored.
        if (options.Descending && options.Sort.empty())
            throw TUsageError{cmd + ": --descending needs --sort"};
        // SplitArgs has already checked the value count from the option table, so indexing into
        // the values is in range.
        if (const auto* find = a.Values("--find")) {
            options.FindFields = (*find)[0];
            options.FindValues = (*find)[1];
            options.Find = true;
        }
        if (const auto* range = a.Values("--range")) {
            options.RangeFields = (*range)[0];
            options.RangeStart = (*range)[1];
            options.RangeEnd = (*range)[2];
        }
        const std::string* file = a.Option("--output");
        // Refuses an output that is the table being read or the password file, before anything is
        // opened.
        if (file) RefuseOwnInput(*file, {a.Positional[0], OptionOr(a, "--password-file")});
        // The format is settled before export starts, so an unknown name fails without creating
        // the output.
        options.Format = ExportFormat(a.Option("--format"), file);
        if (const std::string* header = a.Option("--header")) {
            if (*header != "typed" && *header != "titles")
                throw TUsageError{cmd + ": --header takes typed or titles, not " + Shown(*header)};
            options.NameTitles = *header == "titles";
        }
        if (file) {
            // With --output, export writes to the stream WriteFileAsItGoes hands it instead of
            // standard output.
            WriteFileAsItGoes(*file, [&](std::ostream& os) { ExportCsvTo(a.Positional[0], options, os); });
        } else
            ExportCsvTo(a.Positional[0], options, out);
    } else if (cmd == "import-fedach") {
        TArgs a = SplitArgs(args, 2, {{"--as"}, {"--comment"}});
        std::string as = OptionOr(a, "--as");
        // A missing --as reads as the empty string and fails this same check.
        if (as != "aba" && as != "routing") throw TUsageError{cmd + ": --as aba or --as routing is required"};
        // The output must not be the input directory file.
        RefuseOwnInput(a.Positional[1], {a.Positional[0]});
        ImportFedAch(ReadTextFile(a.Positional[0]), as == "aba" ? TAchLayout::Aba : TAchLayout::Routing,
                     a.Positional[1], OptionOr(a, "--comment"), err, a.Positional[0]);
    } else if (cmd == "import-fedwire") {
        TArgs a = SplitArgs(args, 2, {{"--comment"}});
        RefuseOwnInput(a.Positional[1], {a.Positional[0]});
        ImportFedwire(ReadTextFile(a.Positional[0]), a.Positional[1], OptionOr(a, "--comment"), err,
                      a.Positional[0]);
    } else {
        // An unknown command is a usage error, so the whole usage is printed after it.
        throw TUsageError{"unknown command " + cmd};
    }
    return 0;
}

} // namespace

namespace {

// Each command's usage, as the whole usage lists it and as its own help shows it.
struct TCommandHelp {
    // Matched exactly by FindCommand against the first argument or the word after help.
    const char* Name;
    const char* Text;
    bool Passwords; // reads a table that may be protected
    bool Types;     // reads or writes the typed CSV header
};

// Order here is the order of the whole usage. Passwords and Types choose which notes follow a
// single command's help.
const TCommandHelp kCommands[] = {
    {"info", R"(  tally-table info FILE [--password-file F | --password-stdin]
      Describe a table file: marker, whether it is protected, record and field counts, comment,
      fields.
)",
     true, false},
    {"protect", R"(  tally-table protect FILE [--password-file F | --password-stdin]
      Write the table file again, protected by a password (the new one).
)",
     true, false},
    {"unprotect", R"(  tally-table unprotect FILE [--password-file F | --password-stdin]
      Write a protected table file again without its password (the current one).
)",
     true, false},
    {"import", R"(  tally-table import CSV OUT [--comment TEXT]
      Build the table file OUT from a CSV file whose header names each field "Name:Type" (as export
      writes it by default).
)",
     false, true},
    {"export",
     R"(  tally-table export FILE [--password-file F | --password-stdin] [--filter EXPR] [--sort FIELD[;FIELD...] [--descending]] [--ignore-case]
                          [--range FIELDS START END] [--find FIELDS VALUES] [--output OUT] [--format csv|tsv|json]
                          [--header typed|titles]
      Write a table file's records to standard output (or, with --output, to a new file that
      replaces OUT only once it is complete), rows in view order:
        --filter EXPR   only the records that pass a filter expression,
                        e.g. 'State = "NY" and City like "NEW*"'
        --sort FIELDS   sorted by the named fields; --descending the other way round
        --ignore-case   text comparison of --sort and of the filter's comparisons ignores case
        --range FIELDS START END
                        only the records whose FIELDS lie from START to END (both included)
        --find FIELDS VALUES
                        only the records an exact find reaches, in view order; several
                        values are separated by TAB characters
        --format F      csv (the default), tsv (tab-separated) or json (an array of objects, one
                        per record, every value a string). Without --format, OUT's extension
                        chooses: .csv, .tsv or .tab, .json; a name without one is CSV, and any
                        other extension is refused.
        --header H      typed (the default): each title "Name:Type", which import reads back;
                        titles: the field names alone (JSON's keys likewise)
)",
     true, true},
    {"import-fedach", R"(  tally-table import-fedach FEDACHDIR.TXT OUT --as aba|routing [--comment TEXT]
      Build the ABA or the routing table from the FedACH participant directory (155-character
      records; a byte-order mark and blanks cut from the ends of records are taken).
)",
     false, false},
    {"import-fedwire", R"(  tally-table import-fedwire FPDDIR.TXT OUT [--comment TEXT]
      Build the routing table from the Fedwire participant directory (101-character records).
)",
     false, false},
    {"lookup", R"(  tally-table lookup VALUE [--tables DIR]
      Say what a pasted value is and where the reference tables hold it,
      in every reading that fits, most likely first: an ABA or routing number (check digit), a card
      number of 12 to 19 digits (Luhn check) or a card prefix of 4 to 11 digits (the longest BIN
      of mc.dat, visa.dat and amex.dat that covers it, with network and issuer), a ZIP or ZIP+4
      code, a Social Security number or a 3-digit SSN area (the state; the rest of the number is
      never repeated), a dial area code, a phone number (area code, busy number), a US state code
      or name, or a UK region. Spaces, dashes and dots between digits are ignored. Prints per
      reading what the value is, then one line per record: the table's file name, a colon and the
      record as export writes it. Exit status 1 when no table holds the value.
      Each table is taken from the user's tables folder when that holds it: DIR, or without
      --tables $XDG_DATA_HOME/Vorn Software/Tellary/tables (XDG_DATA_HOME unset: ~/.local/share),
      the folder where the program keeps the tables it imports. Otherwise the bundled table is
      used, looked for in the current directory, then beside tally-table, then in the installed
      tables folder (@TABLES@).
)",
     false, false},
};

constexpr const char* kPasswordNote = R"(
Passwords: a password is never taken from the command line, where every user of the machine can see
it. It is the first line of a file (--password-file FILE) or of standard input (--password-stdin);
without either, a protected table's password is asked at the terminal without echo.
)";

// Appended to the whole usage and to the help of commands whose Types is set.
constexpr const char* kTypesNote = R"(
CSV (RFC 4180, UTF-8): the header names each field "Name:Type". Types:
  0-9, A-Z  short string of length 0-35 (A = 10 ... Z = 35)
  s<n>      string of length n, 36 or more ("s" alone = 100)
  l i e     small (16-bit), 32-bit and large (64-bit) integer
  a         auto-increment (32-bit)
  b         boolean: true/false (import also takes yes/no and 1/0)
  f c       float and currency, "." as decimal point
  d v t     date YYYY-MM-DD, time HH:MM:SS[.mmm], date-time YYYY-MM-DDTHH:MM:SS[.mmm]
  m r       memo and formatted memo (text)
  o g       BLOB and graphic (binary, written as base64)
Text is stored as Windows-1252; a character without a Windows-1252 form is an error.
An empty cell is the zero or empty value.
)";

// Only the first "@TABLES@" is replaced; 8 is the length of that marker.
std::string WithTablesFolder(const char* text) {
    std::string s = text;
    const size_t at = s.find("@TABLES@");
    if (at != std::string::npos) s.replace(at, 8, InstalledTablesDir());
    return s;
}

// Null for an unknown name, which callers use as the test for a known command.
const TCommandHelp* FindCommand(std::string_view name) {
    for (const TCommandHelp& c : kCommands)
        if (name == c.Name) return &c;
    return nullptr;
}

// Only the long and short help words; the bare word "help" is checked separately.
bool IsHelpWord(const std::string& s) {
    return s == "--help" || s == "-h";
}

} // namespace

// Every command's text in table order, then the lines for help itself and both notes.
std::string UsageText() {
    std::string text = "Usage:\n";
    for (const TCommandHelp& c : kCommands)
        text += WithTablesFolder(c.Text);
    text += "  tally-table help [COMMAND]   (or tally-table COMMAND --help)\n";
    text += "      This text, or one command's.\n";
    text += kPasswordNote;
    text += kTypesNote;
    return text;
}

// Empty for an unknown command; each note is added only when the command's flags ask for it.
std::string CommandHelpText(std::string_view command) {
    const TCommandHelp* c = FindCommand(command);
    if (!c) return {};
    std::string text = std::string("Usage:\n") + WithTablesFolder(c->Text);
    if (c->Passwords) text += kPasswordNote;
    if (c->Types) text += kTypesNote;
    return text;
}

int RunTallyTable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The short form reads standard input and allows prompts at the terminal.
    return RunTallyTable(args, out, err, std::cin, true);
}

int RunTallyTable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::istream& in, bool askTerminal) {
    // The passwords a command used do not outlive it (in-process runs share the session).
    struct TForgetPasswords {
        // Runs on every return and throw of this function, the help paths included.
        ~TForgetPasswords() { tally::TTallySession::Instance().ClearPasswords(); }
    } forget;
    // A lone help word prints the whole usage and exits 0.
    if (args.size() == 1 && (IsHelpWord(args[0]) || args[0] == "help")) {
        out << UsageText();
        return 0;
    }
    // "help COMMAND", "--help COMMAND" and "COMMAND --help" (anywhere among its arguments) show that
    // command's help.
    std::string helpFor;
    // "help X" and "--help X" need exactly two arguments. "COMMAND ... --help" needs a known first
    // word; an unknown one falls through to Run and its usage error.
    if (args.size() == 2 && (args[0] == "help" || IsHelpWord(args[0])))
        helpFor = args[1];
    else if (!args.empty() && FindCommand(args[0]) && std::any_of(args.begin() + 1, args.end(), IsHelpWord))
        helpFor = args[0];
    if (!helpFor.empty()) {
        // An unknown name after help exits 2 and prints the whole usage.
        if (!FindCommand(helpFor)) {
            err << "tally-table: unknown command " << Shown(helpFor) << "\n\n" << UsageText();
            return 2;
        }
        out << CommandHelpText(helpFor);
        return 0;
    }
    try {
        // Makes args[0] safe to read inside Run.
        if (args.empty()) throw TUsageError{"no command given"};
        return Run(args, out, err, in, askTerminal);
    } catch (const TUsageError& e) {
        // A known command's own usage says what it takes; otherwise every command's.
        err << "tally-table: " << e.Text << "\n\n"
            << (!args.empty() && FindCommand(args[0]) ? CommandHelpText(args[0]) : UsageText());
        // Exit codes: 0 on success (lookup gives 1 when nothing is found), 2 for usage errors and
        // 1 for any other exception.
        return 2;
    } catch (const std::exception& e) {
        // Engine errors carry their own text ("Error opening table: ..."); tool errors are one line too.
        err << e.what() << '\n';
        // Only std::exception is caught here; anything else leaves the function.
        return 1;
    }
}

} // namespace tallytable
