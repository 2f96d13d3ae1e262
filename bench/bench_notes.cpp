// The notes at size: loading "notes.dat" into the editor (read, build the document, lay it out) for one
// paragraph of many runs and for many paragraphs of a few, pasting many styles in our own clipboard
// format, and one caret move with its status in a long document. Each should grow in proportion to its
// size; the complexity line of each family says whether it does. Whole files of 1 to 16 MB give the time
// the start waits for them and the time their layout takes afterwards.
#include "notes/NotesDocument.h"
#include "notes/NotesEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTextCursor>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace tellary::notes;

namespace {

// `paragraphs` paragraphs of `runs` runs each, in turn plain and bold so that none are joined.
QByteArray NotesFile(int paragraphs, int runs) {
    TNotesData d;
    for (int i = 0; i < paragraphs; ++i) {
        TParagraph p;
        for (int k = 0; k < runs; ++k)
            p.Runs.push_back(
                {k % 2 == 0 ? int(tsNormal) : int(tsHeading), {}, QStringLiteral("w%1 ").arg(k)});
        d.Paragraphs.push_back(std::move(p));
    }
    return WriteNotes(d);
}

void Load(benchmark::State& state, int paragraphs, int runs) {
    const QByteArray bytes = NotesFile(paragraphs, runs);
    TNotesEditor ed;
    ed.resize(800, 600);
    for (auto _ : state) {
        ed.SetData(ReadNotes(bytes));
        ed.Editor()->document()->documentLayout()->documentSize(); // laid out, as at start
    }
    state.SetComplexityN(int64_t(paragraphs) * runs);
    state.counters["bytes"] = double(bytes.size());
}

void BM_LoadOneParagraph(benchmark::State& state) {
    Load(state, 1, int(state.range(0)));
}
BENCHMARK(BM_LoadOneParagraph)
    ->RangeMultiplier(4)
    ->Range(500, 32000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_LoadParagraphsOfTenRuns(benchmark::State& state) {
    Load(state, int(state.range(0)), 10);
}
BENCHMARK(BM_LoadParagraphsOfTenRuns)
    ->RangeMultiplier(4)
    ->Range(200, 12800)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Whole notes files of 1 to 16 MB (the largest the program reads), read and set into the editor as at
// start: what holds the splash. The layout follows in steps from the message loop, measured apart.
void BM_OpenWholeFile(benchmark::State& state) {
    const int paragraphs = int(state.range(0)) * 22300; // 47 bytes each: about 1 MB per 22300
    const QByteArray bytes = NotesFile(paragraphs, 2);
    TNotesEditor ed;
    ed.resize(800, 600);
    ed.show(); // laid out as on the screen
    double laidOutMs = 0;
    for (auto _ : state) {
        ed.SetData(ReadNotes(bytes));
        state.PauseTiming();
        QElapsedTimer clock;
        clock.start();
        // Laid out once the document's height has stopped growing for 20 steps (0.4 s of it idle).
        QAbstractTextDocumentLayout* layout = ed.Editor()->document()->documentLayout();
        qreal last = -1;
        for (int still = 0; still < 20;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            const qreal h = layout->documentSize().height();
            still = h == last ? still + 1 : 0;
            if (h == last) QThread::msleep(20); // the steps come on a timer
            last = h;
        }
        laidOutMs = double(clock.elapsed());
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes.size());
    state.counters["laid_out_ms"] = laidOutMs;
}
BENCHMARK(BM_OpenWholeFile)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PasteStyles(benchmark::State& state) {
    TNotesData d;
    TParagraph p;
    for (int i = 0; i < state.range(0); ++i) {
        TTextStyle s = d.Sheet.Text(tsNormal);
        s.Color = uint32_t(i);
        d.Sheet.TextStyles.push_back(s);
        p.Runs.push_back({int(d.Sheet.TextStyles.size()) - 1, {}, QStringLiteral("s%1 ").arg(i)});
    }
    d.Paragraphs.push_back(std::move(p));
    const QByteArray bytes = WriteNotes(d);
    for (auto _ : state) {
        state.PauseTiming();
        auto ed = std::make_unique<TNotesEditor>();
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(kNotesMimeType), bytes);
        QApplication::clipboard()->setMimeData(mime);
        state.ResumeTiming();
        ed->Editor()->paste();
        state.PauseTiming();
        ed.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PasteStyles)->RangeMultiplier(4)->Range(500, 32000)->Unit(benchmark::kMillisecond)->Complexity();

// One caret move up with the Notes page active (the status bar's line and column), near the end.
void BM_CaretMove(benchmark::State& state) {
    TNotesEditor ed;
    ed.resize(800, 600);
    ed.show();
    int shown = 0;
    ed.OnCaretStatus = [&shown](const QString&, const QString&) { ++shown; };
    ed.SetActive(true);
    ed.SetData(ReadNotes(NotesFile(int(state.range(0)), 2)));
    ed.Editor()->moveCursor(QTextCursor::End);
    bool up = true;
    for (auto _ : state) {
        ed.Editor()->moveCursor(up ? QTextCursor::Up : QTextCursor::Down);
        up = !up;
    }
    state.SetComplexityN(state.range(0));
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_CaretMove)->RangeMultiplier(4)->Range(1250, 20000)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
