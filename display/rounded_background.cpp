/*
 * Draws a rounded rectangle through a painter, either directly or into a kept image that is
 * redrawn only when its pixel size, scale, colour, radius or shape changes.
 */
#include "display/rounded_background.h"

#include <QPainter>

namespace tessarine {

void paint_rounded_background(QPainter& painter, const QRect& rect, const QColor& color,
                              int radius) {
    // Source mode overwrites pixels, so the transparent fill erases; blended with SourceOver it
    // would leave the old contents in place.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

const QImage& RoundedBackground::image(const QSize& size, qreal device_pixel_ratio,
                                       const QColor& color, int radius, const QRect& shape) {
    const QSize pixels = (QSizeF(size) * device_pixel_ratio).toSize();
    if (image_.size() == pixels && image_.devicePixelRatio() == device_pixel_ratio &&
        color_ == color && radius_ == radius && shape_ == shape)
        return image_;
    image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(device_pixel_ratio);
    color_ = color;
    radius_ = radius;
    shape_ = shape;
    // A new QImage holds undefined pixels, and the painting below clears only `shape`, which need
    // not cover the whole image.
    image_.fill(Qt::transparent);
    QPainter painter(&image_);
    paint_rounded_background(painter, shape, color, radius);
    return image_;
}

}  // namespace tessarine
