// Every fixed message text of the table engine lives here, so the texts users see stay in one place.
#pragma once

namespace tally::msg {

inline constexpr const char* EngineVersion = "5.9";
inline constexpr const char* VersionPrefix = "TallyDB Engine v";

// Image reader
inline constexpr const char* BufferCorruption = "Buffer structure corruption!";
inline constexpr const char* InvalidPassword = "Invalid password. Table cannot be open";
inline constexpr const char* DescriptionError = "Error in buffer structure (field description section)";
// Printf-style arguments in this order: the field name (%s), then the wrong length and the record
// number (both %d, so int arguments; wider counts need a cast). The string and BLOB texts on the
// next two lines take the same three arguments in the same order.
inline constexpr const char* FieldWrongLength = "Field '%s' has wrong length %d in record %d";
inline constexpr const char* StringWrongLength = "String field '%s' has wrong length %d in record %d";
inline constexpr const char* BlobWrongLength = "BLOB field '%s' has wrong length %d in record %d";
inline constexpr const char* UnexpectedEnd = "Unexpected end of buffer";
// The count of records actually read comes first and the declared count second; passing them the
// other way round swaps the two numbers the user sees.
inline constexpr const char* RecordCountMismatch =
    "Number of records read (%d) does not match declared record count (%d)";
// Image writer
// The record-by-record writer (imports) writes plain images only; protected ones go through SaveToFile.
inline constexpr const char* ProtectedSaveUnsupported =
    "Password-protected table images cannot be written record by record";
// Takes the file name, then a reason text, both as %s; the backup message below has the same
// two-argument shape.
inline constexpr const char* CannotWriteFile = "Cannot write file %s: %s";
inline constexpr const char* FileReadOnly = "%s is read-only";
inline constexpr const char* NotAFileName = "%s names a directory, not a file";
inline constexpr const char* NotARegularTarget = "%s is not a regular file; not replaced";
inline constexpr const char* ForeignLink = "%s is a link another user made in a shared folder; not followed";
inline constexpr const char* TooManyLinks = "%s: too many levels of symbolic links";
inline constexpr const char* CannotBackupFile = "Cannot make backup copy %s: %s";
inline constexpr const char* DescriptionTooLong = "Field description is too long for a table image";
// The reason goes in through its single %s, unlike FieldNotWritable below, which takes only the
// field name and keeps its reason fixed in the text.
inline constexpr const char* FieldsNotWritable =
    "The field descriptions cannot be written as a table image: %s";
inline constexpr const char* FieldNotWritable =
    "Field '%s' cannot be written as a table image: it would read back differently";

// Editing
inline constexpr const char* RecordNotFound = "Record is not found";
inline constexpr const char* RecordDeleted = "Record has been deleted";
inline constexpr const char* KeyViolation = "Key violation";
// These three end in ": " and have no specifier: the cause is appended after them rather than
// formatted into them.
inline constexpr const char* ErrorSavingRecord = "Error saving record: ";
inline constexpr const char* ErrorSavingNewRecord = "Error saving new record: ";
inline constexpr const char* ErrorDeletingRecord = "Error deleting record: ";
inline constexpr const char* EmptyDataset = "Cannot perform this operation on an empty dataset";
// Worded almost like NotEditing further down, but it is a separate constant, so editing one leaves
// the other message unchanged.
inline constexpr const char* NotBrowsing = "Dataset not in edit or insert mode";
inline constexpr const char* CircularLink = "Circular data link";
inline constexpr const char* MasterNotTally =
    "Use only TTallyDataset descendants for master-detail relationship";
// Passwords
inline constexpr const char* PasswordInvalidTryAgain = "Password is invalid. Try again";
inline constexpr const char* LoginCaption = "Login password";
inline constexpr const char* LoginPrompt = "Enter password:";

// Dataset
inline constexpr const char* ErrorOpeningFile = "Error opening file %s";
// Ends in ": " for an appended cause, while ErrorOpeningFile above takes the file name as its %s.
inline constexpr const char* ErrorOpeningTable = "Error opening table: ";
inline constexpr const char* NoFieldDescriptions = "Error creating table (no field descriptions)";
inline constexpr const char* CloneNotActive = "Cloned table is not active!";
inline constexpr const char* StreamNotAssigned = "Loading stream is not assigned";
inline constexpr const char* CalcOrBlobKey = "There are calc or BLOB fields in list of key fields";
inline constexpr const char* ClosedDataset = "Cannot do this operation on closed dataset";
inline constexpr const char* NoRecords = "Number of records is equal to 0";
inline constexpr const char* ClonesOpen = "Cloned tables are not closed before source dataset is closed!";
inline constexpr const char* FieldNotFound = "Field '%s' not found";
// Close in wording to ClosedDataset above; each is its own constant and changes alone.
inline constexpr const char* DatasetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* ReadOnlyDataset = "Cannot modify a read-only dataset";
inline constexpr const char* ReadOnlyDelete = "Read-only record cannot be deleted";
inline constexpr const char* ReadOnlyEdit = "Read-only record cannot be changed";
inline constexpr const char* ReadOnlyInsert = "You have read only access, you can not add records!";
inline constexpr const char* NotEditing = "Table is not in edit or insert mode";
inline constexpr const char* FieldReadOnly = "Field '%s' is read only!";
inline constexpr const char* CannotEditCalc = "Cannot edit CalcFields";
inline constexpr const char* FieldNotBlob = "Field '%s' is not a BLOB field";
// The %s sits inside escaped double quotes, and the text ends with ". ", so further text can
// follow it directly.
inline constexpr const char* CannotOpenFile = "Cannot open file \"%s\". ";

// Filter language
inline constexpr const char* UnmatchedQuote = "Unmatched quote";
inline constexpr const char* InvalidSymbol = "Invalid symbol in parameter/identificator/reserved word";
// The single %s here, and in the next two texts, is the name or symbol that failed.
inline constexpr const char* InvalidIdentifier = "Parameter %s is not valid identifier";
inline constexpr const char* UnsupportedFunction = "Unsupported function %s in query";
inline constexpr const char* AggregateSymbol = "Symbol %s is not supported in aggregate function argument";
inline constexpr const char* UnmatchedParentheses = "Unmatched parentheses";
inline constexpr const char* ComparisonError = "Error in comparison expression";
inline constexpr const char* FilterFieldNotFound = "Field %s is not found";
inline constexpr const char* TypesNotEqual = "Types of compared fields are not equal";
// The mask text goes in as %s, then the position as an int for %d.
inline constexpr const char* InvalidMask = "'%s' is an invalid mask at (%d)";
inline constexpr const char* InvalidFloat = "'%s' is not a valid floating point value";
// Two %d values printed with a dot between them, not one number: both must be int arguments, given
// in the order they are to appear.
inline constexpr const char* InvalidTimestamp = "'%d.%d' is not a valid timestamp";

} // namespace tally::msg
