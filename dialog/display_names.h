#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QScreen;

namespace tessarine {

// What the dialog needs to know of one screen, as plain values.
struct ScreenInfo {
    QString model;  // QScreen::model(), often empty
    QString name;   // QScreen::name(), "\\.\DISPLAY1" on Windows
};

// The screens of the moment, in the platform's order, and the primary one's position
// (-1 when the primary screen is not in the list).
struct DisplayList {
    std::vector<ScreenInfo> screens;
    int primary = -1;
};
DisplayList current_displays();

// The model name; else "内部ディスプレイ" for the primary screen; else the platform name
// without Windows' "\\.\" prefix.
QString display_name(const ScreenInfo& screen, bool is_primary);
// "ディスプレイ 2: DELL U2415 (メイン)"; `position` is 0-based.
QString monitor_entry_text(int position, const QString& name, bool is_primary);
// "📺 編集する画面: ディスプレイ 2 (DELL U2415)"
QString target_display_entry_text(int position, const QString& name);
// For a stored `monitor` value that is a display key ("0", "1", ...: no sign, no leading
// zero) naming none of `screen_count` screens, the entry that keeps it: "ディスプレイ 3
// (未接続)" for "2". Nothing for any other value.
std::optional<QString> absent_display_entry_text(const QString& stored, int screen_count);

}  // namespace tessarine
