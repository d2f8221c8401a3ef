/*
 * Builds an ordered list of possible paths for Qt's translation file, then tries each until one
 * both loads and installs.
 */
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace tessarine {

QStringList qt_translation_candidates(const QString& program_dir, const QString& qt_dir) {
    QStringList out;
    // An empty folder is skipped because QDir treats an empty path as the current directory.
    if (!program_dir.isEmpty())
        out << QDir(program_dir)
                   .filePath(QStringLiteral("translations/") + QLatin1String(QT_TRANSLATION_FILE));
    if (!qt_dir.isEmpty()) out << QDir(qt_dir).filePath(QLatin1String(QT_TRANSLATION_FILE));
    return out;
}

QString install_qt_translation(QCoreApplication* app, const QStringList& candidates) {
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile()) continue;
        // The application does not take ownership on install, so parenting to `app` keeps the
        // translator alive as long as the application.
        auto* const translator = new QTranslator(app);
        // A damaged or foreign file does not load; the next place may hold a good one.
        if (translator->load(path) && app->installTranslator(translator)) return path;
        delete translator;
    }
    return QString();
}

// Needs the application object to exist, since applicationDirPath() depends on it.
QString install_qt_translation(QCoreApplication* app) {
    return install_qt_translation(
        app, qt_translation_candidates(QCoreApplication::applicationDirPath(),
                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
}

}  // namespace tessarine
