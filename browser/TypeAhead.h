// Type-ahead in a page's grid: typing jumps to the first row whose sorted column (or, unsorted, whose
// first column) begins with what was typed, as list views do.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace tellary {

class TTablePage;

class TTypeAhead : public QObject {
    Q_OBJECT
  public:
    // Watches the page's grid; owned by it.
    explicit TTypeAhead(TTablePage& page);

    // The typed text so far (it starts over after a pause longer than the desktop's key interval).
    QString Typed() const { return typed_; }
    // The column searched: the one showing the table's first sort field, else the first.
    int SearchColumn() const;
    // Makes the first row whose search-column text begins with `text` (ignoring case) current; false
    // when no row does.
    bool Jump(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TTablePage& page_;
    QString typed_;
    QElapsedTimer sinceLast_;
};

} // namespace tellary
