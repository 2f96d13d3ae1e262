// Auto Filter on the largest table: the time from a changed search box to the repainted grid, for the
// keystrokes that narrow a bank-name filter over a million ABA-shaped records. The same filter steps on
// the engine alone show how much of it is the record view's rebuild.
#include "bench/BenchData.h"
#include "browser/FindFilter.h"
#include "browser/MessageTimer.h"
#include "browser/StatusPanels.h"
#include "browser/TablePage.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace tally;
using namespace tally::bench;
using namespace tellary;

namespace {

// The keystrokes measured: each step's box text before and after the key.
struct TStep {
    const char* before;
    const char* after;
};
constexpr TStep kSteps[] = {{"FIRS", "FIRST"}, {"FIRST", "FIRST "}, {"FIRST ", "FIRST N"}};

// One ABA page in a window with its status bar, in Auto Filter mode.
struct TAbaWindow {
    QWidget host;
    TTablePage* page = nullptr;
    QStatusBar* bar = nullptr;
    std::unique_ptr<TStatusPanels> status;
    std::unique_ptr<TMessageTimer> timer;
    std::unique_ptr<TSearchController> controller;

    TAbaWindow() {
        auto* layout = new QVBoxLayout(&host);
        page = new TTablePage(TableSpec(1), &host);
        bar = new QStatusBar(&host);
        layout->addWidget(page, 1);
        layout->addWidget(bar);
        status = std::make_unique<TStatusPanels>(bar);
        timer = std::make_unique<TMessageTimer>([this] { status->SetText(TStatusPanels::kMessage, {}); });
        page->DataSource().OnDataChange = [this] {
            status->ShowRecord(page->Table().RecNo(), page->Table().RecordCount());
        };
        page->Table().SetTableName(AbaFilesFor(kAbaRecords).image);
        page->Table().Open();
        controller = std::make_unique<TSearchController>(*page, *status, *timer);
        controller->AutoFilterClick();
        page->Grid()->viewport()->installEventFilter(&gridPaints);
        host.resize(1000, 640);
        host.show();
        QApplication::processEvents();
    }
    QLineEdit* BankNameBox() const { return page->SearchPanel()->Edit(1); }
    // Whatever the event loop would do before the next frame, which paints the grid when it changed;
    // only when it did not is the grid repainted here. (Repainting it after the event loop had already
    // done so counted its paint twice.)
    void Repaint() {
        gridPaints.Count = 0;
        QApplication::processEvents();
        if (gridPaints.Count == 0) page->Grid()->viewport()->repaint();
    }
    // Counts the grid's paint events.
    struct TPaintCounter : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++Count;
            return false;
        }
    } gridPaints;
};

// Made on first use and destroyed by main while the application object still exists: a widget that
// outlives QApplication crashes at exit.
std::unique_ptr<TAbaWindow> gWindow;

TAbaWindow& Window() {
    if (!gWindow) gWindow = std::make_unique<TAbaWindow>();
    return *gWindow;
}

void BM_AutoFilterKeystroke(benchmark::State& state) {
    TAbaWindow& w = Window();
    const TStep& step = kSteps[state.range(0)];
    QLineEdit* box = w.BankNameBox();
    int found = 0;
    double changeMs = 0, paintMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        box->setText(QString::fromLatin1(step.before));
        w.Repaint();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        box->setText(QString::fromLatin1(step.after)); // the change handler filters
        const auto t1 = std::chrono::steady_clock::now();
        w.Repaint();
        const auto t2 = std::chrono::steady_clock::now();
        changeMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        paintMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        found = w.page->Table().RecordCount();
    }
    state.SetLabel(std::string("\"") + step.before + "\" -> \"" + step.after + "\"");
    state.counters["found"] = found;
    // Split of the measured time: the change handler (filter and grid reset) and the repaint.
    const double n = double(state.iterations());
    state.counters["change_ms"] = changeMs / n;
    state.counters["paint_ms"] = paintMs / n;
}
BENCHMARK(BM_AutoFilterKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same steps on a table of its own, without a grid: Filter then Filtered, as the page sets them.
TTallyTable& EngineTable() {
    static TTallyTable t("TallyTable1");
    if (!t.Active()) {
        t.SetTableName(AbaFilesFor(kAbaRecords).image);
        t.SetReadOnly(true);
        t.Open();
    }
    return t;
}

void BM_EngineFilterStep(benchmark::State& state) {
    TTallyTable& t = EngineTable();
    const TStep& step = kSteps[state.range(0)];
    const std::string before = LikeCondition("BankName", step.before);
    const std::string after = LikeCondition("BankName", step.after);
    for (auto _ : state) {
        state.PauseTiming();
        t.SetFilter(before);
        t.SetFiltered(true);
        state.ResumeTiming();
        t.SetFilter(after);
        t.SetFiltered(true);
    }
    state.SetLabel(after);
    state.counters["found"] = t.RecordCount();
}
BENCHMARK(BM_EngineFilterStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One rebuild of the view alone (switching the filter on after it was off).
void BM_EngineOneRebuild(benchmark::State& state) {
    TTallyTable& t = EngineTable();
    t.SetFilter(LikeCondition("BankName", kSteps[state.range(0)].after));
    t.SetFiltered(true);
    for (auto _ : state) {
        state.PauseTiming();
        t.SetFiltered(false);
        state.ResumeTiming();
        t.SetFiltered(true);
    }
    state.counters["found"] = t.RecordCount();
}
BENCHMARK(BM_EngineOneRebuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gWindow.reset();
    return 0;
}
