// The about dialog: the program's version, each table's record count (at start, and again when an import
// replaces a table), the donation panel, the data notice and the link to the maker's site.
#pragma once
#include "browser/Catalogue.h"

#include "ui/ActionButton.h"
#include <QDialog>

#include <QLabel>
#include <QPointer>
#include <QUrl>

#include <array>
#include <functional>

class QPushButton;

namespace tellary {

// A navy label that opens an address on click: underlined while the mouse is over it.
class TLinkLabel : public TLinkText {
    Q_OBJECT
  public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

  signals:
    void Clicked();

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void ShowInNavy();
};

class TAbout : public QDialog {
    Q_OBJECT
  public:
    struct TOptions {
        // Disabled while the dialog is shown.
        QWidget* MainWindow = nullptr;
        // Where the full list of data sources is; empty: found beside the program or where it is installed.
        QUrl SourcesUrl{};
        // Opens an address in the default browser. Empty: the desktop's handler.
        std::function<void(const QUrl&)> OpenUrl{};
    };

    // The rows of the record counts, top to bottom.
    struct TCountRow {
        const char* Caption;
        int Tag; // the RecordTotals entry shown
        bool Hint;
    };
    static constexpr int kCountRows = 11;
    static const std::array<TCountRow, kCountRows>& CountRows();

    explicit TAbout(const std::array<int, kPageCount>& recordTotals);
    TAbout(const std::array<int, kPageCount>& recordTotals, TOptions options);

    // Shows the record counts of `recordTotals` (by page tag); the UK row keeps its fixed text.
    void ShowCounts(const std::array<int, kPageCount>& recordTotals);
    // Disables the main window and shows the dialog without waiting for it.
    void Open();
    // Puts the donation account number on the clipboard.
    void CopyAccountClick();
    // Opens the maker's site.
    void LinkClick();

    QLabel* VersionLabel() const { return version_; }
    QLabel* DonationwareLabel() const { return donationware_; }
    QLabel* CaptionLabel(int row) const { return captions_[static_cast<size_t>(row)]; }
    QLabel* CountLabel(int row) const { return counts_[static_cast<size_t>(row)]; }
    QPushButton* CopyAccountButton() const { return copyAccount_; }
    // The default button.
    QPushButton* CloseButton() const { return close_; }
    QLabel* NoticeLabel() const { return notice_; }
    TLinkLabel* LinkLabel() const { return link_; }

  private:
    QPointer<QWidget> mainWindow_;
    std::function<void(const QUrl&)> openUrl_;
    QUrl sourcesUrl_;
    QLabel* version_ = nullptr;
    QLabel* donationware_ = nullptr;
    std::array<QLabel*, kCountRows> captions_{};
    std::array<QLabel*, kCountRows> counts_{};
    QPushButton* copyAccount_ = nullptr;
    QPushButton* close_ = nullptr;
    TLinkText* notice_ = nullptr;
    TLinkLabel* link_ = nullptr;
};

} // namespace tellary
