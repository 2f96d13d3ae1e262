// The notes on the disk: a save on a full disk keeps the old file and says why, the idle save comes a
// moment after the last change and tells a failure once, and a file that did not load whole is kept
// beside itself before anything is saved over it; unsaved notes found at start are the user's own.
#include "notes/NotesEditor.h"
#include "notes/NotesKeeper.h"
#include "notes/NotesRescue.h"
#include "tests/FullDisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace tellary::notes;
using tellary::test::TFullDisk;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void Append(TNotesEditor& ed, const QString& text) {
    QTextCursor c(ed.Editor()->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text);
}

// A document of `paragraphs` short paragraphs, as "notes.dat" bytes.
QByteArray NotesOf(int paragraphs) {
    TNotesData d;
    for (int i = 0; i < paragraphs; ++i) {
        TParagraph p;
        p.Runs.push_back(
            {i % 3 == 0 ? int(tsHeading) : int(tsNormal), {}, QStringLiteral("paragraph %1").arg(i)});
        d.Paragraphs.push_back(p);
    }
    return WriteNotes(d);
}

// The names in a folder but the filler of a full disk.
QStringList Listing(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

QString FullDiskReason(const TFullDisk& disk) {
    return QString::fromLocal8Bit(std::strerror(disk.Mounted() ? ENOSPC : EFBIG));
}

} // namespace

class NotesDiskTest : public QObject {
    Q_OBJECT
  private slots:
    // The reported loss: a small document saved on a full disk became an empty file, silently.
    void fullDiskKeepsTheFileAndSaysWhy() {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkdir(dir));
        TFullDisk disk(dir.toStdString());
        const QString path = dir + QStringLiteral("/notes.dat");
        TNotesEditor ed;
        Append(ed, QStringLiteral("an 800-byte notes file ").repeated(30));
        QVERIFY(ed.SaveFile(path));
        const QByteArray before = ReadAll(path);
        QVERIFY(disk.Fill());

