// "Copy selected" and "Copy whole record": the current page's data as plain text on the clipboard.
#pragma once
#include <QString>

namespace tellary {

class TTablePage;

// The text "Copy whole record" puts on the clipboard for the page's current record. Raises a list-index
// error when the table has fewer fields than the page's layout reads.
QString WholeRecordText(TTablePage& page);
// The value "Copy selected" takes from the current record on a page without multi-row selection: the
// grid's selected field.
QString SelectedFieldText(TTablePage& page);

// The commands on a table page. Copy selected clears the clipboard first and, on multi-row pages, makes
// each selected row current in turn (the last one stays current). Copy whole record leaves the
// clipboard as it was when it raises.
void CopySelected(TTablePage& page);
void CopyWholeRecord(TTablePage& page);

} // namespace tellary
