// What the program pays per tick and per file access.
#include "display/clock_text.h"
#include "services/ga4_request.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

#include <benchmark/benchmark.h>

using namespace tessarine;

namespace {

MonitorSettings five_world_clocks() {
    MonitorSettings s = DEFAULT_MONITOR_SETTINGS;
    Json clocks = Json::array();
    for (const char* zone :
         {"local", "Asia/Kolkata", "America/New_York", "custom", "Europe/London"})
        clocks.push_back(
            {{"label", "時計"}, {"timezone", zone}, {"offset_hours", -3}, {"show_date", true}});
    s.set("clocks", clocks);
    return s;
}

AppSettings ten_displays() {
    AppSettings s = DEFAULT_SETTINGS;
    s.set("client_id", "bench");
    for (int i = 0; i < 10; ++i) s.set_monitor_settings(QString::number(i), five_world_clocks());
    return s;
}

// One window's tick: the composition that runs every second.
void compose_default(benchmark::State& state) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(compose_clock_text(DEFAULT_MONITOR_SETTINGS, now));
}
BENCHMARK(compose_default);

// As the window composes: its world zones looked up once, at its restyle.
void compose_five_clocks(benchmark::State& state) {
    const MonitorSettings s = five_world_clocks();
    const WorldZones zones = world_zones(s);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) benchmark::DoNotOptimize(compose_clock_text(s, now, std::nullopt, zones));
}
BENCHMARK(compose_five_clocks);

// What a tick would pay to look the zones up each time.
void compose_five_clocks_looking_up_zones(benchmark::State& state) {
    const MonitorSettings s = five_world_clocks();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) benchmark::DoNotOptimize(compose_clock_text(s, now));
}
BENCHMARK(compose_five_clocks_looking_up_zones);

// What a restyle or tick pays to find its display's record in the live settings.
void lookup_display_record(benchmark::State& state) {
    const AppSettings s = ten_displays();
    for (auto _ : state) benchmark::DoNotOptimize(s.monitor_settings("7"));
}
BENCHMARK(lookup_display_record);

void serialize_large_file(benchmark::State& state) {
    const AppSettings s = ten_displays();
    for (auto _ : state) benchmark::DoNotOptimize(serialize_settings(s));
}
BENCHMARK(serialize_large_file);

void parse_large_file(benchmark::State& state) {
    const QByteArray bytes = serialize_settings(ten_displays());
    for (auto _ : state)
        benchmark::DoNotOptimize(migrate_and_merge(parse_settings_bytes(bytes).object));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(parse_large_file);

// A load and a save of the ten-display file, in a private APPDATA: what a start and a Save
// pay on the file.
void load_and_save_large_file(benchmark::State& state) {
    QTemporaryDir appdata;
    const bool had_appdata = qEnvironmentVariableIsSet("APPDATA");
    const QByteArray saved_appdata = qgetenv("APPDATA");
    qputenv("APPDATA", appdata.path().toLocal8Bit());
    const QString path = get_settings_path();
    if (!save_settings(ten_displays(), path)) state.SkipWithError("cannot write the file");
    for (auto _ : state) {
        const AppSettings s = load_settings(path);
        benchmark::DoNotOptimize(save_settings(s, path));
    }
    if (had_appdata)
        qputenv("APPDATA", saved_appdata);
    else
        qunsetenv("APPDATA");
}
BENCHMARK(load_and_save_large_file)->Unit(benchmark::kMicrosecond);

}  // namespace

// The body of one usage event, built on the GUI thread's behalf by each worker.
void analytics_body(benchmark::State& state) {
    const AppSettings settings = ten_displays();
    for (auto _ : state)
        benchmark::DoNotOptimize(ga4_request_body(settings, QStringLiteral("app_ping")));
}
BENCHMARK(analytics_body);

BENCHMARK_MAIN();
