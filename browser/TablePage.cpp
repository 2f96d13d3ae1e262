// A table page: its table and grid, the grid's look and selection mode, and the two following each other.
#include "browser/TablePage.h"

#include "browser/GridKeys.h"
#include "browser/GridModel.h"
#include "browser/RollUpPanel.h"
#include "browser/SelectionOrder.h"
#include "browser/TextFit.h"
#include "browser/TitleSort.h"
#include "browser/TypeAhead.h"
#include "ui/GuardedConnect.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>

namespace tellary {
namespace {

struct TFlagGuard {
    explicit TFlagGuard(bool& f) : flag(f), old(f) { flag = true; }
    ~TFlagGuard() { flag = old; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;
    bool& flag;
    bool old;
};

// The application's style, but a title wider than its column ends in "..." instead of being cut off at
// both edges (the style draws centred titles unclipped at the column's fixed width).
class TTitleStyle : public QProxyStyle {
  public:
    TTitleStyle() : QProxyStyle(AppStyleName()) {}

    // The application's style by name; a skin's own style is named by the style it builds on.
    static QString AppStyleName() {
        const QStyle* s = QApplication::style();
        if (const auto* proxy = qobject_cast<const QProxyStyle*>(s)) s = proxy->baseStyle();
        return s->name();
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element == CE_HeaderLabel && header) {
            QStyleOptionHeader fitted(*header);
            fitted.text = header->fontMetrics.elidedText(header->text, Qt::ElideRight, header->rect.width());
            QProxyStyle::drawControl(element, &fitted, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

TTablePage::TTablePage(const TTableEntry& entry, QWidget* parent)
    : QWidget(parent), entry_(entry), table_("TallyTable" + std::to_string(entry.Table)), source_(&table_) {
    table_.SetTableName(std::string(entry.FileName));
    table_.SetLoadMode(tally::lmFile);
    table_.SetReadOnly(true);

    model_ = new TTallyGridModel(entry.Columns, this);
    model_->SetDataset(&table_);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("TeDBGrid%1").arg(entry.Table));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(entry.RowSelect ? QAbstractItemView::SelectRows
                                                : QAbstractItemView::SelectItems);
    grid_->setSelectionMode(entry.MultiSelect ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
    grid_->setShowGrid(true);
    grid_->setWordWrap(false);
    grid_->setSortingEnabled(false); // the order is the table's own (title clicks sort the table)
    grid_->setCornerButtonEnabled(false);

    // Every row has the same height, so a view of a million records costs what one of a hundred does.
    QHeaderView* rows = grid_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    rows->setMinimumSectionSize(1);
    rows->hide();
    // Scrolling by pixels lets a found record sit exactly in the middle, whatever the row height.
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* titles = grid_->horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setSectionsMovable(false);
    titles->setHighlightSections(false);
    titles->setSectionsClickable(entry.Sortable);
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setTextElideMode(Qt::ElideRight);
    auto* titleStyle = new TTitleStyle;
    titleStyle->setParent(titles); // the header keeps only a guarded pointer to its style
    titles->setStyle(titleStyle);
    titles->setStretchLastSection(false);
    titles->setMinimumSectionSize(8);
    for (int i = 0; i < static_cast<int>(entry.Columns.size()); ++i)
        titles->resizeSection(i, DefaultColumnWidth(i));
    // A title click sorts (or does nothing); it never selects the column's cells.
    QObject::disconnect(titles, SIGNAL(sectionPressed(int)), grid_, SLOT(selectColumn(int)));
    QObject::disconnect(titles, SIGNAL(sectionEntered(int)), grid_, SLOT(_q_selectColumn(int)));

    KeepSelectionVisible();
    // A screen reader names the grid after its table, as the page's tab does.
    grid_->setAccessibleName(
        QString::fromLatin1(entry.Caption.data(), static_cast<qsizetype>(entry.Caption.size())));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(grid_, 1);
    if (entry.HasSearchPanel()) {
        panel_ = BuildSearchPanel(entry, this);
        layout->addWidget(panel_->Panel, 0);
    }
    setFocusProxy(grid_);
    AttachGridKeys(grid_);
    AttachTitleSort(*this);
    new TTypeAhead(*this); // owned by the grid
    if (entry.MultiSelect) selectionOrder_ = new TSelectionOrder(grid_->selectionModel(), this);

    source_.OnDataEvent = [this](const tally::TDataChange& c) { DataEvent(c); };
    GuardedConnect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   &TTablePage::CurrentRowChanged);
}

void TTablePage::KeepSelectionVisible() {
    // The selection stays visible when the grid loses the focus, in the colours of the skin in use.
    QPalette pal = grid_->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, palette().color(QPalette::Active, role));
    grid_->setPalette(pal);
}

void TTablePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new skin reaches the page: its selection colours replace the ones taken before.
    if (event->type() == QEvent::PaletteChange) KeepSelectionVisible();
}

TTablePage::~TTablePage() {
    // The grid outlives this object's members (Qt deletes children later): detach it from the table first.
    source_.OnDataEvent = nullptr;
    source_.OnDataChange = nullptr;
    model_->SetDataset(nullptr);
}

int TTablePage::DefaultColumnWidth(int column) const {
    // A title longer than its designed column (the UK page's long titles) widens the column to fit.
    return std::max(ScaledWidth(entry_.Columns[static_cast<size_t>(column)].Width, grid_->font()),
                    grid_->horizontalHeader()->sectionSizeHint(column));
}

std::vector<int> TTablePage::SelectedRows() const {
    return selectionOrder_ ? selectionOrder_->Rows() : std::vector<int>{};
}

void TTablePage::SetNotice(const QString& text, QAction* action) {
    if (!notice_) {
        if (text.isEmpty()) return;
        // The colours of a tooltip: set off from the grid in every skin, and readable in each.
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("Notice"));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setBackgroundRole(QPalette::ToolTipBase);
        frame->setForegroundRole(QPalette::ToolTipText);
        frame->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(8, 4, 4, 4);
        noticeLabel_ = new QLabel(frame);
        noticeLabel_->setWordWrap(true);
        noticeLabel_->setForegroundRole(QPalette::ToolTipText);
        noticeButton_ = new QPushButton(frame);
        noticeButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(noticeLabel_, 1);
        row->addWidget(noticeButton_, 0, Qt::AlignVCenter);
        notice_ = frame;
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, notice_);
    }
    noticeLabel_->setText(text);
    QObject::disconnect(noticeClick_);
    noticeButton_->setVisible(action != nullptr);
    if (action) {
        noticeButton_->setText(action->text());
        noticeClick_ = connect(noticeButton_, &QPushButton::clicked, action, &QAction::trigger);
    }
    notice_->setVisible(!text.isEmpty());
}

void TTablePage::DataEvent(const tally::TDataChange& change) {
    switch (change.Event) {
    case tally::TDataEvent::Opened:
    case tally::TDataEvent::ViewChanged:
    case tally::TDataEvent::Closed: {
        TFlagGuard guard(syncing_);
        model_->Reset();
        if (change.Event != tally::TDataEvent::Closed) ShowCurrentRecord(change.Centre);
        break;
    }
    case tally::TDataEvent::Scrolled:
        if (!syncing_) ShowCurrentRecord(change.Centre);
        break;
    }
}

void TTablePage::ShowCurrentRecord(bool centre) {
    if (!table_.Active() || table_.RecordCount() == 0) return;
    const int pos = std::clamp(table_.ViewPosition(), 0, table_.RecordCount() - 1);
    const QModelIndex current = grid_->currentIndex();
    const QModelIndex target = model_->index(pos, current.isValid() ? current.column() : 0);
    TFlagGuard guard(syncing_);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::NoUpdate;
    if (selectionFollowsRecord_) {
        flags = QItemSelectionModel::ClearAndSelect;
        if (entry_.RowSelect) flags |= QItemSelectionModel::Rows;
    }
    grid_->selectionModel()->setCurrentIndex(target, flags);
    grid_->scrollTo(target, centre ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

void TTablePage::CurrentRowChanged(const QModelIndex& current) {
    if (syncing_ || !current.isValid()) return;
    TFlagGuard guard(syncing_);
    if (table_.Active() && table_.RecNo() != current.row() + 1) table_.SetRecNo(current.row() + 1);
}

} // namespace tellary
