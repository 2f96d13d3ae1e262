// The style sheet and the notes file without any widget: conversions, twins, unused styles, the file's
// round trip, damaged files and failed saves.
#include "notes/NotesFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace tellary::notes;

namespace {

// A document touching every part of the file: run-time styles, tags, lists, properties, background.
TNotesData RichData() {
    TNotesData d;
    TTextStyle red = d.Sheet.Text(tsNormal);
    red.Color = 0x0000FF;
    red.BackColor = 0x00FFFF;
    red.Size = 14;
    const int redIndex = d.Sheet.FindOrAddText(red);
    TParaStyle right = d.Sheet.Para(0);
    right.Alignment = TAlignment::Right;
    right.LeftIndent = 40;
    const int rightIndex = d.Sheet.FindOrAddPara(right);
    const int bullets = d.Sheet.FindOrAddList(BulletListStyle());
    d.Paragraphs.push_back({0, -1, -1, 0, {{tsHeading, {}, QStringLiteral("Heading — ünïcode")}}});
    d.Paragraphs.push_back(
        {rightIndex,
         -1,
         -1,
         0,
         {{redIndex, {}, QStringLiteral("red ")},
          {tsJump1, QStringLiteral("https://example.org/?q=1&r=2"), QStringLiteral("link")}}});
    d.Paragraphs.push_back({0, bullets, 0, 0, {{tsNormal, {}, QStringLiteral("one\tcolumn")}}});
    d.Paragraphs.push_back({0, bullets, 0, 0, {{tsKeywords, {}, QStringLiteral("two")}}});
    d.Paragraphs.push_back({1, -1, -1, 0, {}});
    d.Background = 0xF0F0F0;
    d.Properties = {{QStringLiteral("Title"), QStringLiteral("My notes")}};
    return d;
}

} // namespace

class StylesTest : public QObject {
    Q_OBJECT
  private slots:
    void designSheet() {
        const TStyleSheet s = TStyleSheet::Design();
        QCOMPARE(s.TextStyles.size(), size_t(6));
        QCOMPARE(s.ParaStyles.size(), size_t(2));
        QVERIFY(s.ListStyles.empty());
        const char* names[] = {"Normal text", "Heading", "Subheading", "Keywords", "Jump 1", "Jump 2"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(s.Text(i).Name, QString::fromLatin1(names[i]));
            QCOMPARE(s.Text(i).FontName, QStringLiteral("Arial"));
            QCOMPARE(s.Text(i).Size, 10);
            QVERIFY(s.Text(i).Standard);
        }
        QVERIFY(s.Text(tsHeading).Bold && s.Text(tsHeading).Color == 0xFF0000);
        QVERIFY(s.Text(tsSubheading).Bold && s.Text(tsSubheading).Color == 0x800000);
        QVERIFY(s.Text(tsKeywords).Italic && s.Text(tsKeywords).Color == 0x000080);
        QVERIFY(s.Text(tsJump1).Hypertext && s.Text(tsJump1).Underline && s.Text(tsJump1).Color == 0xFF0000);
        QVERIFY(s.Text(tsJump2).Hypertext && s.Text(tsJump2).Underline && s.Text(tsJump2).Color == 0x008000);
        QCOMPARE(s.Para(1).Alignment, TAlignment::Center);
    }

    // Bold on then off finds the original again: one new style, marked not standard.
    void findOrAddAddsAtMostOneCopy() {
        TStyleSheet s = TStyleSheet::Design();
        TToolbarState t;
        t.Bold = true;
        const int bold = s.FindOrAddText(ConvertText(s.Text(tsNormal), 1, t));
        QCOMPARE(bold, 6);
        QVERIFY(!s.Text(bold).Standard);
        QCOMPARE(s.FindOrAddText(ConvertText(s.Text(tsNormal), 1, t)), bold);
        t.Bold = false;
        QCOMPARE(s.FindOrAddText(ConvertText(s.Text(bold), 1, t)), int(tsNormal));
        QCOMPARE(s.TextStyles.size(), size_t(7));
    }

