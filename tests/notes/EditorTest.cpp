// The Notes page at work: formatting controls, bullets, caret status, typed and dialog-made links,
// Ctrl + click, the clipboard and the notes file through the editor.
#include "notes/NotesDocument.h"
#include "notes/NotesEditor.h"
#include "notes/NotesFind.h"
#include "notes/URLForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tellary::notes;

namespace {

// Wraps a TNotesEditor and records what its two callbacks deliver: the latest caret status pair
// and every URL the editor asks to open. The OpenUrl callback only collects the URL and returns
// true, so the editor sees each open as done while the tests read `opened` to learn which links
// were followed and how their targets were completed.
struct TEditor {
    // Owned through unique_ptr so that the editor dies with the wrapper; the window-exposure waits
    // take `ed.get()`.
    std::unique_ptr<TNotesEditor> ed = std::make_unique<TNotesEditor>();
    QStringList status;
    QList<QUrl> opened;
    TEditor() {
        ed->resize(800, 400);
        // Each report overwrites the pair, so `status` holds only the latest line and column
        // texts; it stays empty until the editor first reports, which caretStatusOnlyWhileActive
        // checks.
        ed->OnCaretStatus = [this](const QString& line, const QString& column) { status = {line, column}; };
        ed->OpenUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
    }
    QTextEdit* edit() const { return ed->Editor(); }
    QTextDocument* doc() const { return ed->Editor()->document(); }
    // Characters below 128 go through QTest::keyClick like a real key; any other character, such
    // as the typographic quotes of one detection row, is sent as a KeyPress with key 0 that
    // carries the character as its text, which the text edit inserts.
    void Type(const QString& text) {
        for (QChar ch : text) {
            if (ch.unicode() < 128) {
                QTest::keyClick(edit(), char(ch.unicode()));
            } else { // the test's key clicks know ASCII only
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(edit(), &press);
            }
        }
    }
    // The anchor goes to `from` and the caret to `to`, so the caret ends at `to`; a `from` above
    // `to` gives a selection made backwards.
    void Select(int from, int to) {
        QTextCursor c(doc());
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit()->setTextCursor(c);
    }
    void MoveTo(int pos) { Select(pos, pos); }
    // A cursor's charFormat is the format of the character before it, so the cursor sits at pos +
    // 1 to read the character at pos: FormatAt(0) reads the first character. pos must name a
    // character of the document.
    QTextCharFormat FormatAt(int pos) const {
        QTextCursor c(doc());
        c.setPosition(pos + 1);
        return c.charFormat();
    }
    // The style index comes from the character format through TextStyleOf and indexes the editor's
    // sheet, which LinkAtPos asks for the Hypertext flag.
    int StyleAt(int pos) const { return TextStyleOf(FormatAt(pos)); }
    bool LinkAtPos(int pos) const { return ed->Sheet().Text(StyleAt(pos)).Hypertext; }
    // The text of every link in the document, and the tags they carry.
    QPair<QString, QStringList> Links() const {
        // Every fragment of every block is visited; link fragments' texts are joined with nothing
        // between them and each such fragment adds one tag, so two neighbouring links read as one
        // text but two tags.
        QString text;
        QStringList tags;
        for (QTextBlock b = doc()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (ed->Sheet().Text(TextStyleOf(it.fragment().charFormat())).Hypertext) {
                    text += it.fragment().text();
                    tags << TagOf(it.fragment().charFormat());
                }
        return {text, tags};
    }
    // Finds the colour menu's action by its exact text; nullptr when no action has that text.
    QAction* ColorItem(const char* name) const {
        for (QAction* a : ed->ColorMenu()->actions())
            if (a->text() == QLatin1String(name)) return a;
        return nullptr;
    }
};

// A file that cannot be opened reads as an empty array.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills the rows for the slot of
// the same name, which reads them with QFETCH.
class EditorTest : public QObject {
    Q_OBJECT
  private slots:
    void toolbarControls() {
        TEditor t;
        // Only direct children of the tool bar are walked, in child order, and buttons without a
        // tooltip are skipped, so the expected list is also the order in which the bar holds its
        // buttons.
        QStringList hints;
        for (QToolButton* b :
             t.ed->ToolBar()->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (!b->toolTip().isEmpty()) hints << b->toolTip();
        // The style buttons' hints name their keys; the bar's overflow button says what it opens.
        QCOMPARE(hints,
                 (QStringList{"More commands", "Bold (Ctrl+B)", "Italic (Ctrl+I)", "Underlined (Ctrl+U)",
                              "Font Color", "Font Background Color", "Align Left", "Align Center",
                              "Align Right", "Justify", "Decrease Indent", "Increase Indent", "Bullets"}));
        QCOMPARE(t.ed->FontBox()->toolTip(), QStringLiteral("Font Name"));
        QCOMPARE(t.ed->SizeBox()->toolTip(), QStringLiteral("Font Size"));
        // Seventeen sizes in the box and seventeen entries in the colour menu, the first of which
        // carries an icon.
        QCOMPARE(t.ed->SizeBox()->count(), 17);
        QCOMPARE(t.ed->ColorMenu()->actions().size(), 17);
        QVERIFY(!t.ed->ColorMenu()->actions().front()->icon().isNull());
        // A new document shows its own size, not the box's design text.
        QCOMPARE(t.ed->SizeBox()->currentText(), QStringLiteral("10"));
        // A new document's paragraph is left aligned, so that button starts down.
        QVERIFY(t.ed->Button(TNotesButton::AlignLeft)->isChecked());
        QStringList menu;
        // Separators appear as "-" so that the grouping of the context menu is checked with its
        // items.
        for (QAction* a : t.ed->ContextMenu()->actions())
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(menu, (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "Select All", "-",
                                    "Make Hyperlink", "Remove Hyperlink"}));
    }

