// The packaged program's logon start glue, for the test under Wine: `on` or `off` calls
// update_autostart_registry, which passes this executable's own path to the Run key layer.
#include "services/autostart.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    if (std::strcmp(argv[1], "on") == 0) {
        tessarine::update_autostart_registry(true);
    } else if (std::strcmp(argv[1], "off") == 0) {
        tessarine::update_autostart_registry(false);
    } else {
        return 2;
    }
    return 0;
}
