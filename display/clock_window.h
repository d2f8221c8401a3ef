#pragma once

#include "display/clock_host.h"
#include "display/clock_style.h"
#include "display/clock_text.h"
#include "display/overlay_layout.h"
#include "display/rounded_background.h"
#include "settings/settings.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace tessarine {

// The click-through overlay that shows the clocks of one display.
class ClockWindow : public QWidget {
    Q_OBJECT

  public:
    ClockWindow(const QString& monitor_idx_str, QScreen* screen, ClockHost* manager);

    // The display's record in the live settings, or the defaults, as far as the overlay
    // styles from it (shown_monitor_settings: all but the clocks, which are read in place);
    // never cached.
    MonitorSettings screen_settings() const;
    void apply_style();
    void update_time();
    void move_to_position();
    void check_hover_state();
    // True while the screen the window was made for is no longer listed (or Qt has left
    // the window without a screen): nothing is styled, resized or painted until the
    // manager rebuilds the window set.
    bool screen_gone() const;
    // Leaves the window set: stops the hover poll, which must not reach the manager again,
    // closes the window and deletes it once control is back in the event loop.
    void retire();

    const QString monitor_idx_str;
    // Guarded: a removed screen turns it null instead of leaving a dangling pointer.
    const QPointer<QScreen> target_screen;
    ClockHost* const manager;
    bool is_hovering = false;
    // Replaced by the restyle that construction runs, before anything is painted.
    QColor bg_color_obj = default_background();
    int border_radius = monitor_fields::BORDER_RADIUS.fallback;
    // The text on show: the lines that reach the desktop, the whole text when it all fits.
    QString last_displayed_text;
    // Holds the text, font and looks on show; the window draws them itself, since of a text
    // larger than the desktop only what reaches it is laid out.
    QLabel* label = nullptr;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* layout = nullptr;
    // Runs only while hover fade is on; found by its object name in tests.
    QTimer* hover_timer = nullptr;
    QColor text_color_ = default_text_color();
    int padding_ = monitor_fields::PADDING.fallback;
    OverlayLayout overlay_layout_;
    OverlayFrame frame_;
    RoundedBackground background_;
    // The world zones of the clocks on show, from the last restyle.
    WorldZones zones_;
};

}  // namespace tessarine
