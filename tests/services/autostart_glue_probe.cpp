// The packaged program's logon start glue, for the test under Wine: `on` or `off` calls
// update_autostart_registry, which passes this executable's own path to the Run key layer;
// `start-on` and `start-off` do what start-up does with the setting on or off, and exit
// with 3 when that wrote the value, 0 when it left it alone.
#include "services/autostart.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const char* const command = argv[1];
    if (std::strcmp(command, "on") == 0) {
        tessarine::update_autostart_registry(true);
    } else if (std::strcmp(command, "off") == 0) {
        tessarine::update_autostart_registry(false);
    } else if (std::strcmp(command, "start-on") == 0 || std::strcmp(command, "start-off") == 0) {
        return tessarine::restore_autostart_entry(std::strcmp(command, "start-on") == 0) ? 3 : 0;
    } else {
        return 2;
    }
    return 0;
}
