/*
 * Turns the desktop's screens and stored display keys into labels numbered from 1. Only
 * current_displays asks Qt for the screens; the other functions work on their arguments alone, so
 * a list taken earlier gives the same texts after a screen is unplugged.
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
    return name.remove(QStringLiteral("\\\\.\\"));
}

QString monitor_entry_text(int position, const QString& name, bool is_primary) {
    // The name goes in last, so a "%1" within it is shown as it stands instead of taking the
    // number.
    QString text = QString::fromUtf8("ディスプレイ %1: %2").arg(position + 1).arg(name);
    if (is_primary) text += QString::fromUtf8(" (メイン)");
    return text;
}

QString target_display_entry_text(int position, const QString& name) {
    return QString::fromUtf8("📺 編集する画面: ディスプレイ %1 (%2)").arg(position + 1).arg(name);
}

std::optional<QString> absent_display_entry_text(const QString& stored, int screen_count) {
    // The length test lets a lone "0" through, while "02" is refused.
    if (stored.isEmpty() || (stored.size() > 1 && stored.front() == u'0')) return std::nullopt;
    for (const QChar c : stored)
        if (c < u'0' || c > u'9') return std::nullopt;
    // Past nine digits it names no screen of any desktop.
    if (stored.size() <= 9 && stored.toInt() < screen_count) return std::nullopt;
    // The 1-based number, counted up in the text itself: a key may be any length.
    QString number = stored;
    qsizetype i = number.size() - 1;
    // Trailing nines turn to zeros and carry left: "199" stops at the 1 and gives "200"; "99" runs
    // out of digits and gets a 1 in front, "100".
    for (; i >= 0 && number[i] == u'9'; --i) number[i] = u'0';
    if (i < 0)
        number.prepend(u'1');
    else
        number[i] = QChar(number[i].unicode() + 1);
    return QString::fromUtf8("ディスプレイ %1 (未接続)").arg(number);
}

}  // namespace tessarine
