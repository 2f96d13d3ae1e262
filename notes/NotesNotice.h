// The Notes page's notice: what happened to the notes file (a copy kept, notes saved elsewhere) in
// lines that wrap, so a long path and its reason are read whole, until the user dismisses it.
#pragma once
#include <QFrame>
#include <QStringList>

class QLabel;

namespace tellary::notes {

class TNotesNotice : public QFrame {
    Q_OBJECT
  public:
    explicit TNotesNotice(QWidget* parent = nullptr);
    // Adds a line (a line already there is not repeated) and shows the notice.
    void Add(const QString& line);
    QString Text() const;
    void Dismiss();

  private:
    QLabel* label_;
    QStringList lines_;
};

} // namespace tellary::notes
