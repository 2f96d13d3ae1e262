// Column-title sorting on the largest table: the time from a click on a title to the repainted grid on a
// page of a million ABA-shaped records, for the first click on a column (its order computed afresh) and
// for the clicks after it (the other direction, and back to a column sorted before).
#include "bench/BenchData.h"
#include "browser/GridModel.h"
#include "browser/TablePage.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <memory>

using namespace tally;
using namespace tally::bench;
using namespace tellary;

namespace {

// Counts a widget's paint events.
struct TPaintCounter : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Count;
        return false;
    }
};

// One ABA page shown in a window, its table opened as the program opens it.
struct TAbaPage {
    QWidget host;
    TTablePage* page = nullptr;
    TPaintCounter paints;
    TAbaPage() {
        page = new TTablePage(TableSpec(1), &host);
        page->Table().SetTableName(AbaFilesFor(BenchRecords()).image);
        page->Table().Open();
        page->Grid()->viewport()->installEventFilter(&paints);
        host.resize(1000, 640);
        page->resize(1000, 640);
        host.show();
        QApplication::processEvents();
    }
    int ColumnOf(const char* field) const {
        for (int c = 0; c < page->Model()->columnCount(); ++c)
            if (page->Model()->Column(c).FieldName == field) return c;
        return -1;
    }
    // A click on the column's title, as the header reports it, and the frame that follows it: the event
    // loop paints the grid when it changed; only when it did not is it repainted here.
    void Click(int column) {
        paints.Count = 0;
        emit page->Grid()->horizontalHeader()->sectionClicked(column);
        QApplication::processEvents();
        if (paints.Count == 0) page->Grid()->viewport()->repaint();
    }
};

// Made on first use and destroyed by main while the application object still exists.
std::unique_ptr<TAbaPage> gPage;

const char* const kColumns[] = {"BankName", "BankCity", "ABANumber", "BankAddress"};

// The first click on a column of a page just opened: each round opens the page afresh (not timed).
void BM_FirstTitleClick(benchmark::State& state) {
    const char* field = kColumns[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        gPage.reset();
        gPage = std::make_unique<TAbaPage>();
        const int column = gPage->ColumnOf(field);
        state.ResumeTiming();
        gPage->Click(column);
    }
    state.SetLabel(field);
    state.counters["records"] = gPage->page->Table().RecordCount();
}
BENCHMARK(BM_FirstTitleClick)->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Clicks after the first: the same title again (the other direction) and a column sorted before.
void BM_LaterTitleClick(benchmark::State& state) {
    if (!gPage) gPage = std::make_unique<TAbaPage>();
    const int name = gPage->ColumnOf("BankName"), city = gPage->ColumnOf("BankCity");
    gPage->Click(name);
    gPage->Click(city);
    for (auto _ : state) {
        gPage->Click(state.range(0) == 0 ? city : name); // 0: direction; 1: back to the other column
        if (state.range(0) == 1) {
            state.PauseTiming();
            gPage->Click(city);
            state.ResumeTiming();
        }
    }
    state.SetLabel(state.range(0) == 0 ? "same title again" : "a title clicked before");
}
BENCHMARK(BM_LaterTitleClick)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gPage.reset();
    return 0;
}
