#include "app/clock_manager.h"
#include "app/platform_choice.h"
#include "app/single_instance.h"
#include "services/http_client.h"
#include "settings/settings_file.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    // Fixes the settings path and creates its folder, before anything else.
    tessarine::SETTINGS_FILE();

    tessarine::select_qpa_platform(argc, argv);
    QApplication app(argc, argv);
    tessarine::SingleInstanceGuard guard(QStringLiteral("Tessarine_Lock"));
    if (!guard.try_lock()) return 0;
    // Saves cut short by a crash leave their temporary files; no other instance uses them.
    tessarine::remove_stale_temporary_files();
    QApplication::setQuitOnLastWindowClosed(false);

    int code = 0;
    {
        tessarine::ClockManager manager;
        code = app.exec();
    }
    // A network worker may still be waiting inside Qt; tearing Qt down under it could
    // crash, and nobody waits for it. Every save is complete by now.
    if (tessarine::workers_in_flight() > 0) {
        // Left to the end of the process, the segment could outlive it for a moment
        // after it has been reaped, and a start just then would take itself for a
        // second instance.
        guard.release();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
