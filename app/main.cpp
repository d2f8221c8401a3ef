#include "app/clock_manager.h"
#include "app/single_instance.h"
#include "settings/settings_file.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Fixes the settings path and creates its folder, before anything else.
    tessarine::SETTINGS_FILE();

    QApplication app(argc, argv);
    tessarine::SingleInstanceGuard guard(QStringLiteral("Tessarine_Lock"));
    if (!guard.try_lock()) return 0;
    // Saves cut short by a crash leave their temporary files; no other instance uses them.
    tessarine::remove_stale_temporary_files();
    QApplication::setQuitOnLastWindowClosed(false);

    tessarine::ClockManager manager;
    return app.exec();
}
