#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace tessarine {

// Qt's own Japanese texts (its colour dialog, the context menus of its fields).
constexpr const char QT_TRANSLATION_FILE[] = "qtbase_ja.qm";

// Where the file is looked for, in this order: "translations" beside the program (where the
// Windows folder carries it), then Qt's translations folder (a system Qt's package).
QStringList qt_translation_candidates(const QString& program_dir, const QString& qt_dir);

// Installs the first candidate that loads as a translation on `app` and returns its path;
// empty when none does, and Qt's texts stay English.
QString install_qt_translation(QCoreApplication* app, const QStringList& candidates);

// The two steps for the running program.
QString install_qt_translation(QCoreApplication* app);

}  // namespace tessarine