    // The find bar: next and previous with wrapping at the ends, match case, "Not found", Esc back.
    void findBarFindsInTheNotes() {
        TEditor t;
        // Shown and exposed first, because keyboard focus, checked below, needs a visible window.
        t.ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.ed.get()));
        t.edit()->setPlainText(QStringLiteral("Harbor bank\nsecond harbor\nHARBOR three"));
        TNotesFindBar* bar = t.ed->FindBar();
        QVERIFY(bar->isHidden());
        bar->Open();
        QVERIFY(bar->isVisible() && bar->Text()->hasFocus());
        QTest::keyClicks(bar->Text(), "harbor");
        // The block number and the selected text of the notes' caret, which show which occurrence
        // was found.
        auto at = [&] {
            return std::pair(t.edit()->textCursor().blockNumber(), t.edit()->textCursor().selectedText());
        };
        // setPlainText puts the caret at the start, so the first Return finds the match in block 0
        // and the second goes on to block 1; Shift+Return goes back.
        QTest::keyClick(bar->Text(), Qt::Key_Return);
        QCOMPARE(at(), std::pair(0, QStringLiteral("Harbor")));
        QTest::keyClick(bar->Text(), Qt::Key_Return);
        QCOMPARE(at(), std::pair(1, QStringLiteral("harbor")));
        QTest::keyClick(bar->Text(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(at(), std::pair(0, QStringLiteral("Harbor")));
        // Back past the start goes on from the end.
        QVERIFY(bar->FindPrevious());
        // The wrap to the last occurrence, in block 2, leaves some message in the bar.
        QCOMPARE(at(), std::pair(2, QStringLiteral("HARBOR")));
        QVERIFY(!bar->Message()->text().isEmpty());
        // Match case: only the lower-case one, found again and again.
        bar->MatchCase()->setChecked(true);
        // With case matched, only the block 1 occurrence is left, so a second search wraps round
        // to the same one.
        QVERIFY(bar->FindNext());
        QCOMPARE(at(), std::pair(1, QStringLiteral("harbor")));
        QVERIFY(bar->FindNext());
        QCOMPARE(at(), std::pair(1, QStringLiteral("harbor")));
        bar->Text()->setText(QStringLiteral("Bank"));
        // "Bank" with case matched fails, as the text holds only "bank"; the bar then says "Not
        // found" and leaves the selection where it was.
        QVERIFY(!bar->FindNext());
        QCOMPARE(bar->Message()->text(), QStringLiteral("Not found"));
        QCOMPARE(at(), std::pair(1, QStringLiteral("harbor"))); // the selection stays
        // A one-line selection is what the bar opens with; Esc closes it and gives the notes the keys.
        bar->Open();
        // The one-line selection "harbor" left by the last search becomes the bar's text when it
        // opens again.
        QCOMPARE(bar->Text()->text(), QStringLiteral("harbor"));
        QTest::keyClick(bar->Text(), Qt::Key_Escape);
        QVERIFY(bar->isHidden());
        QVERIFY(t.edit()->hasFocus());
    }

    // Bold on and off again: the text is plain again, one style was added and the file leaves it out.
    void boldTwiceAddsOneStyleDroppedAtSave() {
        // Bold on "hello" of "hello world": positions 0 to 4 get a new style at or after
        // kDesignTextStyles while position 6 stays normal; the second click returns the text to
        // tsNormal without adding a style, so the sheet ends one style longer, and the saved file,
        // read back with ReadNotes, has only the design styles.
        TEditor t;
        t.Type(QStringLiteral("hello world"));
        t.Select(0, 5);
        t.ed->Button(TNotesButton::Bold)->click();
        const int bold = t.StyleAt(0);
        QVERIFY(bold >= kDesignTextStyles);
        QVERIFY(t.ed->Sheet().Text(bold).Bold && !t.ed->Sheet().Text(bold).Standard);
        QCOMPARE(t.StyleAt(6), int(tsNormal));
        t.ed->Button(TNotesButton::Bold)->click();
        QCOMPARE(t.StyleAt(0), int(tsNormal));
        QCOMPARE(t.ed->Sheet().TextStyles.size(), size_t(kDesignTextStyles + 1));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.dat"));
        QVERIFY(t.ed->SaveFile(path));
        QCOMPARE(ReadNotes(ReadAll(path)).Sheet.TextStyles.size(), size_t(kDesignTextStyles));
    }

    void alignmentAndIndent() {
        TEditor t;
        t.Type(QStringLiteral("para"));
        // Align Left pressed while down: all four up, so the paragraph is justified.
        t.ed->Button(TNotesButton::AlignLeft)->click();
        // After the left button is clicked while down, the Justify button shows checked along with
        // the justified paragraph.
        QCOMPARE(t.doc()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
        QVERIFY(t.ed->Button(TNotesButton::Justify)->isChecked());
        // Center unchecks both Justify and Align Left: the four buttons show one alignment at a
        // time.
        t.ed->Button(TNotesButton::AlignCenter)->click();
        QCOMPARE(t.doc()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(!t.ed->Button(TNotesButton::Justify)->isChecked());
        QVERIFY(!t.ed->Button(TNotesButton::AlignLeft)->isChecked());

        // Eleven clicks end at 200, and one Decrease takes 20 off to 180, so the margin steps by
        // 20 and the tenth click already reaches the top, where the eleventh leaves it.
        for (int i = 0; i < 11; ++i)
            t.ed->Button(TNotesButton::IncreaseIndent)->click();
        QCOMPARE(t.doc()->begin().blockFormat().leftMargin(), 200.0);
        t.ed->Button(TNotesButton::DecreaseIndent)->click();
        QCOMPARE(t.doc()->begin().blockFormat().leftMargin(), 180.0);
        // Still centred: the indent changed a copy of the centred style.
        QCOMPARE(t.doc()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }

    // Each keystroke in the size box is applied to the selection at once: "1" gives size 1, then
    // the "x" of "x4" is refused and the box reads "14", giving 14.
    void sizeBoxAppliesEveryChange() {
        TEditor t;
        t.Type(QStringLiteral("hello"));
        t.Select(0, 5);
        QLineEdit* box = t.ed->SizeBox()->lineEdit();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("1"));
        QCOMPARE(t.ed->Sheet().Text(t.StyleAt(0)).Size, 1);
        QTest::keyClicks(box, QStringLiteral("x4"));
        QCOMPARE(box->text(), QStringLiteral("14"));
        QCOMPARE(t.ed->Sheet().Text(t.StyleAt(0)).Size, 14);
        QTest::keyClicks(box, QStringLiteral("44"));
        // Of "44" only one character fits, so the box stops at "144".
        QCOMPARE(box->text(), QStringLiteral("144")); // three characters at most
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QString());
        // An emptied box gives the selection size 10, the size a new document shows in the box.
        QCOMPARE(t.ed->Sheet().Text(t.StyleAt(0)).Size, 10);
        // Nothing completes what is typed: "7" is 7, not a listed size beginning with 7.
        QVERIFY(!t.ed->SizeBox()->completer());
        QTest::keyClicks(box, QStringLiteral("7"));
        QCOMPARE(box->text(), QStringLiteral("7"));
        QCOMPARE(t.ed->Sheet().Text(t.StyleAt(0)).Size, 7);
    }

    // The chevron argument picks the colour the menu sets: 2 sets the background and 1 the font
    // colour, as the checks after each trigger show, and one menu serves both.
    void colourMenuServesBothButtons() {
        TEditor t;
        t.Type(QStringLiteral("hello"));
        t.Select(0, 5);
        t.ed->ColorChevronClick(2);
        t.ColorItem("Red")->trigger();
        QCOMPARE(t.FormatAt(0).background().color(), QColor(Qt::red));
        QCOMPARE(t.FormatAt(0).foreground().style(), Qt::NoBrush);
        t.ed->ColorChevronClick(1);
        t.ColorItem("Navy")->trigger();
        QCOMPARE(t.FormatAt(0).foreground().color(), QColor(0, 0, 128));
        QCOMPARE(t.FormatAt(0).background().color(), QColor(Qt::red));
        t.ed->ColorChevronClick(2);
        t.ColorItem("Auto")->trigger();
        // "Auto" clears the background brush (NoBrush) rather than setting a colour, and leaves
        // the navy font colour alone.
        QCOMPARE(t.FormatAt(0).background().style(), Qt::NoBrush);
        QCOMPARE(t.FormatAt(0).foreground().color(), QColor(0, 0, 128));
    }

    void bulletsFollowTheCaret() {
        TEditor t;
        t.ed->SetActive(true);
        t.Type(QStringLiteral("one"));
        QTest::keyClick(t.edit(), Qt::Key_Return);
        t.Type(QStringLiteral("two"));
        // Positions 0 to 7 cover "one", the paragraph break at 3 and "two", so both paragraphs
        // join one disc list and the sheet gains one list style.
        t.Select(0, 7);
        t.ed->Button(TNotesButton::Bullets)->click();
        QTextList* list = t.doc()->begin().textList();
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->format().style(), QTextListFormat::ListDisc);
        QCOMPARE(t.ed->Sheet().ListStyles.size(), size_t(1));

        // A numbered list pasted from elsewhere leaves the button up.
        t.MoveTo(7);
        // Pasted at the end of "two"; the HTML numbered list lands in the later blocks.
        auto* mime = new QMimeData;
        mime->setHtml(QStringLiteral("<ol><li>first</li><li>second</li></ol>"));
        QApplication::clipboard()->setMimeData(mime);
        t.edit()->paste();
        t.MoveTo(0);
        // In the first paragraph the Bullets button is down, while in the last, pasted block, a
        // list is present but the button stays up, because that list is numbered.
        QVERIFY(t.ed->Button(TNotesButton::Bullets)->isChecked());
        t.MoveTo(t.doc()->lastBlock().position() + 1);
        QVERIFY(t.doc()->lastBlock().textList());
        QVERIFY(!t.ed->Button(TNotesButton::Bullets)->isChecked());

        // Off again for the first paragraph only.
        t.MoveTo(1);
        // Position 1 lies inside "one", which is still in the disc list.
        QVERIFY(t.ed->Button(TNotesButton::Bullets)->isChecked());
        // Only the caret's paragraph leaves the list; the next block keeps its list and the first
        // paragraph's left margin returns to 0.
        t.ed->Button(TNotesButton::Bullets)->click();
        QVERIFY(!t.doc()->begin().textList());
        QVERIFY(t.doc()->begin().next().textList());
        QCOMPARE(t.doc()->begin().blockFormat().leftMargin(), 0.0);
    }

    void caretStatusOnlyWhileActive() {
        TEditor t;
        t.ed->show();
        t.Type(QStringLiteral("ab"));
        QTest::keyClick(t.edit(), Qt::Key_Return);
        t.Type(QStringLiteral("cd"));
        QTest::keyClick(t.edit(), Qt::Key_Return);
        t.Type(QStringLiteral("ef"));
        // While the editor is not active no status is reported, so nothing has arrived yet.
        QVERIFY(t.status.isEmpty());
        t.ed->SetActive(true);
        // Position 4 lies between "c" and "d" of "cd": the second of three lines, after one
        // character, so column 2.
        t.MoveTo(4);
        QCOMPARE(t.status, (QStringList{"Line: 2 of 3", "Column: 2"}));
        t.ed->SetActive(false);
        // Inactive again, the move reports nothing and the old pair stays.
        t.MoveTo(0);
        QCOMPARE(t.status, (QStringList{"Line: 2 of 3", "Column: 2"}));
    }

    // Columns: what is typed, the key that ends the word, the expected link text, the expected
    // tag, and the caret position after the key, which is the typed length plus one for the key's
    // character.
    void detection_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("caret");
        const int space = Qt::Key_Space, enter = Qt::Key_Return, tab = Qt::Key_Tab;
        // Fifteen characters plus the space leave the caret at 16.
        QTest::newRow("www then space") << "www.example.com" << space << "www.example.com"
                                        << "www.example.com" << 16;
        // Eighteen characters plus the space give 19; the opening bracket and the trailing comma
        // are dropped, so the closing bracket stays in the link text and its target.
        QTest::newRow("one mark stripped at each end") << "(www.example.com)," << space << "www.example.com)"
                                                       << "www.example.com)" << 19;
        QTest::newRow("e-mail then enter") << "joe@example.com" << enter << "joe@example.com"
                                           << "mailto:joe@example.com" << 16;
        // The only dot is before the at sign, so nothing is detected.
        QTest::newRow("dot only before the at") << "joe.smith@localhost" << space << ""
                                                << "" << 20;
        QTest::newRow("capitals kept") << "see WWW.Example.COM" << space << "WWW.Example.COM"
                                       << "WWW.Example.COM" << 20;
        QTest::newRow("mailto not doubled") << "mailto:joe@example.com" << space << "mailto:joe@example.com"
                                            << "mailto:joe@example.com" << 23;
        QTest::newRow("full stop stays, tab") << "at http://a.example/c." << tab << "http://a.example/c."
                                              << "http://a.example/c." << 23;
        // Fifteen letters between two quote characters are seventeen characters, and the space
        // makes 18; the quotes are not part of the link.
        QTest::newRow("typographic quotes")
            << QString::fromUtf8("\u201cftp.example.org\u201d") << space << "ftp.example.org"
            << "ftp.example.org" << 18;
        QTest::newRow("apostrophes") << "'news:comp.lang'" << space << "news:comp.lang"
                                     << "news:comp.lang" << 17;
        QTest::newRow("only one mark stripped") << "((www.example.org))" << space << ""
                                                << "" << 20;
        QTest::newRow("plain word") << "plain words" << space << ""
                                    << "" << 12;
        QTest::newRow("at without dot") << "x@y" << space << ""
                                        << "" << 4;
        QTest::newRow("https after text")
            << "go https://example.org/x?a=1" << enter << "https://example.org/x?a=1"
            << "https://example.org/x?a=1" << 29;
    }
    void detection() {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(int, caret);
        TEditor t;
        t.Type(typed);
        // The key passes through Qt::Key because the data column holds it as an int.
        QTest::keyClick(t.edit(), Qt::Key(key));
        QCOMPARE(t.edit()->textCursor().position(), caret);
        const auto links = t.Links();
        QCOMPARE(links.first, link);
        // An empty target column means no link, so no tag is expected.
        QCOMPARE(links.second, target.isEmpty() ? QStringList() : QStringList{target});
        // The key itself and what is typed next are plain.
        t.Type(QStringLiteral("z"));
        // The key's own character sits at caret - 1 and the "z" at the caret; neither joins the
        // link, and the link text is unchanged.
        QVERIFY(!t.LinkAtPos(caret - 1));
        QVERIFY(!t.LinkAtPos(caret));
        QCOMPARE(t.Links().first, link);
    }

