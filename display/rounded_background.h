#pragma once

#include <QColor>
#include <QImage>

class QPainter;

namespace tessarine {

// Paints the overlay's background: clears `rect`, then a rounded rectangle of `color` with
// both radii `radius`, antialiased.
void paint_rounded_background(QPainter& painter, const QRect& rect, const QColor& color,
                              int radius);

// The background rendered once per size, shape and look; `shape` is the rounded rectangle
// within the image (the image may show only part of it). Painting an antialiased rounded
// rectangle splits its spans over the GUI thread pool, which wakes several threads at every
// repaint; blitting the ready image reaches the same pixels on the GUI thread alone.
class RoundedBackground {
  public:
    const QImage& image(const QSize& size, qreal device_pixel_ratio, const QColor& color,
                        int radius, const QRect& shape);

  private:
    QImage image_;
    QColor color_;
    QRect shape_;
    int radius_ = -1;
};

}  // namespace tessarine
