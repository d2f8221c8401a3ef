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
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    label->hide();

    // Every restyle starts or stops the poll to follow hover fade.
    hover_timer = new QTimer(this);
    hover_timer->setObjectName(QStringLiteral("hover_timer"));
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

void ClockWindow::retire() {
    hover_timer->stop();
    close();
    deleteLater();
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
    zones_ = world_zones(ShownClocks(app, monitor_idx_str),
                         [this](const QByteArray& id) { return manager->world_zone(id); });
    const ClockStyle style = compute_clock_style(app, shown, is_hovering);
    label->setAlignment(style.alignment);
    bg_color_obj = style.background;
    border_radius = style.border_radius;
    text_color_ = style.text;
    padding_ = style.padding;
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
    QScreen* screen = target_screen ? target_screen.data() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const AppSettings& app = manager->live_settings();
    const MonitorSettings display = screen_settings();
    // Cut to the desktop, not to its own screen: margins may carry the window onto a
    // neighbour, and the cut keeps a huge text's cost to what the screens can show.
    const OverlayPlace place{manager->available_geometry(*screen), screen->virtualGeometry(),
                             display.position(), display.margin_x(), display.margin_y()};
    OverlayFrame frame = overlay_layout_.layout(
        display, ShownClocks(app, monitor_idx_str), {label->font(), padding_, label->alignment()},
        place, manager->now_utc(), manager->local_zone(), zones_, manager->settings_revision());
    // Off the desktop, lines that do not show can still change the window's size.
    if (frame.text == last_displayed_text && frame.whole.size() == frame_.whole.size()) return;
    label->setText(frame.text);
    // The hidden label is no widget a screen reader finds: the window itself carries the
    // text, and says so only when it changes.
    if (frame.text != accessibleName()) setAccessibleName(frame.text);
    frame_ = std::move(frame);
    move_to_position();
    last_displayed_text = frame_.text;
    update();
}

void ClockWindow::move_to_position() {
    // Only the part of the window on the desktop is made; nothing of it shows when that
    // part is empty, and a transparent pixel stands in.
    if (frame_.shown.isEmpty()) {
        resize(1, 1);
        move(frame_.whole.topLeft());
        return;
    }
    resize(frame_.shown.size());
    move(frame_.shown.topLeft());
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
    if (frame_.shown.isEmpty()) {
        painter.fillRect(rect(), Qt::transparent);
        return;
    }
    // The background's far sides may lie a screen away; beyond its corners' reach off the
    // window they are brought nearer, which leaves every pixel of the window as it was.
    const int keep = 2 * std::max(border_radius, 0) + 4;
    const QRect shape = frame_.whole.translated(-frame_.shown.topLeft())
                            .intersected(rect().adjusted(-keep, -keep, keep, keep));
    painter.drawImage(QPoint(0, 0), background_.image(size(), devicePixelRatioF(), bg_color_obj,
                                                      border_radius, shape));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setFont(label->font());
    painter.setPen(text_color_);
    painter.translate(-frame_.origin);
    for (const ShownLine& line : frame_.lines) {
        if (line.part)
            painter.drawText(line.rect.topLeft(), line.text);
        else
            painter.drawText(line.rect, line.flags, line.text);
    }
}

}  // namespace tessarine
