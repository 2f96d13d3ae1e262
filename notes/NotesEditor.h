// The Notes page: a formatting toolbar over a rich-text editor. The editor keeps its own style sheet;
// every formatting command finds an equal style or adds one. Links open by Ctrl + click and appear by
// themselves when an address is typed and followed by a space, a Tab or Enter.
#pragma once
#include "notes/NotesFile.h"

#include <QTextEdit>
#include <QUrl>
#include <QWidget>

#include <QFont>

#include <array>
#include <climits>
#include <functional>
#include <memory>

class QComboBox;
class QFontComboBox;
class QMenu;
class QToolBar;
class QToolButton;

namespace tellary::notes {

class TNotesEditor;
class TNotesFindBar;
class TNotesNotice;
class TURLForm;

// The editor itself: the clipboard formats, the keys that end a word and the mouse over links.
class TNotesTextEdit : public QTextEdit {
  public:
    explicit TNotesTextEdit(TNotesEditor& owner, QWidget* parent);

  protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

  private:
    TNotesEditor& owner_;
};

// The formatting toolbar's buttons, left to right.
enum class TNotesButton {
    Bold,
    Italic,
    Underline,
    TextColor,
    BackColor,
    AlignLeft,
    AlignCenter,
    AlignRight,
    Justify,
    DecreaseIndent,
    IncreaseIndent,
    Bullets
};
inline constexpr int kNotesButtonCount = 12;

// The context menu's items, in order (separators not counted).
enum class TNotesItem { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll, MakeHyperlink, RemoveHyperlink };
inline constexpr int kNotesItemCount = 9;

inline constexpr char kNotesMimeType[] = "application/x-vorn-tellary-notes";

class TNotesEditor : public QWidget {
    Q_OBJECT
  public:
    explicit TNotesEditor(QWidget* parent = nullptr);
    ~TNotesEditor() override;

