// What a display's clock list costs the appearance editor on the GUI thread: building the
// editor (as the dialog does when it opens) and deleting a row, for lists from what the
// editor adds to what a hand-edited file may hold. "rows" is the rows on show, "MB" the
// resident memory the shown editor adds (read it from one size per process: the allocator
// reuses what earlier runs freed). Runs on Qt's offscreen platform unless told otherwise.
#include "dialog/monitor_config_widget.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tessarine;

namespace {

MonitorSettings with_clocks(std::int64_t count) {
    Json clocks = Json::array();
    for (std::int64_t i = 0; i < count; ++i)
        clocks.push_back({{"label", "Tokyo"},
                          {"timezone", "Asia/Tokyo"},
                          {"offset_hours", 0},
                          {"show_date", true}});
    MonitorSettings s;
    s.set("clocks", clocks);
    return s;
}

double resident_mb() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1 << 20) : 0;
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The editor in a scroll area of the dialog's size, as the dialog's page holds it.
std::unique_ptr<QScrollArea> shown_in_page(MonitorConfigWidget* editor) {
    auto page = std::make_unique<QScrollArea>();
    page->setWidgetResizable(true);
    page->setWidget(editor);
    page->resize(500, 600);
    page->show();
    QCoreApplication::processEvents();
    return page;
}

// Built, laid out and shown, as the dialog's page is when it opens.
void open_editor(benchmark::State& state) {
    const MonitorSettings stored = with_clocks(state.range(0));
    double added = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const double before = resident_mb();
        auto* const editor = new MonitorConfigWidget(stored);
        auto page = shown_in_page(editor);
        added = std::max(added, resident_mb() - before);
        rows = editor->clock_widgets.size();
        page.reset();
        settle();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MB"] = added;
}
BENCHMARK(open_editor)
    ->Arg(5)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

// The first row's delete button on a shown editor of that many rows, until the rows that
// replaced them are on show.
void delete_row(benchmark::State& state) {
    const MonitorSettings stored = with_clocks(state.range(0));
    auto* const editor = new MonitorConfigWidget(stored);
    const auto page = shown_in_page(editor);
    for (auto _ : state) {
        editor->clock_widgets.front().delete_btn->click();
        settle();
        state.PauseTiming();
        editor->settings = stored;
        editor->rebuild_clock_items_ui();
        settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(delete_row)->Arg(5)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    // Fonts, style and the platform's first window are paid once, before any figure.
    shown_in_page(new MonitorConfigWidget(with_clocks(5))).reset();
    settle();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
