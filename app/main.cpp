#include "app/clock_manager.h"
#include "app/platform_choice.h"
#include "app/qt_translation.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "services/http_client.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    // A request of this program's own, in a process that can be ended whatever its
    // network thread does; nothing of the clock runs.
    const int request_code = tessarine::run_request_process(argc, argv);
    if (request_code >= 0) return request_code;
    tessarine::catch_termination_signals();
    // Fixes the settings path and creates its folder, before anything else.
    tessarine::SETTINGS_FILE();

    // Taken before anything needs a display: a second start ends here silently, with or
    // without one.
    tessarine::SingleInstanceGuard guard(QStringLiteral("Tessarine_Lock"),
                                         QFileInfo(tessarine::SETTINGS_FILE()).absolutePath());
    if (!guard.try_lock()) return 0;

    tessarine::select_qpa_platform(argc, argv);
    const QByteArray no_display = tessarine::missing_display_message(argc, argv);
    if (!no_display.isEmpty()) {
        std::fputs(no_display.constData(), stderr);
        return 1;
    }
    tessarine::PlatformStartWatch platform_start;
    QApplication app(argc, argv);
    platform_start.end();
    // Ended before it ran: as Exit, nothing more is done.
    if (tessarine::termination_requested()) return 0;
    // Saves cut short by a crash leave their temporary files; no other instance uses them.
    tessarine::remove_stale_temporary_files();
    tessarine::quit_on_termination_signals();
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own dialogs and menus speak Japanese like the rest; without the file, English.
    tessarine::install_qt_translation(&app);
    tessarine::set_request_program(QCoreApplication::applicationFilePath());

    int code = 0;
    {
        tessarine::ClockManager manager;
        code = app.exec();
    }
    // A network worker may still be waiting inside Qt; tearing Qt down under it could
    // crash, and nobody waits for it. Every save is complete by now.
    if (tessarine::workers_in_flight() > 0) {
        // Given back first, so that no new start finds it held while the process winds down.
        guard.release();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
