#include "display/clock_window.h"

#include "display/clock_style.h"
#include "display/clock_text.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QWindow>

namespace tessarine {

ClockWindow::ClockWindow(const QString& monitor_idx_str, QScreen* screen, ClockHost* manager)
    : QWidget(nullptr), monitor_idx_str(monitor_idx_str), target_screen(screen), manager(manager) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing an overlay must never take the keyboard from the user's window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (screen) setScreen(screen);

    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is sized to its text by hand; a layout-imposed minimum size would lag one
    // text behind and keep the window from shrinking.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    label = new QLabel(this);
    layout->addWidget(label);

    // Every restyle starts or stops the poll to follow hover fade.
    hover_timer = new QTimer(this);
    hover_timer->setInterval(100);
    connect(hover_timer, &QTimer::timeout, this, &ClockWindow::check_hover_state);

    apply_style();
}

MonitorSettings ClockWindow::screen_settings() const {
    return shown_monitor_settings(manager->live_settings(), monitor_idx_str);
}

bool ClockWindow::screen_gone() const {
    if (!target_screen || !QGuiApplication::screens().contains(target_screen.data())) return true;
    const QWindow* handle = windowHandle();
    return handle && !handle->screen();
}

void ClockWindow::apply_style() {
    // Qt's platform layer dereferences a window's screen when it is styled, resized or
    // painted; a window whose screen has gone waits for the manager's rebuild instead.
    if (screen_gone()) return;
    const AppSettings& app = manager->live_settings();
    const Qt::WindowFlags wanted = wanted_window_flags(app.stay_on_top());
    if (windowFlags() != wanted) {
        // Changing the flags hides the window; only then is it shown again.
        setWindowFlags(wanted);
        show();
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, true);

    // The poll runs only while hover fade is on: with it off a poll could do nothing but
    // leave the faded state, and this restyle does that at once.
    if (app.hover_fade()) {
        if (!hover_timer->isActive()) hover_timer->start();
    } else {
        hover_timer->stop();
        is_hovering = false;
    }

    const MonitorSettings shown = screen_settings();
    // Looked up here, not per tick: every change of the live settings restyles or rebuilds.
    zones_ = world_zones(shown, [this](const QByteArray& id) { return manager->world_zone(id); });
    const ClockStyle style = compute_clock_style(app, shown, is_hovering);
    label->setAlignment(style.alignment);
    bg_color_obj = style.background;
    border_radius = style.border_radius;
    // Setting even an equal sheet repolishes the label, which every preview step would pay.
    if (label->styleSheet() != style.label_style_sheet)
        label->setStyleSheet(style.label_style_sheet);
    QFont font(QStringLiteral("Arial"), style.font_size);
    font.setBold(true);
    label->setFont(font);

    last_displayed_text.clear();
    update_time();
    update();
}

void ClockWindow::update_time() {
    if (screen_gone()) return;
    const QString text =
        compose_clock_text(screen_settings(), manager->now_utc(), manager->local_zone(), zones_);
    if (text == last_displayed_text) return;
    label->setText(text);
    label->resize(label->sizeHint());
    QScreen* screen = target_screen ? target_screen.data() : QGuiApplication::primaryScreen();
    resize(screen ? window_size(label->size(), screen->availableGeometry()) : label->size());
    move_to_position();
    last_displayed_text = text;
    update();
}

void ClockWindow::move_to_position() {
    QScreen* screen = target_screen ? target_screen.data() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const MonitorSettings s = screen_settings();
    move(window_position(screen->availableGeometry(), size(), s.position(),
                         clamped_margin(s.margin_x()), clamped_margin(s.margin_y())));
}

void ClockWindow::check_hover_state() {
    if (!manager->live_settings().hover_fade()) {
        if (is_hovering) {
            is_hovering = false;
            apply_style();
        }
        return;
    }
    const bool hovering = geometry().contains(manager->cursor_pos());
    if (hovering != is_hovering) {
        is_hovering = hovering;
        apply_style();
    }
}

void ClockWindow::paintEvent(QPaintEvent*) {
    if (screen_gone()) return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0),
                      background_.image(size(), devicePixelRatioF(), bg_color_obj, border_radius));
}

}  // namespace tessarine
