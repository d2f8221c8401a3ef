#pragma once

#include <QComboBox>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QStyleOptionComboBox;
class QString;
class QWidget;

namespace tessarine {

// Gives a widget the object name by which tests and style rules find it, and returns it.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// "50%": a slider's percentage label.
QString percent_text(int value);

// The slider and its percentage label side by side; the label follows every value and is as
// wide as "100%" at all values, so the slider keeps its length and lines up with the others.
QHBoxLayout* percent_slider_row(QSlider* slider, QLabel* label);

// Over a combo box, spin box or slider that does not have focus, the wheel scrolls the
// scroll area around it instead of changing the value, while that area can scroll; a click
// or Tab still gives it focus. Where nothing would scroll, the wheel changes the value.
void scroll_past_unless_focused(QWidget* control);

// The group box's title gets room for its whole text, whatever fonts its glyphs come from.
void show_whole_title(QGroupBox* group);

// A combo box that shows its current text elided when it is too narrow for it, rather than
// cut off at the arrow; the popup lists the entries whole, as wide as the widest one (within
// the screen), also in styles that make it only as wide as the box (Windows').
class ElidingComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    void showPopup() override;
    // The least width at which the box shows a text `text_width` pixels wide whole.
    int width_showing(int text_width) const;
    // Whether the box is narrower than width_showing() its current text.
    bool too_narrow_for_current_text() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The room for the current text in a box laid out as `option` says.
    int text_room(const QStyleOptionComboBox& option) const;
};

}  // namespace tessarine
