// The toolbar's lookup box (Ctrl+L): says what a pasted value is, in every reading that fits, and lists
// the records that hold it in a popup, each a click away.
#pragma once
#include "exchange/Lookup.h"

#include <QObject>

class QFrame;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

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
    // record current and centred, the first reading goes to the message panel, and the whole answer
    // shows in a popup list under the box. Without a finding the message panel shows "Nothing Found".
    void LookupClick();
    const exchange::TLookupResult& LastResult() const { return last_; }

    // The popup with the whole answer: one line per reading, then one line per record that it found.
    QFrame* AnswerPopup() const { return popup_; }
    QListWidget* AnswerList() const { return list_; }

  private:
    exchange::TLookupTables Tables() const;
    TTablePage* PageOfFile(std::string_view fileName) const;
    void ShowFinding(const exchange::TLookupFinding& finding);
    void FillAnswer();
    void ShowAnswer();
    void AnswerActivated(QListWidgetItem* item);

    TMainForm& form_;
    QLineEdit* edit_;
    QFrame* popup_;
    QListWidget* list_;
    exchange::TLookupResult last_;
};

} // namespace tellary