    void spaceInsideLinkIsNoDetection() {
        TEditor t;
        t.Type(QStringLiteral("www.ab.com "));
        t.MoveTo(6);
        QTest::keyClick(t.edit(), Qt::Key_Space);
        // The space typed there becomes part of the link's text, while the tag keeps the original
        // target and no new detection happens.
        QCOMPARE(t.Links().first, QStringLiteral("www.ab .com"));
        QCOMPARE(t.Links().second, QStringList{QStringLiteral("www.ab.com")});
    }

    void dialogMakesAndRemovesLinks() {
        TEditor t;
        QWidget main;
        main.show();
        t.ed->SetMainWindow(&main);
        t.Type(QStringLiteral("hello world"));
        // Without a selection Make Hyperlink is disabled; with one, both link items are enabled.
        QVERIFY(!t.ed->Item(TNotesItem::MakeHyperlink)->isEnabled());
        t.Select(0, 5);
        QVERIFY(t.ed->Item(TNotesItem::MakeHyperlink)->isEnabled());
        QVERIFY(t.ed->Item(TNotesItem::RemoveHyperlink)->isEnabled());
        // The selection gets a heading style first, so the checks below show that making a link
        // replaces it with tsJump1.
        t.ed->ApplyTextStyle(tsHeading);

        // Ok with an empty URL still makes a link, with an empty target.
        t.ed->Item(TNotesItem::MakeHyperlink)->trigger();
        // The form is modal over the main window set with SetMainWindow: the main window is
        // disabled while it shows and enabled again after Ok or Cancel.
        TURLForm& form = t.ed->UrlForm();
        QVERIFY(form.isVisible());
        QVERIFY(!main.isEnabled());
        QCOMPARE(form.windowTitle(), QStringLiteral("Enter URL for Selected Text"));
        QCOMPARE(form.size(), QSize(313, 152));
        // The dialog shows the selected text, here "hello".
        QCOMPARE(form.SelectedField()->text(), QStringLiteral("hello"));
        form.OkButton()->click();
        QVERIFY(!form.isVisible());
        QVERIFY(main.isEnabled());
        QCOMPARE(t.StyleAt(0), int(tsJump1));
        QCOMPARE(TagOf(t.FormatAt(0)), QString());

        // "world" gets the typed URL as its tag.
        t.Select(6, 11);
        t.ed->MakeHyperlinkClick();
        form.UrlField()->setText(QStringLiteral("https://example.org/"));
        form.OkButton()->click();
        QCOMPARE(TagOf(t.FormatAt(6)), QStringLiteral("https://example.org/"));
        t.Select(0, 1);
        t.ed->MakeHyperlinkClick();
        QCOMPARE(form.UrlField()->text(), QStringLiteral("https://example.org/")); // kept from the last use
        // Cancel leaves the text and its style as they were.
        form.CancelButton()->click();
        QVERIFY(main.isEnabled());
        QCOMPARE(t.StyleAt(0), int(tsJump1));

        // Remove: normal text whatever it was before, no tag; one Undo brings the link back.
        t.Select(0, 11);
        // The selection 0 to 11 takes in the plain space at 5 and both links; afterwards every
        // character is tsNormal and no link is left.
        t.ed->Item(TNotesItem::RemoveHyperlink)->trigger();
        QCOMPARE(t.StyleAt(0), int(tsNormal));
        QCOMPARE(t.StyleAt(8), int(tsNormal));
        QCOMPARE(t.Links().first, QString());
        // One undo brings back both links, style and tag alike, so the removal is a single undo
        // step.
        t.edit()->undo();
        QCOMPARE(TagOf(t.FormatAt(8)), QStringLiteral("https://example.org/"));
        QCOMPARE(t.StyleAt(0), int(tsJump1));
    }

