#pragma once

#include <QColor>

#include <functional>

class QWidget;

namespace tessarine {

// The one way the program asks the user for a colour, replaceable so that tests can
// confirm or cancel without a modal loop. An invalid colour means "cancelled".
using ColorPicker = std::function<QColor(const QColor& initial, QWidget* parent)>;

// Installs `picker` for the whole process and returns the one it replaces. An empty
// picker restores the standard colour dialog.
ColorPicker set_color_picker(ColorPicker picker);

// Asks through the installed picker; by default the standard modal colour dialog,
// starting at `initial`, with `parent` as its parent.
QColor pick_color(const QColor& initial, QWidget* parent);

}  // namespace tessarine
