// The Notes page in the main window: the notes file loaded at start and saved at close (or the close
// refused), the caret in the status bar only while the page is active, the copy buttons on the notes.
#include "notes/NotesEditor.h"
#include "notes/NotesFind.h"
#include "notes/NotesNotice.h"
#include "shell/app/Tellary.h"
#include "shell/window/Conf.h"
#include "shell/window/MainForm.h"
#include "tests/FullDisk.h"
#include "tests/browser/TableFixture.h"
#include "tests/ui/ErrorLog.h"
#include "ui/ErrorHandler.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTextCursor>
#include <QtTest>

#include <cerrno>
#include <cstring>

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

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

        // Ctrl+F on the page opens its find bar; F3 finds on.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        MoveCaret(edit, 0, 0);
        QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
        notes::TNotesFindBar* bar = form.NotesEditor()->FindBar();
        QVERIFY(bar->isVisible());
        QTest::keyClicks(bar->Text(), "line");
        QTest::keyClick(bar->Text(), Qt::Key_F3);
        QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("line"));
        QCOMPARE(edit->textCursor().blockNumber(), 1);

        form.ShowPageOfTag(0);
        QCOMPARE(form.Status().Text(0), recordPanel);
        QCOMPARE(form.Status().Text(3), QString());
        MoveCaret(edit, 2, 2);
        QCOMPARE(form.Status().Text(0), recordPanel);
    }

    void unreadSettingsFileIsLeftAlone_data() {
        QTest::addColumn<bool>("linked");
        QTest::newRow("larger than the program reads") << false;
        QTest::newRow("a link to one") << true;
    }

    // The reported loss: a Tellary.ini with ConfigToFile=1 that could not be read gave the defaults, and
    // the close deleted it and wrote the defaults to the native store, without a word. Now the window
    // says it was not read and why, and the close leaves it and the native store as they were.
    void unreadSettingsFileIsLeftAlone() {
        QFETCH(bool, linked);
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        const QString ini = cwd.Dir().filePath(QStringLiteral("Tellary.ini"));
        const TNativeScope native{QStringLiteral("Vorn Software Unread Test"), QStringLiteral("Tellary")};
        const QByteArray before =
            "[Main]\nConfigToFile=1\nThemeIndex=3\n" + QByteArray(qsizetype{17} * 1024 * 1024, '\n');
        const QString real = linked ? cwd.Dir().filePath(QStringLiteral("my-settings.ini")) : ini;
        {
            QFile f(real);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
        }
        if (linked) QVERIFY(QFile::link(real, ini));
        {
            TMainForm form(
                {.ProgramDir = cwd.Path(), .ShowStartError = [](const QString&) {}, .Native = native});
            form.show();
            QVERIFY(!form.SettingsUnread().isEmpty());
            QVERIFY(form.Status().Panel(3)->toolTip().isEmpty()
                        ? form.Status().Text(3).contains(form.SettingsUnread())
                        : form.Status().Panel(3)->toolTip().contains(form.SettingsUnread()));
            QVERIFY(form.close());
        }
        QCOMPARE(QFileInfo(ini).isSymLink(), linked);
        QVERIFY(ReadBytes(ini) == before);
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, native.Organization,
                        native.Application);
        QVERIFY(store.allKeys().isEmpty());
    }

    // A skin file that is there but refused (a folder in its place) gives the default skin for the run;
    // the close keeps the user's choice in the settings instead of the fallback.
    void refusedSkinKeepsTheChoice() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        const QString skin = cwd.Dir().filePath(QStringLiteral("mine.qss"));
        QVERIFY(cwd.Dir().mkdir(QStringLiteral("mine.qss")));
        const QString ini = cwd.Dir().filePath(QStringLiteral("Tellary.ini"));
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(
                QStringLiteral("[Main]\nConfigToFile=1\nThemeIndex=-1\nThemeFile=%1\n").arg(skin).toUtf8());
        }
        {
            TMainForm form(Options(cwd.Path()));
            QVERIFY(form.close());
        }
        const QString text = QString::fromUtf8(ReadBytes(ini));
        QVERIFY2(text.contains(QStringLiteral("ThemeIndex=-1\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("ThemeFile=%1\n").arg(skin)), qPrintable(text));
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
            QCOMPARE(errors, QStringList{QStringLiteral("Unable to write to %1\nIs a directory").arg(path)});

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

    // The reported loss: on a full disk the close emptied a 35-byte Tellary.ini and a small notes.dat
    // without a word. Now each step that cannot write says which file and why, keeps the window open
    // and leaves the file as it was; with room again the same close goes through.
    void fullDiskKeepsSettingsAndNotes() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        const QString dir = cwd.Dir().filePath(QStringLiteral("full"));
        QVERIFY(cwd.Dir().mkdir(QStringLiteral("full")));
        TFullDisk disk(dir.toStdString());
        const QString ini = dir + QStringLiteral("/Tellary.ini"),
                      notesPath = dir + QStringLiteral("/notes.dat");
        QVERIFY(WriteNotes(QDir(dir)));
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Main]\nConfigToFile=1\nThemeIndex=21\n");
        }
        const QByteArray iniBefore = ReadBytes(ini), notesBefore = ReadBytes(notesPath);
        TErrorLog log;
        TMainForm form(Options(dir));
        form.show();
        QTextCursor c(form.NotesEditor()->Editor()->document());
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("typed since the start ").repeated(1000)); // 22 KB
        const QString why = QString::fromLocal8Bit(std::strerror(disk.Mounted() ? ENOSPC : EFBIG));

        QVERIFY(disk.Fill());
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(
            log.Errors,
            QStringList{QStringLiteral("Unable to write to %1\n%2").arg(QDir::toNativeSeparators(ini), why)});
        QCOMPARE(ReadBytes(ini), iniBefore);

        // The settings go to the native store (elsewhere, with room); the notes cannot be written.
        form.OptionsDialog()->RegistryButton()->click();
        disk.MakeRoom();
        QVERIFY(disk.Fill(uint64_t{16} * 1024)); // a size limit lets the small settings file through
        QVERIFY(!form.close());
        QCOMPARE(log.Errors.size(), 2);
        QCOMPARE(log.Errors.at(1),
                 QStringLiteral("Unable to write to %1\n%2").arg(QDir::toNativeSeparators(notesPath), why));
        QCOMPARE(ReadBytes(notesPath), notesBefore);

        disk.MakeRoom();
        QVERIFY(form.close());
        QCOMPARE(log.Errors.size(), 2);
        const notes::TNotesData d = notes::ReadNotes(ReadBytes(notesPath));
        QVERIFY(d.Paragraphs.back().Runs.back().Text.endsWith(QStringLiteral("typed since the start ")));
    }

    // Leaving the Notes page saves what was typed at once. The file it replaces, one from a newer
    // version that loaded as nothing, is kept as notes.dat.bak at start, and the Notes page says so
    // from the start, whole, above the notes.
    void leavingThePageSavesAndKeepsAFileNotLoadedWhole() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        QVERIFY(WriteNotes(cwd.Dir()));
        const QString path = cwd.Dir().filePath(QStringLiteral("notes.dat"));
        QByteArray newer = ReadBytes(path);
        newer[8] = 2; // a later version of the file
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(newer);
        }
        TMainForm form(Options(cwd.Path()));
        form.show();
        QCOMPARE(ReadBytes(path + QStringLiteral(".bak")), newer); // before anything is typed
        form.ShowPageOfTag(kNotesTag);
        const QString told = QStringLiteral("%1 was not read whole: its original is kept as %1.bak.")
                                 .arg(QDir::toNativeSeparators(path));
        QVERIFY(form.NotesEditor()->Notice().isVisible());
        QCOMPARE(form.NotesEditor()->Notice().Text(), told);
        QCOMPARE(form.Status().Text(3), QStringLiteral("See the notice above the notes: ") + told);
        QTest::keyClicks(form.NotesEditor()->Editor(), QStringLiteral("typed"));
        form.ShowPageOfTag(0);
        QCOMPARE(notes::ReadNotes(ReadBytes(path)).Paragraphs.at(0).Runs.at(0).Text, QStringLiteral("typed"));
        QCOMPARE(ReadBytes(path + QStringLiteral(".bak")), newer);
        form.ShowPageOfTag(kNotesTag); // said once
        QCOMPARE(form.Status().Text(3),
                 QStringLiteral("Press Ctrl + LeftClick on hyperlink to open browser"));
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
