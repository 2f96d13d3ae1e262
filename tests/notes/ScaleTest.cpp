// The notes at size: loading, pasting many styles and the caret status take time in proportion to
// what they handle. Each budget is many times what the work needs and far below what it took when a
// step walked the whole document (or the whole style sheet) for every piece.
#include "notes/NotesDocument.h"
#include "notes/NotesEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

using namespace tellary::notes;

namespace {

// One paragraph of `runs` runs in turn plain and bold.
TNotesData OneLongParagraph(int runs) {
    TNotesData d;
    TParagraph p;
    for (int i = 0; i < runs; ++i)
        p.Runs.push_back({i % 2 == 0 ? int(tsNormal) : int(tsHeading), {}, QStringLiteral("r%1 ").arg(i)});
    d.Paragraphs.push_back(std::move(p));
    return d;
}

// The caret's line and the document's lines counted the long way, block by block.
QString LinesTheLongWay(QTextEdit* edit) {
    QTextDocument* doc = edit->document();
    doc->documentLayout()->documentSize();
    auto linesOf = [](const QTextBlock& b) { return std::max(1, b.layout() ? b.layout()->lineCount() : 0); };
    const QTextCursor c = edit->textCursor();
    int line = 0, total = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.blockNumber() < c.block().blockNumber()) line += linesOf(b);
        total += linesOf(b);
    }
    const QTextLine tl = c.block().layout()->lineForTextPosition(c.positionInBlock());
    return QStringLiteral("Line: %1 of %2").arg(line + (tl.isValid() ? tl.lineNumber() : 0) + 1).arg(total);
}

} // namespace

class ScaleTest : public QObject {
    Q_OBJECT
  private slots:
    void loadingAParagraphOfManyRuns() {
        const QByteArray bytes = WriteNotes(OneLongParagraph(16000));
        TNotesEditor ed;
        QElapsedTimer t;
        t.start();
        ed.SetData(ReadNotes(bytes));
        ed.Editor()->document()->documentLayout()->documentSize();
        const qint64 ms = t.elapsed();
        QCOMPARE(ed.Editor()->document()->blockCount(), 1);
        QVERIFY2(ms < 3000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        TNotesData back = ed.Data();
        QCOMPARE(back.Paragraphs.at(0).Runs.size(), size_t(16000));
    }

    void pastingManyStylesOfOurOwn() {
        TNotesData d;
        TParagraph p;
        for (int i = 0; i < 32000; ++i) {
            TTextStyle s = d.Sheet.Text(tsNormal);
            s.Color = static_cast<uint32_t>(i);
            d.Sheet.TextStyles.push_back(s);
            p.Runs.push_back(
                {static_cast<int>(d.Sheet.TextStyles.size()) - 1, {}, QStringLiteral("s%1 ").arg(i)});
        }
        d.Paragraphs.push_back(std::move(p));
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(kNotesMimeType), WriteNotes(d));
        QApplication::clipboard()->setMimeData(mime);
        TNotesEditor ed;
        QElapsedTimer t;
        t.start();
        ed.Editor()->paste();
        const qint64 ms = t.elapsed();
        QCOMPARE(ed.Sheet().TextStyles.size(), size_t(kDesignTextStyles + 32000));
        QVERIFY2(ms < 5000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        // Pasted again, every style is found, none added.
        ed.Editor()->paste();
        QCOMPARE(ed.Sheet().TextStyles.size(), size_t(kDesignTextStyles + 32000));
    }

    // The caret status at every move of a long document costs the same at its start and its end, and
    // says what counting every line would say, after edits and a new width too.
    void caretStatusOfALongDocument() {
        TNotesData d;
        for (int i = 0; i < 20000; ++i) {
            TParagraph p;
            p.Runs.push_back(
                {tsNormal, {}, QStringLiteral("line %1 ").arg(i).repeated(i % 50 == 0 ? 40 : 1)});
            d.Paragraphs.push_back(std::move(p));
        }
        TNotesEditor ed;
        ed.resize(600, 400);
        ed.show();
        QString line, column;
        ed.OnCaretStatus = [&](const QString& l, const QString& c) { line = l, column = c; };
        ed.SetActive(true);
        ed.SetData(d);
        QTextEdit* edit = ed.Editor();
        edit->moveCursor(QTextCursor::End);
        QCOMPARE(line, LinesTheLongWay(edit));
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 1000; ++i)
            QTest::keyClick(edit, Qt::Key_Up);
        const qint64 ms = t.elapsed();
        QCOMPARE(line, LinesTheLongWay(edit));
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("%1 ms for 1000 moves").arg(ms)));

        // Edits that add, wrap and remove lines, a paste of paragraphs, and a narrower window.
        // (Typed at the start, each key costs Qt's own relayout of what follows: few keys here.)
        edit->moveCursor(QTextCursor::Start);
        edit->textCursor().insertText(QStringLiteral("words that wrap ").repeated(30));
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QCOMPARE(line, LinesTheLongWay(edit));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(line, LinesTheLongWay(edit));
        QTextCursor c = edit->textCursor();
        c.setPosition(5000);
        c.setPosition(9000, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        edit->cut();
        QCOMPARE(line, LinesTheLongWay(edit));
        edit->moveCursor(QTextCursor::End);
        edit->paste();
        QCOMPARE(line, LinesTheLongWay(edit));
        ed.resize(300, 400);
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(line, LinesTheLongWay(edit));
    }
};

QTEST_MAIN(ScaleTest)
#include "ScaleTest.moc"
