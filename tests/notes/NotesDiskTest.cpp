// The notes on the disk: a save on a full disk keeps the old file and says why.
#include "notes/NotesEditor.h"
#include "tests/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace tellary::notes;
using tellary::test::TFullDisk;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Append(TNotesEditor& ed, const QString& text) {
    QTextCursor c(ed.Editor()->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text);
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
};

QTEST_MAIN(NotesDiskTest)
#include "NotesDiskTest.moc"
