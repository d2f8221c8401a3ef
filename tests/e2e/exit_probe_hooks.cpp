// Linked with the program's own main() into a test build: at application start it points
// the analytics at TESSARINE_TEST_GA4_ENDPOINT and lets SIGUSR1 quit the event loop, as
// the tray menu's Exit does.

#include "services/analytics.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>
#include <csignal>

namespace {

int quit_pipe[2] = {-1, -1};

void on_sigusr1(int) {
    const char byte = 'q';
    [[maybe_unused]] const ssize_t n = write(quit_pipe[1], &byte, 1);
}

void install_hooks() {
    tessarine::AnalyticsConfig config;
    config.enable_tracking = true;
    config.measurement_id = QStringLiteral("G-EXITPROBE1");
    config.api_secret = QStringLiteral("exit_probe_secret_0000");
    config.endpoint = qEnvironmentVariable("TESSARINE_TEST_GA4_ENDPOINT");
    // Long enough that the worker is surely still waiting when the quit comes.
    config.timeout_ms = 120000;
    tessarine::set_analytics_config(config);

    if (pipe(quit_pipe) != 0) qFatal("no pipe");
    auto* const notifier =
        new QSocketNotifier(quit_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    std::signal(SIGUSR1, on_sigusr1);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_hooks)
