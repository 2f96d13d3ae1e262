// Type-ahead in a page's grid: the typed text, the column it searches and the jump to the first match.
#include "browser/TypeAhead.h"

#include "browser/GridModel.h"
#include "browser/TablePage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

namespace tellary {

TTypeAhead::TTypeAhead(TTablePage& page) : QObject(page.Grid()), page_(page) {
    page.Grid()->installEventFilter(this);
}

int TTypeAhead::SearchColumn() const {
    const std::string& sort = page_.Table().IndexFieldNames();
    const QString first = QString::fromLatin1(sort.substr(0, sort.find(';')));
    const TTallyGridModel* model = page_.Model();
    for (int c = 0; c < model->columnCount() && !first.isEmpty(); ++c) {
        const std::string_view field = model->Column(c).FieldName;
        if (QString::fromLatin1(field.data(), static_cast<qsizetype>(field.size()))
                .compare(first, Qt::CaseInsensitive) == 0)
            return c;
    }
    return 0;
}

bool TTypeAhead::Jump(const QString& text) {
    const TTallyGridModel* model = page_.Model();
    const int column = SearchColumn();
    // A linear pass: the view of the largest table is read in milliseconds, and a view sorted on
    // another column than the one shown first has no order to search by halves.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        if (!model->data(index).toString().trimmed().startsWith(text, Qt::CaseInsensitive)) continue;
        QTableView* grid = page_.Grid();
        // The current column stays where the user had it; the row is the one found.
        const int shown = grid->currentIndex().isValid() ? grid->currentIndex().column() : column;
        grid->setCurrentIndex(model->index(row, shown));
        grid->scrollTo(model->index(row, shown), QAbstractItemView::PositionAtCenter);
        return true;
    }
    return false;
}

bool TTypeAhead::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Plain characters only: shortcuts, navigation and control keys keep their meaning.
    if (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier) || text.isEmpty() ||
        !text.at(0).isPrint() || (typed_.isEmpty() && text.at(0).isSpace()))
        return QObject::eventFilter(watched, event);
    if (!sinceLast_.isValid() || sinceLast_.elapsed() > QApplication::keyboardInputInterval()) typed_.clear();
    sinceLast_.start();
    typed_ += text;
    // A character that matches nothing more starts a search of its own, as list views do.
    if (!Jump(typed_) && typed_.size() > text.size()) {
        typed_ = text;
        Jump(typed_);
    }
    return true;
}

} // namespace tellary