        for (int size : {10, 20000}) { // held back by a buffer, and more than one
            Append(ed, QString(size, QLatin1Char('x')));
            QString error;
            QVERIFY(!ed.SaveFile(path, &error));
            QCOMPARE(error, FullDiskReason(disk));
            QString direct;
            QVERIFY(!SaveNotesFile(path, QByteArray(size, 'y'), &direct));
            QCOMPARE(direct, FullDiskReason(disk));
        }
        disk.MakeRoom();
        QCOMPARE(ReadAll(path), before);
        QCOMPARE(Listing(dir), QStringList{QStringLiteral("notes.dat")});
        QVERIFY(ed.SaveFile(path));
        QCOMPARE(ReadAll(path).size(), WriteNotes([&] {
                                           TNotesData d = ed.Data();
                                           DeleteUnusedStyles(d);
                                           return d;
                                       }())
                                           .size());
    }

    // Typing is saved a moment after it stops; a failed idle save is told once, tried again at the
    // next change, and the close still gets the file and the reason.
    void idleSaveAndItsFailures() {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkdir(dir));
        TFullDisk disk(dir.toStdString());
        const QString path = dir + QStringLiteral("/notes.dat");
        TNotesEditor ed;
        TNotesKeeper keeper(ed, path);
        keeper.Load();
        keeper.SaveTimer().setInterval(200);
        QSignalSpy failed(&keeper, &TNotesKeeper::SaveFailed);
        QVERIFY(!keeper.Changed());

        Append(ed, QStringLiteral("first"));
        QVERIFY(keeper.Changed());
        QVERIFY(!QFile::exists(path)); // not at once
        QTRY_VERIFY(!keeper.Changed());
        QCOMPARE(ReadNotes(ReadAll(path)).Paragraphs.at(0).Runs.at(0).Text, QStringLiteral("first"));
        const QByteArray saved = ReadAll(path);

        QVERIFY(disk.Fill());
        for (int i = 0; i < 3; ++i) {
            Append(ed, QStringLiteral(" more").repeated(500));
            QTest::qWait(400);
            QVERIFY(keeper.Changed());
        }
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(),
                 QStringLiteral("Unable to write to %1: %2")
                     .arg(QDir::toNativeSeparators(path), FullDiskReason(disk)));
        QString failedPath, error;
        QVERIFY(!keeper.Save(&failedPath, &error));
        QCOMPARE(failedPath, path);
        QCOMPARE(error, FullDiskReason(disk));
        QCOMPARE(ReadAll(path), saved);

        disk.MakeRoom();
        Append(ed, QStringLiteral(" last"));
        QTRY_VERIFY(!keeper.Changed());
        QVERIFY(ReadNotes(ReadAll(path)).Paragraphs.at(0).Runs.at(0).Text.endsWith(QStringLiteral(" last")));
        QCOMPARE(failed.size(), 1);
        // Nothing changed: the idle save writes nothing, the close still does.
        QVERIFY(QFile::remove(path));
        keeper.SaveChanges();
        QVERIFY(!QFile::exists(path));
        QVERIFY(keeper.Save());
        QVERIFY(QFile::exists(path));
    }

    void notLoadedWhole_data() {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<bool>("olderBackup");
        QTest::addColumn<bool>("linked");
        QByteArray newer = NotesOf(40);
        newer[8] = 2; // version 2
        QByteArray damaged = NotesOf(51);
        for (int i = 0; i < 20; ++i)
            damaged[damaged.size() / 3 + qsizetype{i} * 7] = char(0xEE);
        QTest::newRow("newer version") << newer << false << false;
        QTest::newRow("damaged bytes") << damaged << false << false;
        QTest::newRow("damaged, older backup there") << damaged << true << false;
        // The reported loss: the backup was a second link to the file the save then replaced.
        QTest::newRow("newer version, the user's own link") << newer << false << true;
    }

    // A file that did not load whole is kept as notes.dat.bak at once (an older backup is never
    // replaced), a file of its own holding the original bytes, and the start says so.
    void notLoadedWhole() {
        QFETCH(QByteArray, original);
        QFETCH(bool, olderBackup);
        QFETCH(bool, linked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.dat"));
        const QString real = dir.filePath(QStringLiteral("mine/real-notes.dat"));
        const QString bak = path + QStringLiteral(".bak");
        if (linked) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("mine")));
            QVERIFY(WriteAll(real, original));
            QVERIFY(QFile::link(real, path));
        } else {
            QVERIFY(WriteAll(path, original));
        }
        if (olderBackup) QVERIFY(WriteAll(bak, "an older backup"));
        TNotesEditor ed;
        TNotesKeeper keeper(ed, path, nullptr, {dir.path()});
        keeper.Load();
        bool readWhole = true;
        ReadNotes(original, &readWhole);
        QVERIFY(!readWhole);
        const QString kept = olderBackup ? path + QStringLiteral(".bak2") : bak;
        QCOMPARE(keeper.BackupPath(), kept);
        QCOMPARE(keeper.StartNotices().size(), 1);
        QVERIFY(keeper.StartNotices().at(0).contains(QDir::toNativeSeparators(kept)));
        QVERIFY(!QFileInfo(kept).isSymLink());

        QSignalSpy told(&keeper, &TNotesKeeper::BackupMade);
        Append(ed, QStringLiteral("typed"));
        QVERIFY(keeper.Save());
        QCOMPARE(ReadAll(kept), original);
        if (olderBackup) QCOMPARE(ReadAll(bak), QByteArray("an older backup"));
        QCOMPARE(told.size(), 0); // said at start already
        QVERIFY(ReadAll(path) != original);
        if (linked) {
            QVERIFY(QFileInfo(path).isSymLink()); // the user's link stays, its file holds the new notes
            QCOMPARE(ReadAll(real), ReadAll(path));
        }

        // Saved whole now: later saves keep nothing more.
        Append(ed, QStringLiteral(" again"));
        QVERIFY(keeper.Save());
        QCOMPARE(told.size(), 0);
        QCOMPARE(ReadAll(kept), original);

        // A file that loads whole, or none at all, is never copied.
        TNotesEditor other;
        TNotesKeeper whole(other, path);
        whole.Load();
        QVERIFY(whole.Save());
        QVERIFY(whole.BackupPath().isEmpty());
    }

    // Two keepers of one file, as two copies of the program: the second save over the first one's
    // words is never made; those notes go to a file of their own, which is named, and stay there.
    // A file only touched, or written with the same bytes, is saved over as before.
    void changedOnDiskIsNeverSavedOver() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.dat"));
        QVERIFY(WriteAll(path, NotesOf(3)));
        TNotesEditor a, b;
        TNotesKeeper keeperA(a, path, nullptr, {dir.path()}), keeperB(b, path, nullptr, {dir.path()});
        keeperA.Load();
        keeperB.Load();
        QSignalSpy toldA(&keeperA, &TNotesKeeper::BackupMade);

        // Touched only: nothing of anyone's would be lost.
        QFile touch(path);
        QVERIFY(touch.open(QIODevice::ReadWrite));
        QVERIFY(
            touch.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        touch.close();
        Append(a, QStringLiteral(" from A"));
        QVERIFY(keeperA.Save());
        QVERIFY(keeperA.DivertedPath().isEmpty());
        QVERIFY(
            ReadNotes(ReadAll(path)).Paragraphs.back().Runs.back().Text.endsWith(QStringLiteral("from A")));

        Append(b, QStringLiteral(" from B"));
        QVERIFY(keeperB.Save()); // B read the file before A wrote it
        const QByteArray afterB = ReadAll(path);
        QVERIFY(ReadNotes(afterB).Paragraphs.back().Runs.back().Text.endsWith(QStringLiteral("from A")));
        QVERIFY(!keeperB.DivertedPath().isEmpty());
        QVERIFY(ReadNotes(ReadAll(keeperB.DivertedPath()))
                    .Paragraphs.back()
                    .Runs.back()
                    .Text.endsWith(QStringLiteral("from B")));
        Append(b, QStringLiteral(" and more"));
        QVERIFY(keeperB.Save()); // later saves go to the same file of its own
        QCOMPARE(ReadAll(path), afterB);
        QVERIFY(ReadNotes(ReadAll(keeperB.DivertedPath()))
                    .Paragraphs.back()
                    .Runs.back()
                    .Text.endsWith(QStringLiteral("and more")));
        QCOMPARE(toldA.size(), 0);

        // The next start names it.
        TNotesEditor c;
        TNotesKeeper next(c, path, nullptr, {dir.path()});
        next.Load();
        QCOMPARE(next.StartNotices().size(), 1);
        QVERIFY(next.StartNotices().at(0).contains(QDir::toNativeSeparators(keeperB.DivertedPath())));
    }

    // In a shared temporary folder anyone may leave a file by the name of unsaved notes: only the
    // user's own regular files are named at start, never another user's file or a link.
    void onlyTheUsersOwnUnsavedNotesAreNamed() {
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        const QString own = WriteUnsavedNotes({shared}, NotesOf(2));
        QVERIFY(!own.isEmpty());
        const QString link = QDir(shared).filePath(QStringLiteral("tellary-unsaved-notes-link.dat"));
        QVERIFY(QFile::link(own, link));
        const QString strangers = QDir(shared).filePath(QStringLiteral("tellary-unsaved-notes-other.dat"));
        QVERIFY(WriteAll(strangers, NotesOf(1)));
        const bool strangerMade =
            ::geteuid() == 0 && ::chown(QFile::encodeName(strangers).constData(), 65534, 65534) == 0;
        if (!strangerMade) QFile::remove(strangers); // only root can give a file away

        QCOMPARE(FindUnsavedNotes({shared}), QStringList{own});
        TNotesEditor ed;
        TNotesKeeper keeper(ed, dir.filePath(QStringLiteral("notes.dat")), nullptr, {shared});
        keeper.Load();
        QCOMPARE(keeper.StartNotices().size(), 1);
        QVERIFY(keeper.StartNotices().at(0).contains(QDir::toNativeSeparators(own)));
        if (!strangerMade) QSKIP("not root: another user's file could not be made");
    }
};

QTEST_MAIN(NotesDiskTest)
#include "NotesDiskTest.moc"
