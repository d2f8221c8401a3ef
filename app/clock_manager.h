#pragma once

#include "dialog/preview_target.h"
#include "display/clock_host.h"
#include "display/clock_window.h"
#include "settings/settings.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>

namespace tessarine {

class SettingsDialog;

// Owns the live settings, the overlay windows and the one-second tick.
class ClockManager : public QObject, public ClockHost, public PreviewTarget {
    Q_OBJECT

  public:
    ClockManager();
    ~ClockManager() override;

    // Makes a deep copy of `new_settings` the live settings; rebuilds the windows when
    // the stored `monitor` value changed (or none exist), otherwise restyles them.
    void apply_preview(const AppSettings& new_settings) override;
    void update_all_clocks();
    void create_window(const QString& idx_str, QScreen* screen);

    void setup_tray_icon();
    QMenu* create_menu();
    // Runs the settings dialog on `target_tab`, or brings the open one forward. Save keeps
    // the last preview; any other close puts back the settings of the moment it opened.
    void open_settings(int target_tab = 0);

    const AppSettings& live_settings() const override { return settings; }
    // Bumped by every apply_preview, the only way the live settings change.
    std::optional<std::uint64_t> settings_revision() const override { return revision_; }

    AppSettings settings;
    QList<ClockWindow*> windows;
    SettingsDialog* settings_dialog = nullptr;
    QSystemTrayIcon* tray_icon = nullptr;

  protected:
    // The platform's primary screen. A seam for tests: Qt's offscreen platform always
    // makes its first screen the primary one.
    virtual QScreen* primary_screen() const;

  private:
    // The tick and the analytics ping; found by their object names in tests.
    QTimer* timer = nullptr;
    QTimer* ga4_timer = nullptr;
    std::uint64_t revision_ = 0;
    void rebuild_windows();
    void on_screen_removed(QScreen* screen);
    void queue_rebuild();
    void start_tick();
    void phase_tick();

    std::unique_ptr<QMenu> tray_menu_;
    bool rebuild_queued_ = false;
};

}  // namespace tessarine
