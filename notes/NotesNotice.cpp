// The Notes page's notice line(s) and their dismiss button.
#include "notes/NotesNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace tellary::notes {

// Starts hidden with no lines. Add shows it and Dismiss hides it again, so it is on screen only
// while it holds at least one line.
TNotesNotice::TNotesNotice(QWidget* parent) : QFrame(parent), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("NotesNotice"));
    setFrameShape(QFrame::StyledPanel);
    label_->setWordWrap(true);
    // Plain text, so a path or reason that holds markup characters is shown as written and not
    // read as rich text.
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setAccessibleName(QStringLiteral("Notes notice"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("Dismiss"));
    close->setToolTip(QStringLiteral("Hide this notice"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &TNotesNotice::Dismiss);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->addWidget(label_, 1);
    layout->addWidget(close, 0, Qt::AlignTop);
    hide();
}

void TNotesNotice::Add(const QString& line) {
    // Lines keep the order they were first added in, and the label is rebuilt from all of them
    // each time.
    if (!lines_.contains(line)) lines_ << line;
    label_->setText(lines_.join(QLatin1Char('\n')));
    show();
}

QString TNotesNotice::Text() const {
    return lines_.join(QLatin1Char('\n'));
}

void TNotesNotice::Dismiss() {
    // The lines are cleared as well as hidden, so the next Add starts a fresh notice and does not
    // bring back the dismissed ones.
    lines_.clear();
    label_->clear();
    hide();
}

} // namespace tellary::notes
