// The Notes page in the main window: the notes file loaded at start and saved at close (or the close
// refused), the caret in the status bar only while the page is active, the copy buttons on the notes.
#include "notes/NotesEditor.h"
#include "shell/app/Tellary.h"
#include "shell/window/MainForm.h"
#include "tests/browser/TableFixture.h"
#include "ui/ErrorHandler.h"

#include <QApplication>
#include <QClipboard>
#include <QTextCursor>
#include <QtTest>

using namespace tellary;
using namespace tellary::test;

namespace {

TMainForm::TOptions Options(const QString& dir) {
    return {.ProgramDir = dir, .ShowStartError = [](const QString&) {}};
}

// Notes saved by an earlier run: a heading and a plain line.
bool WriteNotes(const QDir& dir) {
    notes::TNotesData d;
    d.Paragraphs = {{0, -1, -1, 0, {{notes::tsHeading, {}, QStringLiteral("Heading")}}},
                    {0, -1, -1, 0, {{notes::tsNormal, {}, QStringLiteral("second line")}}}};
    return notes::SaveNotesFile(dir.filePath(QStringLiteral("notes.dat")), notes::WriteNotes(d));
}

void MoveCaret(QTextEdit* edit, int from, int to) {
    QTextCursor c(edit->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

} // namespace

class NotesPageTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { UseCompactFont(); }

    void notesPageShowsTheCaretAndCopies() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        QVERIFY(WriteNotes(cwd.Dir()));
        TMainForm form(Options(cwd.Path()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTextEdit* edit = form.NotesEditor()->Editor();
        QCOMPARE(edit->toPlainText(), QStringLiteral("Heading\nsecond line"));
        QCOMPARE(form.NotesEditor()->CaretTextStyle(), int(notes::tsHeading));

        // Another page is active: caret moves leave the status bar alone.
        const QString recordPanel = form.Status().Text(0);
        MoveCaret(edit, 10, 10);
        QCOMPARE(form.Status().Text(0), recordPanel);

        form.ShowPageOfTag(kNotesTag);
        QCOMPARE(form.Status().Text(0), QStringLiteral("Line: 2 of 2"));
        QCOMPARE(form.Status().Text(1), QStringLiteral("Column: 3"));
        QCOMPARE(form.Status().Text(2), QString());
        QCOMPARE(form.Status().Text(3),
                 QStringLiteral("Press Ctrl + LeftClick on hyperlink to open browser"));
        for (TToolButton b : {TToolButton::First, TToolButton::Prior, TToolButton::Next, TToolButton::Last})
            QVERIFY(!form.ToolAction(b)->isEnabled());
        QTest::keyClick(edit, Qt::Key_End);
        QCOMPARE(form.Status().Text(1), QStringLiteral("Column: 12"));

        MoveCaret(edit, 0, 4);
        form.ToolAction(TToolButton::CopySelected)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Head"));
        form.ToolAction(TToolButton::CopyRecord)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Heading\nsecond line"));

        form.ShowPageOfTag(0);
        QCOMPARE(form.Status().Text(0), recordPanel);
        QCOMPARE(form.Status().Text(3), QString());
        MoveCaret(edit, 2, 2);
        QCOMPARE(form.Status().Text(0), recordPanel);
    }

    // A notes file that cannot be written is reported and the window stays; once it can, closing saves.
    void failedSaveAtCloseKeepsTheWindow() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        QStringList errors;
        const TErrorHook old = SetErrorHook([&errors](const QString& m) { errors << m; });
        {
            TMainForm form(Options(cwd.Path()));
            form.show();
            QTest::keyClicks(form.NotesEditor()->Editor(), QStringLiteral("keep me"));
            QVERIFY(cwd.Dir().mkdir(QStringLiteral("notes.dat"))); // a folder where the file goes
            QVERIFY(!form.close());
            QVERIFY(form.isVisible());
            const QString path = QDir::toNativeSeparators(cwd.Dir().filePath(QStringLiteral("notes.dat")));
            QCOMPARE(errors, QStringList{QStringLiteral("Unable to write to %1").arg(path)});

            QVERIFY(cwd.Dir().rmdir(QStringLiteral("notes.dat")));
            QVERIFY(form.close());
            QCOMPARE(errors.size(), 1);
        }
        SetErrorHook(old);
        QFile saved(cwd.Dir().filePath(QStringLiteral("notes.dat")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const notes::TNotesData d = notes::ReadNotes(saved.readAll());
        QCOMPARE(d.Paragraphs.size(), size_t(1));
        QCOMPARE(d.Paragraphs[0].Runs[0].Text, QStringLiteral("keep me"));
    }

    void missingNotesFileGivesEmptyNotes() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TMainForm form(Options(cwd.Path()));
        QCOMPARE(form.NotesEditor()->Editor()->toPlainText(), QString());
        QVERIFY(!QFile::exists(cwd.Dir().filePath(QStringLiteral("notes.dat"))));
    }
};

QTEST_MAIN(NotesPageTest)
#include "NotesPageTest.moc"