    QTextEdit* Editor() const { return edit_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QFontComboBox* FontBox() const { return fontBox_; }
    QComboBox* SizeBox() const { return sizeBox_; }
    QToolButton* Button(TNotesButton b) const { return buttons_[static_cast<size_t>(b)]; }
    QMenu* ColorMenu() const { return colorMenu_; }
    QMenu* ContextMenu() const { return contextMenu_; }
    QAction* Item(TNotesItem i) const { return items_[static_cast<size_t>(i)]; }
    TURLForm& UrlForm() const { return *urlForm_; }
    // The find bar under the editor (hidden until Ctrl+F opens it).
    TNotesFindBar* FindBar() const { return findBar_; }
    // What happened to the notes file, shown whole above the text.
    TNotesNotice& Notice() const { return *notice_; }

    const TStyleSheet& Sheet() const { return sheet_; }
    // The text style index of the run (or typing style) at the caret.
    int CaretTextStyle() const;
    bool UpdatingToolbar() const { return updatingToolbar_; }
    int ColorTarget() const { return colorTarget_; }

    // The window disabled while the hyperlink dialog shows.
    void SetMainWindow(QWidget* mainWindow);
    // Whether the Notes page is the active page: only then do caret moves reach the status bar.
    void SetActive(bool active) { active_ = active; }
    bool Active() const { return active_; }
    // Receives "Line: N of M" and "Column: C" for status panels 0 and 1.
    std::function<void(const QString& line, const QString& column)> OnCaretStatus;
    // Opens a link's target; the system's handler by default.
    std::function<bool(const QUrl& url)> OpenUrl;
    // The mouse went onto a link (its target) or off it (empty), for the status bar.
    std::function<void(const QString& target)> OnLinkHover;

    // The document as data, with the style sheet; replacing it resets undo and puts the caret first.
    TNotesData Data() const;
    void SetData(const TNotesData& data);
    // Loads the notes file; a missing file gives an empty document, a damaged one what could be read.
    // True when the file was read whole or is missing; false when it exists and was not read whole.
    bool LoadFile(const QString& path);
    // Saves the document, without the run-time styles nothing uses, through a temporary file.
    bool SaveFile(const QString& path, QString* error = nullptr) const;

    // Toolbar and menu commands (the controls call these; tests may too).
    void TextConversion(int code);
    void ParaConversion(int code);
    void AlignClick(TNotesButton button);
    void BulletsClick();
    void ColorChevronClick(int target);
    void ColorItemClick(int tag);
    void ApplyTextStyle(int style);
    void SetTargetOnSelection(const QString& target);
    void ClearTargetOnSelection();
    void MakeHyperlinkClick();
    void RemoveHyperlinkClick();
    // The copy buttons of the main toolbar on the Notes page.
    void CopySelection();
    void CopyWholeDocument();

    // Automatic links, run before Space, Tab and Enter take effect.
    bool DetectUrlBeforeCaret();
    void EndHyperlinkAtCaret();
    // The link under a point of the viewport: whether there is one, and its target.
    bool LinkAt(const QPoint& viewportPos, QString* target) const;
    void FollowLink(const QString& target);
    // The mouse over a link shows where it leads, before it is followed; `onLink` false: off any link.
    void HoverLink(bool onLink, const QString& target, const QPoint& globalPos);
    // The caret's line and column, and the bullets button, while the page is active.
    void CaretMove();
    void ShowCaretStatus();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    friend class TNotesTextEdit;
    void BuildToolBar();
    // The toolbar's pictures in the text colour of the skin in use.
    void RetintButtons();
    // The document's colours drawn readable on a dark skin's editor.
    void ShowColoursReadable();
    void BuildMenus();
    void CurTextStyleChanged();
    void CurParaStyleChanged();
    TToolbarState State() const;
    // Gives every part of the selection the style `convert` makes of its own, keeping tags (or setting
    // them to `tag` when given).
    void ConvertSelection(const std::function<int(int)>& convert, const QString* tag = nullptr);
    QMimeData* MimeOfSelection() const;
    void InsertMime(const QMimeData* source);
    // The caret status counts lines through the line count each block keeps in the document's block
    // map (firstLineNumber, lineCount: a tree, not a walk), brought up to date only for the blocks
    // that changed since the last status, or for all when the width or the font changed.
    void NoteContentsChange(int position, int removed, int added);
    void UpdateLineCounts();

    TStyleSheet sheet_ = TStyleSheet::Design();
    std::vector<std::pair<QString, QString>> properties_;
    TNotesTextEdit* edit_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    TNotesFindBar* findBar_ = nullptr;
    TNotesNotice* notice_ = nullptr;
    QFontComboBox* fontBox_ = nullptr;
    QComboBox* sizeBox_ = nullptr;
    std::array<QToolButton*, kNotesButtonCount> buttons_{};
    QMenu* colorMenu_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    std::array<QAction*, kNotesItemCount> items_{};
    std::unique_ptr<TURLForm> urlForm_;
    bool updatingToolbar_ = false;
    bool converting_ = false;
    bool active_ = false;
    int colorTarget_ = 1;
    uint32_t currentTextColor_ = kNoColor;
    uint32_t currentBackColor_ = kNoColor;
    int linesDirtyFrom_ = 0;
    int linesDirtyTo_ = INT_MAX; // inclusive; -1 when no block waits, INT_MAX for the document's end
    qreal linesWidth_ = -1;
    QFont linesFont_;
    bool overLink_ = false;
    class TReadableColours* readable_ = nullptr;
    QString hoveredTarget_;
};

// A link's target as a URL: one without a scheme ("www.example.com") is read as the user would mean it,
// and a bare e-mail address ("joe@example.com") as a mail address.
QUrl UrlOfTarget(const QString& target);
// Whether a target of this URL's scheme is handed to the desktop: only the kinds of address that typing
// makes links of ("http", "https", "ftp", "file", "gopher", "mailto", "news", "telnet", "wais").
bool FollowedScheme(const QUrl& url);
// The target of a URL typed in the hyperlink dialog: a bare e-mail address gets "mailto:" in front, as
// a typed one does; anything else stays as typed.
QString TargetOfTyped(const QString& typed);
// Pasted tables as text: one paragraph per row, its cells separated by tabs, in the cells' own formats.
void FlattenTables(QTextDocument& doc);

} // namespace tellary::notes
