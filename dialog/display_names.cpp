/*
 * Reads the connected screens into plain values and builds the Japanese texts that name them in
 * the dialog.
 */
#include "dialog/display_names.h"

#include <QGuiApplication>
#include <QScreen>

namespace tessarine {

DisplayList current_displays() {
    DisplayList list;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* s : screens) list.screens.push_back({s->model(), s->name()});
    list.primary = static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen()));
    return list;
}

QString display_name(const ScreenInfo& screen, bool is_primary) {
    if (!screen.model.isEmpty()) return screen.model;
    if (is_primary) return QString::fromUtf8("内部ディスプレイ");
    QString name = screen.name;
    // Works on a copy, as the screen is const: "\\.\DISPLAY1" becomes "DISPLAY1".
    return name.remove(QStringLiteral("\\\\.\\"));
}

QString monitor_entry_text(int position, const QString& name, bool is_primary) {
    // The name goes in last, so a "%1" inside it stays as it is; position 1 reads as 2.
    QString text = QString::fromUtf8("ディスプレイ %1: %2").arg(position + 1).arg(name);
    if (is_primary) text += QString::fromUtf8(" (メイン)");
    return text;
}

QString target_display_entry_text(int position, const QString& name) {
    return QString::fromUtf8("📺 編集する画面: ディスプレイ %1 (%2)").arg(position + 1).arg(name);
}

}  // namespace tessarine
