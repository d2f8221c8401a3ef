#include "app/clock_manager.h"

#include "dialog/resources.h"
#include "dialog/settings_dialog.h"
#include "display/screen_targets.h"
#include "services/analytics.h"
#include "services/autostart.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>

#include <memory>

namespace tessarine {

ClockManager::ClockManager() : settings(load_settings()) {
    // A setting that says on while nothing starts at logon (the entry removed by an
    // uninstall, or naming the folder the program was moved from) is put right here.
    restore_autostart_entry(settings.autostart());
    setup_tray_icon();

    send_ga4_event(QStringLiteral("app_open"));
    ga4_timer = new QTimer(this);
    ga4_timer->setObjectName(QStringLiteral("ga4_timer"));
    connect(ga4_timer, &QTimer::timeout, this, [] { send_ga4_event(QStringLiteral("app_ping")); });
    ga4_timer->start(GA4_PING_INTERVAL_MS);

    apply_preview(settings);

    connect(qApp, &QGuiApplication::screenRemoved, this, &ClockManager::on_screen_removed);
    // With no window left (every screen was gone), the first screen to return gets the
    // clocks back; otherwise added screens wait for the next rebuild.
    connect(qApp, &QGuiApplication::screenAdded, this, [this] {
        if (windows.isEmpty()) queue_rebuild();
    });
    start_tick();
}

ClockManager::~ClockManager() {
    qDeleteAll(windows);
}

namespace {
// How far past a wall-clock second a tick may fall before it is phased again: the time on
// show is then at most this late.
constexpr int TICK_PHASE_SLACK_MS = 150;
int ms_into_second() {
    return static_cast<int>(QDateTime::currentMSecsSinceEpoch() % 1000);
}
}  // namespace

void ClockManager::start_tick() {
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] {
        update_all_clocks();
        // The timer runs on the monotonic clock; the wall clock is slewed or set apart
        // from it, so the phase is checked at every tick.
        if (ms_into_second() > TICK_PHASE_SLACK_MS) phase_tick();
    });
    phase_tick();
}

void ClockManager::phase_tick() {
    // Just past a second boundary, so the seconds on show change when the system clock's
    // do rather than up to a second late. A precise timer keeps the phase.
    timer->stop();
    QTimer::singleShot(1000 - ms_into_second() + 5, Qt::PreciseTimer, this, [this] {
        update_all_clocks();
        timer->start();
    });
}

void ClockManager::apply_preview(const AppSettings& new_settings) {
    const bool rebuild =
        windows.isEmpty() || monitor_values_differ(settings.monitor(), new_settings.monitor());
    settings = new_settings;
    ++revision_;
    if (rebuild) {
        rebuild_windows();
    } else {
        for (ClockWindow* w : windows) w->apply_style();
    }
}

void ClockManager::rebuild_windows() {
    for (ClockWindow* w : windows) w->retire();
    windows.clear();

    const QList<QScreen*> screens = QGuiApplication::screens();
    const int primary = static_cast<int>(screens.indexOf(primary_screen()));
    for (const DisplayTarget& t :
         resolve_display_targets(settings.monitor(), static_cast<int>(screens.size()), primary))
        create_window(t.key, screens[t.screen]);
}

QScreen* ClockManager::primary_screen() const {
    return QGuiApplication::primaryScreen();
}

void ClockManager::create_window(const QString& idx_str, QScreen* screen) {
    auto* window = new ClockWindow(idx_str, screen, this);
    window->show();
    windows.append(window);
}

void ClockManager::update_all_clocks() {
    for (ClockWindow* w : windows) w->update_time();
}

void ClockManager::on_screen_removed(QScreen* screen) {
    bool affected = false;
    for (ClockWindow* w : windows) affected |= (w->target_screen == screen || !w->target_screen);
    if (affected) queue_rebuild();
}

void ClockManager::queue_rebuild() {
    if (rebuild_queued_) return;
    // Rebuild once the platform has finished changing its screens.
    rebuild_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rebuild_queued_ = false;
            rebuild_windows();
        },
        Qt::QueuedConnection);
}

namespace {
// What the tray shows without an icon file: nothing, on a slot that still opens the menu.
// Qt warns when a tray icon without any icon is shown, so it gets a transparent one.
QIcon blank_icon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}
}  // namespace

void ClockManager::setup_tray_icon() {
    tray_icon = new QSystemTrayIcon(this);
    const QIcon icon = app_icon();
    tray_icon->setIcon(icon.isNull() ? blank_icon() : icon);
    tray_menu_.reset(create_menu());
    tray_icon->setContextMenu(tray_menu_.get());
    tray_icon->show();
}

QMenu* ClockManager::create_menu() {
    auto* menu = new QMenu();
    QAction* const general =
        menu->addAction(QString::fromUtf8("⚙️ 時計の設定 (Settings)"));
    connect(general, &QAction::triggered, this, [this] { open_settings(0); });
    QAction* const appearance = menu->addAction(QString::fromUtf8("🎨 外観・世界時計の設定"));
    connect(appearance, &QAction::triggered, this, [this] { open_settings(1); });
    menu->addSeparator();
    QAction* const quit = menu->addAction(QString::fromUtf8("❌ 終了する (Exit)"));
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    return menu;
}

void ClockManager::open_settings(int target_tab) {
    if (settings_dialog && settings_dialog->isVisible()) {
        settings_dialog->tabs->setCurrentIndex(target_tab);
        settings_dialog->raise();
        settings_dialog->activateWindow();
        return;
    }
    const AppSettings snapshot = settings;
    const auto dialog = std::make_unique<SettingsDialog>(this, settings, target_tab);
    settings_dialog = dialog.get();
    // Not modal: on X11 the tray icon and its menu are windows of ours, which a modal dialog
    // would block, and a second choice from the menu must reach the branch above. The loop
    // below still returns only once the dialog has closed, as exec() would.
    QEventLoop loop;
    connect(dialog.get(), &QDialog::finished, &loop, &QEventLoop::quit);
    dialog->show();
    // The tick and the overlays go on while the loop runs.
    loop.exec(QEventLoop::DialogExec);
    if (dialog->result() == QDialog::Accepted)
        apply_preview(settings);  // the last preview, restyled
    else
        apply_preview(snapshot);
    settings_dialog = nullptr;
}

}  // namespace tessarine
