// What the overlays pay on the GUI thread: a tick whose text did not change, and a
// restyling preview (apply_preview keeping the monitor value), for one and three windows.
// Runs on Qt's offscreen platform with three screens and a private APPDATA.
#include "app/clock_manager.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tessarine;

namespace {

// A manager whose windows see a time that stands still, so that every tick composes the
// text on show.
class FrozenClockManager : public ClockManager {
  public:
    QDateTime now_utc() const override { return frozen; }
    const QDateTime frozen = QDateTime::currentDateTimeUtc();
};

FrozenClockManager* manager = nullptr;

// The manager showing one window ("0") or one per screen ("all").
void show_windows(int count) {
    AppSettings s = manager->settings;
    s.set("monitor", count == 1 ? "0" : "all");
    manager->apply_preview(s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    manager->update_all_clocks();  // now showing the frozen time
    QCoreApplication::processEvents();
}

void unchanged_tick(benchmark::State& state) {
    show_windows(static_cast<int>(state.range(0)));
    for (auto _ : state) manager->update_all_clocks();
    state.counters["per_window"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * manager->windows.size(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(unchanged_tick)->Arg(1)->Arg(3);

// The restyle alone, as apply_preview runs it from a control's signal.
void preview_restyle(benchmark::State& state) {
    show_windows(static_cast<int>(state.range(0)));
    const AppSettings edited = manager->settings;
    for (auto _ : state) manager->apply_preview(edited);
    QCoreApplication::processEvents();
}
BENCHMARK(preview_restyle)->Arg(1)->Arg(3);

// The restyle and the repaint it asks for: one step of a dragged slider. Second argument:
// 0 nothing changes, 1 the background opacity changes (the background is rendered anew),
// 2 the padding changes (the label's style sheet and the window's size change).
void preview_restyle_and_paint(benchmark::State& state) {
    show_windows(static_cast<int>(state.range(0)));
    const char* const dragged[] = {nullptr, "bg_opacity", "padding"};
    const char* const key = dragged[state.range(1)];
    AppSettings edited = manager->settings;
    int step = 0;
    for (auto _ : state) {
        if (key) {
            MonitorSettings m = edited.monitor_settings("0");
            m.set(key, 10 + step++ % 40);
            edited.set_monitor_settings("0", m);
        }
        manager->apply_preview(edited);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(preview_restyle_and_paint)->ArgsProduct({{1, 3}, {0, 1, 2}});

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform warns that it cannot raise windows at every show.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    qputenv("APPDATA", QDir(work.path()).filePath("appdata").toLocal8Bit());
    qputenv("TMPDIR", work.path().toLocal8Bit());
    const QString screens = QDir(work.path()).filePath("screens.json");
    QFile config(screens);
    if (!config.open(QIODevice::WriteOnly)) return 1;
    config.write(R"({"screens": [
        {"name": "a", "x": 0, "y": 0, "width": 1920, "height": 1080},
        {"name": "b", "x": 1920, "y": 0, "width": 1920, "height": 1080},
        {"name": "c", "x": 3840, "y": 0, "width": 1920, "height": 1080}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());

    SETTINGS_FILE();
    QApplication app(argc, argv);
    auto frozen = std::make_unique<FrozenClockManager>();
    manager = frozen.get();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