    // Columns: the typed link and the URL the editor should open, with a scheme added where the
    // text has none.
    void ctrlClickOpensTheTarget_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("no scheme") << "www.example.com" << QUrl("http://www.example.com");
        QTest::newRow("mail") << "joe@example.com" << QUrl("mailto:joe@example.com");
        QTest::newRow("https") << "https://example.org/a?b=c" << QUrl("https://example.org/a?b=c");
    }
    void ctrlClickOpensTheTarget() {
        QFETCH(QString, typed);
        QFETCH(QUrl, url);
        TEditor t;
        t.ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.ed.get()));
        // The space after the typed text detects the link before " after" follows.
        t.Type(typed + QStringLiteral(" after"));
        QTextCursor c(t.doc());
        c.setPosition(3);
        // Position 3 is inside the link; the rectangle's centre moved 2 pixels right lands on the
        // character after it.
        const QPoint inLink = t.edit()->cursorRect(c).center() + QPoint(2, 0);
        // typed length + 4 is past the space and two letters into "after", on plain text.
        c.setPosition(int(typed.size()) + 4);
        const QPoint pastLink = t.edit()->cursorRect(c).center();

        QTest::mouseMove(t.edit()->viewport(), inLink);
        QCOMPARE(t.edit()->viewport()->cursor().shape(), Qt::PointingHandCursor);
        // A plain click on a link opens nothing, and neither does a Ctrl+click on plain text.
        QTest::mouseClick(t.edit()->viewport(), Qt::LeftButton, Qt::NoModifier, inLink);
        QVERIFY(t.opened.isEmpty());
        QTest::mouseClick(t.edit()->viewport(), Qt::LeftButton, Qt::ControlModifier, pastLink);
        QVERIFY(t.opened.isEmpty());
        // Only Ctrl+click on the link opens it, once, with "www" completed to http and a bare
        // address to mailto.
        QTest::mouseClick(t.edit()->viewport(), Qt::LeftButton, Qt::ControlModifier, inLink);
        QCOMPARE(t.opened, QList<QUrl>{url});
        QTest::mouseMove(t.edit()->viewport(), pastLink);
        QCOMPARE(t.edit()->viewport()->cursor().shape(), Qt::IBeamCursor);
    }

    // A bare address typed in the dialog is mail, as a typed one is; only the kinds of address that
    // typing links are handed to the desktop.
    void targetsAreMailAndKnownKindsOnly() {
        // Only a bare address with an at sign and a dot after it gets mailto; a target with a
        // scheme, "plain" and "name@host" come back unchanged.
        QCOMPARE(TargetOfTyped(QStringLiteral("joe@example.com")), QStringLiteral("mailto:joe@example.com"));
        for (const char* same :
             {"mailto:joe@example.com", "www.example.com", "http://joe@example.com/", "plain", "name@host"})
            QCOMPARE(TargetOfTyped(QString::fromLatin1(same)), QString::fromLatin1(same));

        const struct {
            const char* target;
            const char* opened; // empty: not handed over
        } kCases[] = {
            {"javascript:alert(1)", ""},
            {"JavaScript:alert(1)", ""},
            {"vbscript:msgbox", ""},
            {"data:text/html,<b>x</b>", ""},
            {"smb://host/share", ""},
            {"file:///etc/passwd", "file:///etc/passwd"},
            {"ftp.example.com", "ftp://ftp.example.com"},
            {"joe@example.com", "mailto:joe@example.com"},
            {"news:comp.lang", "news:comp.lang"},
        };
        for (const auto& c : kCases) {
            TEditor t;
            t.ed->FollowLink(QString::fromLatin1(c.target));
            const QList<QUrl> want =
                *c.opened ? QList<QUrl>{QUrl(QString::fromLatin1(c.opened))} : QList<QUrl>{};
            QVERIFY2(t.opened == want, c.target);
        }

        TEditor t;
        t.Type(QStringLiteral("mail me"));
        t.Select(0, 4);
        t.ed->MakeHyperlinkClick();
        // A bare address typed in the dialog is stored as a mailto tag, as detection would store
        // it.
        t.ed->UrlForm().UrlField()->setText(QStringLiteral("joe@example.com"));
        t.ed->UrlForm().OkButton()->click();
        QCOMPARE(t.Links().second, QStringList{QStringLiteral("mailto:joe@example.com")});
    }

    // Hovering a link shows where it leads (tooltip and status), whatever its text says.
    void hoverShowsTheTarget() {
        TEditor t;
        QStringList hovered;
        t.ed->OnLinkHover = [&hovered](const QString& target) { hovered << target; };
        t.ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.ed.get()));
        t.Type(QStringLiteral("see www.safe.example here"));
        t.Select(4, 20);
        t.ed->MakeHyperlinkClick();
        t.ed->UrlForm().UrlField()->setText(QStringLiteral("file:///etc/passwd"));
        t.ed->UrlForm().OkButton()->click();
        QTextCursor c(t.doc());
        // Position 8 lies inside the link and 23 inside "here".
        c.setPosition(8);
        const QPoint inLink = t.edit()->cursorRect(c).center() + QPoint(2, 0);
        c.setPosition(23);
        const QPoint pastLink = t.edit()->cursorRect(c).center();
        QTest::mouseMove(t.edit()->viewport(), inLink);
        // The hover reports the target and shows it as the tooltip, not the link's text.
        QCOMPARE(hovered, QStringList{QStringLiteral("file:///etc/passwd")});
        QCOMPARE(QToolTip::text(), QStringLiteral("file:///etc/passwd"));
        QTest::mouseMove(t.edit()->viewport(), pastLink);
        // Leaving the link reports an empty string, so the status can be cleared.
        QCOMPARE(hovered, (QStringList{QStringLiteral("file:///etc/passwd"), QString()}));
    }

    // On a dark editor, the blue of a link is drawn lighter; the document keeps its own colour.
    void darkSkinShowsColoursReadable() {
        TEditor t;
        t.Type(QStringLiteral("see www.example.com now"));
        // The space after the address detected it, so position 5 is link text.
        QVERIFY(t.LinkAtPos(5));
        QPalette dark = t.ed->palette();
        dark.setColor(QPalette::Base, QColor(0x22, 0x27, 0x2e));
        dark.setColor(QPalette::Text, QColor(0xdd, 0xe3, 0xea));
        t.ed->setPalette(dark);
        // The lighter colour is an overlay in the block layout's format ranges, applied from the
        // event loop, so the events are processed before those ranges are read.
        QCoreApplication::processEvents(); // the first pass over the document is made from the event loop
        const QTextBlock block = t.doc()->firstBlock();
        const auto formats = block.layout()->formats();
        QVERIFY(!formats.isEmpty());
        bool linkShown = false;
        for (const QTextLayout::FormatRange& r : formats)
            if (r.start <= 5 && 5 < r.start + r.length) {
                const QColor shown = r.format.foreground().color();
                linkShown = shown.lightnessF() > QColor(Qt::blue).lightnessF();
            }
        QVERIFY(linkShown);
        QCOMPARE(t.FormatAt(5).foreground().color(), QColor(Qt::blue)); // the document's own colour
        t.ed->setPalette(QPalette());                                   // light again: nothing over it
        QVERIFY(t.doc()->firstBlock().layout()->formats().isEmpty());
    }

    // A pasted table keeps its rows: one paragraph each, the cells apart by tabs, formats kept.
    void pastedTablesKeepTheirRows() {
        TEditor t;
        // A typed "x" first: the pasted "before" joins that first paragraph, giving "xbefore".
        t.Type(QStringLiteral("x"));
        auto* html = new QMimeData;
        html->setHtml(
            QStringLiteral("<p>before</p><table><tr><td>ABA</td><td><b>Bank</b></td></tr>"
                           "<tr><td>021000021</td><td>First<p>National</p></td></tr></table><p>after</p>"));
        QApplication::clipboard()->setMimeData(html);
        t.edit()->paste();
        // Each table row becomes one paragraph with its cells joined by a tab, and the paragraph
        // inside a cell becomes a space, "First National"; with "after" that makes four blocks.
        QCOMPARE(t.doc()->toPlainText(),
                 QStringLiteral("xbefore\nABA\tBank\n021000021\tFirst National\nafter"));
        QCOMPARE(t.doc()->blockCount(), 4);
        // The bold of the "Bank" cell is kept as a sheet style with Bold set.
        const int bank = int(t.doc()->toPlainText().indexOf(QStringLiteral("Bank")));
        QVERIFY(t.ed->Sheet().Text(t.StyleAt(bank)).Bold);
    }

    void clipboardKeepsLinks() {
        TEditor a;
        a.Type(QStringLiteral("Go www.example.org now"));
        a.Select(0, 2);
        a.ed->ApplyTextStyle(tsHeading);
        // The whole document goes to the clipboard three ways: plain text, HTML whose href is the
        // link's tag as stored, with no scheme added, and the notes' own format.
        a.ed->CopyWholeDocument();
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        QCOMPARE(mime->text(), QStringLiteral("Go www.example.org now"));
        QVERIFY(mime->html().contains(QStringLiteral("href=\"www.example.org\"")));
        QVERIFY(mime->hasFormat(QLatin1String(kNotesMimeType)));

        // Notes into notes: styles and tags exactly.
        TEditor b;
        // Pasting into another editor takes the notes format, so paragraphs, styles and tags come
        // across exactly and the heading on "Go" stays.
        b.edit()->paste();
        QVERIFY(b.ed->Data().Paragraphs == a.ed->Data().Paragraphs);
        QCOMPARE(b.StyleAt(0), int(tsHeading));

        // HTML from elsewhere: text, basic styles and links; styles added as needed.
        TEditor c;
        auto* html = new QMimeData;
        html->setHtml(
            QStringLiteral("<p>Read <a href=\"https://example.org/a\">this page</a> <b>now</b></p>"));
        QApplication::clipboard()->setMimeData(html);
        c.edit()->paste();
        // From outside HTML only the text, bold and links are taken: "this page" is the link with
        // its href as tag.
        QCOMPARE(c.doc()->toPlainText(), QStringLiteral("Read this page now"));
        QCOMPARE(c.Links().first, QStringLiteral("this page"));
        QCOMPARE(c.Links().second, QStringList{QStringLiteral("https://example.org/a")});
        // Position 15 is the start of "now", which is bold, and position 0, "Read", is not.
        QVERIFY(c.ed->Sheet().Text(c.StyleAt(15)).Bold);
        QVERIFY(!c.ed->Sheet().Text(c.StyleAt(0)).Bold);
    }

    // A document with headings, bullets, colours, alignment and links saves, loads and saves the same.
    void fileRoundTripThroughTheEditor() {
        TEditor t;
        // "Shopping" takes positions 0 to 7 and the break is at 8; the typed second paragraph, 30
        // characters ending in a space that detects the bakery link, takes 9 to 38, its break 39,
        // and "milk" 40 to 43.
        t.Type(QStringLiteral("Shopping"));
        t.Select(0, 8);
        t.ed->ApplyTextStyle(tsHeading);
        t.MoveTo(8);
        t.ed->Button(TNotesButton::AlignCenter)->click();
        QTest::keyClick(t.edit(), Qt::Key_Return);
        t.ed->Button(TNotesButton::AlignLeft)->click();
        t.ed->ApplyTextStyle(tsNormal);
        t.Type(QStringLiteral("bread from www.bakery.example "));
        QTest::keyClick(t.edit(), Qt::Key_Return);
        t.Type(QStringLiteral("milk"));
        // 10 to 40 reaches into both later paragraphs, so both become bullets; 40 to 44 is "milk",
        // which turns red and is indented.
        t.Select(10, 40);
        t.ed->Button(TNotesButton::Bullets)->click();
        t.Select(40, 44);
        t.ed->ColorChevronClick(1);
        t.ColorItem("Red")->trigger();
        t.ed->Button(TNotesButton::IncreaseIndent)->click();

        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.dat"));
        const QString second = dir.filePath(QStringLiteral("second.dat"));
        QVERIFY(t.ed->SaveFile(first));
        TEditor u;
        u.ed->LoadFile(first);
        QCOMPARE(u.doc()->toPlainText(), t.doc()->toPlainText());
        QCOMPARE(u.Links().second, QStringList{QStringLiteral("www.bakery.example")});
        QVERIFY(u.doc()->lastBlock().textList());
        QCOMPARE(u.StyleAt(0), int(tsHeading));
        // A loaded document still shows 10 in the size box.
        QCOMPARE(u.ed->SizeBox()->currentText(), QStringLiteral("10"));
        QVERIFY(u.ed->SaveFile(second));
        // Saving the loaded document gives the first file byte for byte, so loading loses nothing
        // the save wrote.
        QCOMPARE(ReadAll(second), ReadAll(first));

        // Cut short: loads what can be read, and still saves.
        QFile cut(second);
        QVERIFY(cut.open(QIODevice::ReadWrite));
        // The last 12 bytes are cut off; the load keeps what it can read and the document can
        // still be saved.
        QVERIFY(cut.resize(cut.size() - 12));
        cut.close();
        TEditor v;
        v.ed->LoadFile(second);
        QVERIFY(v.doc()->toPlainText().startsWith(QStringLiteral("Shopping\nbread")));
        QVERIFY(v.ed->SaveFile(second));

        TEditor w;
        // A missing file loads as an empty document.
        w.ed->LoadFile(dir.filePath(QStringLiteral("missing.dat")));
        QCOMPARE(w.doc()->toPlainText(), QString());
        QString error;
        // The path runs through the file saved above as if it were a folder, so the save fails and
        // fills in the error text.
        QVERIFY(!w.ed->SaveFile(first + QStringLiteral("/notes.dat"), &error));
        QVERIFY(!error.isEmpty());
    }

    // Pasted HTML names a style sheet and pictures on the disk (a named pipe, a device) and on the net:
    // none of them is opened, while parsing or while drawing; what the text carries itself is taken.
    void pastedHtmlLoadsNothingFromDiskOrNetwork() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        // A named pipe readable only by this user; code that opens it to read would block while no
        // one writes to it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Whoever opens the pipe to read is found (and let go) by opening it to write without waiting.
        std::atomic<bool> done{false}, opened{false};
        // A nonblocking open for writing succeeds only while some reader has the pipe open, so
        // every 5 milliseconds the thread checks for a reader; closing at once gives that reader
        // end of file instead of leaving it blocked.
        std::thread watch([&] {
            while (!done) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // A real style sheet making paragraphs red: if it were read, "hello" would come out red.
        const QString css = dir.filePath(QStringLiteral("red.css"));
        QFile f(css);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("p { color: #ff0000 }");
        f.close();

        TEditor t;
        t.ed->show();
        auto* mime = new QMimeData;
        mime->setHtml(
            QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\">"
                           "<link rel=\"stylesheet\" href=\"%2\"></head><body><p>hello "
                           "<img src=\"%1\"><img src=\"/dev/zero\"><img src=\"http://example.com/x.png\">"
                           "</p></body></html>")
                .arg(QUrl::fromLocalFile(fifo).toString(), QUrl::fromLocalFile(css).toString()));
        QApplication::clipboard()->setMimeData(mime);
        // The HTML names the pipe as a style sheet and a picture, plus a device and a network
        // picture.
        t.edit()->paste();
        // Rich text of Qt's own kind goes the editor's default way, into the editor's document.
        auto* rich = new QMimeData;
        rich->setData(QStringLiteral("application/x-qrichtext"),
                      QStringLiteral("<p>world<img src=\"%1\"></p>").arg(fifo).toUtf8());
        QApplication::clipboard()->setMimeData(rich);
        t.edit()->paste();
        // Painting the viewport is when pictures would be fetched, so it is forced before the
        // watch ends.
        t.edit()->viewport()->grab(); // drawn, as the user would see it
        QApplication::processEvents();
        // The watcher is stopped only after painting and events, so any late open is caught first.
        done = true;
        watch.join();
        QVERIFY(!opened);
        QVERIFY(t.doc()->toPlainText().contains(QStringLiteral("hello")));
        // The pasted text arrived, but the red style sheet was not applied.
        QVERIFY(t.doc()->find(QStringLiteral("hello")).charFormat().foreground().color() != QColor(Qt::red));

        // Asked directly: nothing from a file, the bytes of a data: address.
        QVERIFY(t.doc()
                    ->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(css))
                    .toString()
                    .isEmpty());
        // A data: address is the one resource given, its bytes coming from the address itself.
        QCOMPARE(t.doc()
                     ->resource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("data:text/css,p{}")))
                     .toByteArray(),
                 QByteArray("p{}"));
    }

    // A notes file larger than the program reads is refused whole: the notes start empty, and the load
    // says it did not read the file whole, so that it is kept before anything is saved over it.
    void aFileTooLargeIsRefusedWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.dat"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 17 MiB of one byte, more than the program reads.
        const QByteArray big(qsizetype{17} * 1024 * 1024, 'n');
        QCOMPARE(f.write(big), big.size());
        f.close();
        TEditor t;
        // Text typed before the load shows that a refused load leaves the notes empty rather than
        // keeping old text.
        t.Type(QStringLiteral("before"));
        // LoadFile returns false for a file not read whole.
        QVERIFY(!t.ed->LoadFile(path));
        QVERIFY(t.doc()->isEmpty());
        // The refused file is left at its full size.
        QCOMPARE(QFileInfo(path).size(), big.size());
    }
};

// QTEST_MAIN makes the application object that the widgets and the clipboard need and runs every
// test slot; the moc include supplies the code Q_OBJECT declares.
QTEST_MAIN(EditorTest)
#include "EditorTest.moc"
