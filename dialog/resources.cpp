/*
 * Resolves resource names against a base directory looked up afresh on each call, and finds the
 * icon by probing candidates there in order.
 */
#include "dialog/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tessarine {

QString get_resource_path(const QString& relative_path) {
#ifdef TESSARINE_PACKAGED_BUILD
    const QString base = QCoreApplication::applicationDirPath();
#else
    const QString base = QDir::currentPath();
#endif
    // An already absolute argument comes back unchanged, ignoring the base.
    return QDir(base).absoluteFilePath(relative_path);
}

QString app_icon_file() {
    for (const char* name : {"icon.ico", "icon.png"}) {
        const QString path = get_resource_path(QLatin1String(name));
        // A directory named icon.ico fails this test, so icon.png is tried next.
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

QIcon app_icon() {
    const QString path = app_icon_file();
    return path.isEmpty() ? QIcon() : QIcon(path);
}

}  // namespace tessarine
