// Linked with the program's own main() into a test build. At application start it points
// the analytics at TESSARINE_TEST_GA4_ENDPOINT (tracking stays off without one) and the
// announcements at TESSARINE_TEST_ANNOUNCEMENTS_URL. SIGUSR2 opens the settings dialog
// through the tray menu's settings entry, or its appearance entry when
// TESSARINE_TEST_OPEN_APPEARANCE is set; while the dialog is open, SIGUSR2 presses its Save
// button instead. SIGUSR1 quits the event loop, as the tray menu's
// Exit does, and first prints how many network workers are still running. With
// TESSARINE_TEST_STOP_AT_START set the process stops itself (SIGSTOP) once the hooks are in
// place, inside the application object's construction: a signal sent while it is stopped
// arrives at that exact moment of start-up when it is continued.

#include "services/analytics.h"
#include "services/announcement_fetch.h"
#include "services/http_client.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSocketNotifier>

#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int signal_number) {
    const char byte = signal_number == SIGUSR2 ? 'o' : 'q';
    [[maybe_unused]] const ssize_t n = write(signal_pipe[1], &byte, 1);
}

// The user's way in: the tray menu's settings entry (the general tab), or the appearance
// entry (the editors on show at once).
void open_settings_from_tray_menu() {
    const QString entry =
        QString::fromUtf8(qEnvironmentVariableIsSet("TESSARINE_TEST_OPEN_APPEARANCE")
                              ? "🎨 外観・世界時計の設定"
                              : "⚙️ 時計の設定 (Settings)");
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* const menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* action : menu->actions()) {
                if (action->text() == entry) {
                    action->trigger();  // runs the modal dialog until it closes
                    return;
                }
            }
        }
    }
    qFatal("the tray menu has no settings entry");
}

// The open dialog's Save button, as a user presses it; false when no dialog is on show.
bool press_save_of_open_dialog() {
    const QString save = QString::fromUtf8("設定を保存して閉じる (Save)");
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        for (QPushButton* button : widget->findChildren<QPushButton*>()) {
            if (button->text() == save) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

void open_or_save() {
    if (!press_save_of_open_dialog()) open_settings_from_tray_menu();
}

void on_signal_byte() {
    char byte = 0;
    if (read(signal_pipe[0], &byte, 1) != 1) return;
    if (byte == 'o') {
        // Not from inside the notifier's own signal: the dialog's loop runs long.
        QMetaObject::invokeMethod(qApp, open_or_save, Qt::QueuedConnection);
        return;
    }
    std::printf("workers in flight at quit: %d\n", tessarine::workers_in_flight());
    std::fflush(stdout);
    QCoreApplication::quit();
}

void install_hooks() {
    // A request process of the probe's is the program's, untouched: its output is the reply.
    if (qEnvironmentVariableIsSet(tessarine::REQUEST_PROCESS_VARIABLE)) return;
    tessarine::AnalyticsConfig config;
    config.endpoint = qEnvironmentVariable("TESSARINE_TEST_GA4_ENDPOINT");
    config.enable_tracking = !config.endpoint.isEmpty();
    config.measurement_id = QStringLiteral("G-EXITPROBE1");
    config.api_secret = QStringLiteral("exit_probe_secret_0000");
    // Long enough that the worker is surely still waiting when the quit comes.
    config.timeout_ms = 120000;
    tessarine::set_analytics_config(config);

    if (qEnvironmentVariableIsSet("TESSARINE_TEST_ANNOUNCEMENTS_URL")) {
        tessarine::AnnouncementFetchConfig& fetch = tessarine::default_announcement_fetch_config();
        fetch.url = qEnvironmentVariable("TESSARINE_TEST_ANNOUNCEMENTS_URL");
        fetch.timeout_ms = 120000;
        fetch.pause_ms = 120000;  // so that waiting out a pause shows as well
    }

    if (pipe(signal_pipe) != 0) qFatal("no pipe");
    auto* const notifier =
        new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, on_signal_byte);
    std::signal(SIGUSR1, on_signal);
    std::signal(SIGUSR2, on_signal);
    // Signals sent before this point would end the process; the tests wait for this line.
    std::printf("hooks ready\n");
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("TESSARINE_TEST_STOP_AT_START")) std::raise(SIGSTOP);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_hooks)
