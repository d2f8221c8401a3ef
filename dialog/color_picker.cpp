/*
 * Keeps one process-wide picker function, created on first use, and sends each colour request
 * through it.
 */
#include "dialog/color_picker.h"

#include <QColorDialog>

namespace tessarine {

namespace {

QColor standard_dialog(const QColor& initial, QWidget* parent) {
    return QColorDialog::getColor(initial, parent);
}

ColorPicker& installed_picker() {
    static ColorPicker picker = standard_dialog;
    return picker;
}

}  // namespace

ColorPicker set_color_picker(ColorPicker picker) {
    ColorPicker previous = std::move(installed_picker());
    // Calling an empty std::function throws, so the standard dialog takes its place.
    installed_picker() = picker ? std::move(picker) : ColorPicker(standard_dialog);
    return previous;
}

QColor pick_color(const QColor& initial, QWidget* parent) {
    return installed_picker()(initial, parent);
}

}  // namespace tessarine
