// "Import directory..." on the ABA and Routing pages: builds the page's table from a Federal Reserve
// directory file the user downloaded, writes it into the user's own tables folder and shows it at once;
// and the line above those grids while they hold the bundled sample rows.
#pragma once
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QAction;

namespace tellary {

class TMainForm;

class TDirectoryImport : public QObject {
    Q_OBJECT
  public:
    // Adds the item to the ABA and Routing grids' context menus.
    explicit TDirectoryImport(TMainForm& form);

    // The import item of the page with `tag`; null on pages that import nothing.
    QAction* Item(int tag) const;
    // Shows the sample-rows line above each importing page whose table holds the bundled samples, and
    // hides it above the others.
    void ShowSampleNotices();
    // Asks for the directory file (an open dialog unless replaced), then imports it into the page.
    void ImportClick(int tag);
    // Builds the page's table from the directory `file` into the user's tables folder, then opens it
    // in the page. False when the user cancelled or the file was refused (reported naming the file and
    // the line); the table open before stays then, and its file too.
    bool ImportFile(int tag, const QString& file);

    // Tests answer the file question themselves: given the page's tag, the chosen file (empty: none).
    void SetFileChooser(std::function<QString(int tag)> chooser) { chooser_ = std::move(chooser); }
    // How long the import runs before its progress dialog shows (milliseconds).
    void SetProgressDelay(int ms) { progressDelay_ = ms; }

  private:
    TMainForm& form_;
    std::array<QAction*, 2> items_{}; // ABA, Routing
    std::function<QString(int)> chooser_;
    int progressDelay_ = 0;
};

} // namespace tellary
