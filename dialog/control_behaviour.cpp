#include "dialog/control_behaviour.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QString>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace tessarine {

namespace {

// Whether a scroll area around `control` can scroll in the direction of the wheel turn.
bool scroll_area_would_scroll(const QWidget* control, const QWheelEvent& wheel) {
    const QPoint delta = wheel.angleDelta();
    const bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
    for (const QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w);
        if (!area) continue;
        const QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
        if (bar->maximum() > bar->minimum()) return true;
    }
    return false;
}

class WheelPassFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* const control = static_cast<QWidget*>(watched);
        // Where nothing would scroll, the control takes the wheel as Qt has it do.
        if (control->hasFocus() ||
            !scroll_area_would_scroll(control, *static_cast<QWheelEvent*>(event)))
            return false;
        // Ignored, so the event goes on to the parents: the scroll area scrolls.
        event->ignore();
        return true;
    }
};

// Fusion sizes a group box's title by the ink of its glyphs, which with fallback fonts (the
// emoji, the CJK text) comes out narrower than the text's advance, and clips the title to it.
class WholeTitleStyle : public QProxyStyle {
  public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control == CC_GroupBox && sub == SC_GroupBoxLabel && box) {
            const int wanted = box->fontMetrics.horizontalAdvance(box->text) + 2;
            if (rect.width() < wanted)
                rect.setWidth(std::min(wanted, option->rect.right() + 1 - rect.left()));
        }
        return rect;
    }
};

}  // namespace

QString percent_text(int value) {
    return QString::number(value) + QLatin1Char('%');
}

QHBoxLayout* percent_slider_row(QSlider* slider, QLabel* label) {
    label->setText(percent_text(100));
    label->setFixedWidth(label->sizeHint().width());
    label->setText(percent_text(slider->value()));
    QObject::connect(slider, &QSlider::valueChanged, label,
                     [label](int v) { label->setText(percent_text(v)); });
    auto* row = new QHBoxLayout;
    row->addWidget(slider);
    row->addWidget(label);
    return row;
}

void scroll_past_unless_focused(QWidget* control) {
    // Not WheelFocus: a wheel turn must not give the control focus on its way past.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelPassFilter(control));
}

void show_whole_title(QGroupBox* group) {
    auto* const style = new WholeTitleStyle;
    style->setParent(group);
    group->setStyle(style);
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
    // As QComboBox paints itself, with the current text elided to the field it stands in.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, text_room(option));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

int ElidingComboBox::text_room(const QStyleOptionComboBox& option) const {
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    int room = field.width() - 2;
    if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
    return room;
}

bool ElidingComboBox::too_narrow_for_current_text() const {
    return width() < width_showing(fontMetrics().horizontalAdvance(currentText()));
}

int ElidingComboBox::width_showing(int text_width) const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // What the style adds around a text, and what the painting above leaves it in a box of
    // some width: the larger of the two.
    const QSize text(text_width, fontMetrics().height());
    const int styled = style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width();
    constexpr int PROBE = 10000;
    option.rect.setWidth(PROBE);
    const int painted = text_width + PROBE - text_room(option);
    return std::max(styled, painted);
}

void ElidingComboBox::showPopup() {
    QAbstractItemView* const list = view();
    int widest = 0;
    for (int row = 0; row < count(); ++row)
        widest = std::max(
            widest,
            list->sizeHintForIndex(model()->index(row, modelColumn(), rootModelIndex())).width());
    int wanted = widest + 2 * list->frameWidth();
    if (count() > maxVisibleItems())
        wanted +=
            style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    // The popup takes the list's minimum width; past the screen's width it would be cut.
    if (const QScreen* const shown_on = screen())
        wanted = std::min(wanted, shown_on->availableGeometry().width());
    list->setMinimumWidth(wanted);
    QComboBox::showPopup();
}

}  // namespace tessarine
