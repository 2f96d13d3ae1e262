// The toolbar's lookup box (Ctrl+L): says what a pasted value is and shows the first record that holds it.
#pragma once
#include "exchange/Lookup.h"

#include <QObject>

class QLineEdit;

namespace tellary {

class TMainForm;
class TTablePage;

class TLookupBox : public QObject {
    Q_OBJECT
  public:
    // Puts the box at the right end of the form's toolbar and binds Ctrl+L to it.
    explicit TLookupBox(TMainForm& form);

    QLineEdit* Edit() const { return edit_; }
    // Looks the box's text up over the open tables. The first finding's page becomes current with the
    // record current and centred, and a one-line summary goes to the message panel; without a finding
    // the message panel shows "Nothing Found" for a while.
    void LookupClick();
    const exchange::TLookupResult& LastResult() const { return last_; }

  private:
    TTablePage* PageOfFile(std::string_view fileName) const;
    void ShowFinding(const exchange::TLookupFinding& finding);

    TMainForm& form_;
    QLineEdit* edit_;
    exchange::TLookupResult last_;
};

} // namespace tellary