    void sizeBoxText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::newRow("number") << "14" << 14;
        QTest::newRow("empty") << "" << 10;
        QTest::newRow("not a number") << "x1" << 10;
        QTest::newRow("three digits") << "999" << 999;
        QTest::newRow("zero draws at the smallest size") << "0" << 1;
    }
    void sizeBoxText() {
        QFETCH(QString, text);
        QFETCH(int, size);
        TToolbarState t;
        t.SizeText = text;
        QCOMPARE(ConvertText(TTextStyle{}, 6, t).Size, size);
    }

    void paragraphConversions() {
        TToolbarState t;
        TParaStyle p;
        for (int i = 0; i < 10; ++i)
            p = ConvertPara(p, 2, t);
        QCOMPARE(p.LeftIndent, 200);
        p.LeftIndent = 10;
        QCOMPARE(ConvertPara(p, 3, t).LeftIndent, 0);

        // The first button down wins; all four up justifies.
        t.AlignDown = {false, true, true, false};
        QCOMPARE(ConvertPara(p, 1, t).Alignment, TAlignment::Center);
        t.AlignDown = {false, false, false, false};
        QCOMPARE(ConvertPara(p, 1, t).Alignment, TAlignment::Justify);
    }

    void colorMenu() {
        const auto& items = ColorMenuItems();
        QCOMPARE(QString::fromLatin1(items.front().Name), QStringLiteral("Auto"));
        QCOMPARE(items.front().Tag, 16);
        QCOMPARE(ColorOfTag(16), kNoColor);
        QCOMPARE(ColorOfTag(9), 0x0000FFu);  // red in the low byte
        QCOMPARE(ColorOfTag(12), 0xFF0000u); // blue
        QCOMPARE(ColorOfTag(17), 0u);
        QCOMPARE(ColorOfTag(-1), 0u);
        TToolbarState t;
        t.CurrentBackColor = ColorOfTag(9);
        const TTextStyle back = ConvertText(TTextStyle{}, 8, t);
        QCOMPARE(back.BackColor, 0x0000FFu);
        QCOMPARE(back.Color, kNoColor);
    }

    void hypertextTwins() {
        TStyleSheet s = TStyleSheet::Design();
        const int link = s.HypertextTwin(tsHeading, true);
        const TTextStyle& l = s.Text(link);
        QVERIFY(l.Hypertext && l.Underline && l.Bold && !l.Standard);
        QCOMPARE(l.Color, kLinkColor);
        QCOMPARE(s.HypertextTwin(tsHeading, true), link);
        // Plain twin of the normal text's link twin is the normal text itself.
        QCOMPARE(s.HypertextTwin(s.HypertextTwin(tsNormal, true), false), int(tsNormal));
    }

    void fileRoundTrip() {
        const TNotesData d = RichData();
        const QByteArray bytes = WriteNotes(d);
        bool complete = false;
        const TNotesData back = ReadNotes(bytes, &complete);
        QVERIFY(complete);
        QVERIFY(back.Paragraphs == d.Paragraphs);
        QCOMPARE(back.Sheet.TextStyles.size(), d.Sheet.TextStyles.size());
        QVERIFY(back.Sheet.TextStyles.back().SameAs(d.Sheet.TextStyles.back()));
        QVERIFY(!back.Sheet.TextStyles.back().Standard);
        QCOMPARE(back.Background, d.Background);
        QCOMPARE(back.Properties, d.Properties);
        QCOMPARE(WriteNotes(back), bytes);
    }

    // Every cut of a good file, and a few broken headers, read without harm and keep what came first.
    void damagedFile() {
        const QByteArray bytes = WriteNotes(RichData());
        size_t lastParagraphs = 0;
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            bool complete = true;
            const TNotesData d = ReadNotes(bytes.left(n), &complete);
            QVERIFY(!complete);
            QVERIFY(d.Sheet.TextStyles.size() >= 6 && d.Sheet.ParaStyles.size() >= 2);
            QVERIFY(d.Paragraphs.size() >= lastParagraphs);
            lastParagraphs = d.Paragraphs.size();
            for (const TParagraph& p : d.Paragraphs)
                for (const TRun& r : p.Runs)
                    QVERIFY(r.Style >= 0 && r.Style < int(d.Sheet.TextStyles.size()));
        }
        QCOMPARE(lastParagraphs, RichData().Paragraphs.size() - 1); // all but the one cut at its end

        QByteArray newer = bytes;
        newer[8] = 2; // a version this reader does not know
        QVERIFY(ReadNotes(newer).Paragraphs.empty());
        QVERIFY(ReadNotes(QByteArray("not notes at all")).Paragraphs.empty());
        QByteArray huge = bytes.left(12);
        huge.append("\xff\xff\xff\x7f", 4); // a style count no file can hold
        QCOMPARE(ReadNotes(huge).Sheet.TextStyles.size(), size_t(6));
    }

    // Paragraphs that share a list id but not its style or level are parted on reading; the ids they
    // get must read back as they were written, even when the file already uses the highest id.
    void clashingListIdsSettleInOneRead() {
        TNotesData d = RichData();
        const int bullets = d.Paragraphs[2].List;
        const int highest = 1 << 20;
        d.Paragraphs.push_back({0, bullets, highest, 3, {{tsNormal, {}, QStringLiteral("a")}}});
        d.Paragraphs.push_back({0, bullets, highest, 0, {{tsNormal, {}, QStringLiteral("b")}}});
        d.Paragraphs.push_back({0, bullets, 0, 2, {{tsNormal, {}, QStringLiteral("c")}}});
        const TNotesData once = ReadNotes(WriteNotes(d));
        const auto& p = once.Paragraphs;
        QCOMPARE(p[2].ListId, p[3].ListId);
        QCOMPARE(p[5].ListId, highest);
        std::set<int> ids{p[2].ListId, p[5].ListId, p[6].ListId, p[7].ListId};
        QCOMPARE(ids.size(), size_t(4)); // each clash got an id of its own
        const QByteArray written = WriteNotes(once);
        const TNotesData twice = ReadNotes(written);
        QVERIFY(twice.Paragraphs[6].ListId != twice.Paragraphs[2].ListId); // not joined to another list
        QCOMPARE(WriteNotes(twice), written);
    }

    void unusedStylesDeleted() {
        TNotesData d = RichData();
        TTextStyle unused = d.Sheet.Text(tsNormal);
        unused.Italic = true;
        d.Sheet.TextStyles.insert(d.Sheet.TextStyles.begin() + 6, unused); // before the used red copy
        d.Sheet.TextStyles[6].Standard = false;
        for (TParagraph& p : d.Paragraphs)
            for (TRun& r : p.Runs)
                if (r.Style == 6) r.Style = 7;
        d.Sheet.FindOrAddList(TListStyle{QStringLiteral("Unused"), {TListLevel{false}}, false});
        TParaStyle unusedPara;
        unusedPara.LeftIndent = 100;
        d.Sheet.FindOrAddPara(unusedPara);

        DeleteUnusedStyles(d);
        QCOMPARE(d.Sheet.TextStyles.size(), size_t(7)); // the design styles stay, used or not
        QCOMPARE(d.Sheet.ParaStyles.size(), size_t(3));
        QCOMPARE(d.Sheet.ListStyles.size(), size_t(1));
        QCOMPARE(d.Paragraphs[1].Runs[0].Style, 6);
        QCOMPARE(d.Sheet.Text(6).Color, 0x0000FFu);
        QVERIFY(d.Paragraphs == RichData().Paragraphs);
    }

    void saveReplacesAtomically() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.dat"));
        QString error;
        QVERIFY(SaveNotesFile(path, QByteArray("first"), &error));
        QVERIFY(SaveNotesFile(path, QByteArray("second"), &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("second"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("notes.dat")});

        // A folder that cannot take the file (its "folder" is a file): refused with a reason.
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QVERIFY(SaveNotesFile(blocker, QByteArray("x")));
        QVERIFY(!SaveNotesFile(blocker + QStringLiteral("/notes.dat"), QByteArray("x"), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(StylesTest)
#include "StylesTest.moc"
