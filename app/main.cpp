#include "app/clock_manager.h"
#include "app/platform_choice.h"
#include "app/single_instance.h"
#include "settings/settings_file.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Fixes the settings path and creates its folder, before anything else.
    tessarine::SETTINGS_FILE();

    tessarine::select_qpa_platform(argc, argv);
    QApplication app(argc, argv);
    tessarine::SingleInstanceGuard guard(QStringLiteral("Tessarine_Lock"));
    if (!guard.try_lock()) return 0;
    QApplication::setQuitOnLastWindowClosed(false);

    tessarine::ClockManager manager;
    return app.exec();
}
