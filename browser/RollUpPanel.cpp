// The roll-up panel: caption bar, roll-up button and the content it hides.
#include "browser/RollUpPanel.h"

#include "ui/ActionButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tellary {

TRollUpPanel::TRollUpPanel(const QString& caption, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    header_ = new QWidget(this);
    header_->setAutoFillBackground(true);
    header_->setBackgroundRole(QPalette::Mid);
    caption_ = new QLabel(caption, header_);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    button_ = new TActionButton(header_); // a Tab stop: the keyboard rolls the panel too
    button_->setAutoRaise(true);
    auto* headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(6, 1, 2, 1);
    headerLayout->addWidget(caption_);
    headerLayout->addStretch(1);
    headerLayout->addWidget(button_);

    content_ = new QWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(content_);

    connect(button_, &QToolButton::clicked, this, [this] { SetRolledUp(!rolledUp_); });
    UpdateButton();
}

QString TRollUpPanel::Caption() const {
    return caption_->text();
}

void TRollUpPanel::SetRolledUp(bool up) {
    if (up == rolledUp_) return;
    rolledUp_ = up;
    content_->setVisible(!up);
    UpdateButton();
    emit RolledUpChanged(up);
}

void TRollUpPanel::UpdateButton() {
    // The arrow points where the panel goes on a click.
    button_->setArrowType(rolledUp_ ? Qt::UpArrow : Qt::DownArrow);
    button_->setToolTip(rolledUp_ ? tr("Roll down") : tr("Roll up"));
    // A screen reader names the button by what it does, and by the panel it rolls.
    button_->setAccessibleName(button_->toolTip() + QStringLiteral(" ") + caption_->text());
}

} // namespace tellary
