/*
 * Checks that drawing the cached image of a rounded background leaves the same pixels as painting
 * it directly. Each table row gives a first look and a next one, and a single cache object serves
 * both in turn. Both routes start from equal frames of leftover colour, so a route that lets old
 * content through shows up as a difference.
 */
#include "display/rounded_background.h"

#include <QPainter>
#include <QTest>

using namespace tessarine;

namespace {

// Something for the clearing to remove: a previous frame of another colour.
QImage stale_frame(const QSize& pixels, qreal dpr) {
    // The leftover colour is itself translucent, so both the colour and the alpha of old pixels
    // have to be replaced.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(10, 200, 30, 180));
    return image;
}

}  // namespace

class TestRoundedBackground : public QObject {
    Q_OBJECT

  private slots:
    // Blitting the cached image gives the very pixels that painting in place gives, also
    // after the look or size changed.
    void blit_equals_painting_in_place_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("radius");
        QTest::addColumn<QColor>("next_color");
        QTest::addColumn<int>("next_radius");
        QTest::addColumn<QSize>("next_size");
        // Only the alpha changes here, 127 to 25, so an image kept from the first look would come
        // out too dark.
        QTest::newRow("defaults") << QSize(253, 150) << 1.0 << QColor(0, 0, 0, 127) << 10
                                  << QColor(0, 0, 0, 25) << 10 << QSize(253, 150);
        QTest::newRow("radius changes") << QSize(253, 150) << 1.0 << QColor(255, 0, 0, 255) << 10
                                        << QColor(255, 0, 0, 255) << 40 << QSize(253, 150);
        QTest::newRow("size changes") << QSize(120, 60) << 1.0 << QColor(12, 34, 56, 200) << 0
                                      << QColor(12, 34, 56, 200) << 0 << QSize(300, 61);
        // With alpha 0 the expected result is an emptied frame, not an untouched one.
        QTest::newRow("transparent") << QSize(80, 40) << 1.0 << QColor(0, 0, 0, 0) << 10
                                     << QColor(255, 255, 255, 0) << 10 << QSize(80, 40);
        QTest::newRow("scaled display") << QSize(253, 150) << 2.0 << QColor(0, 0, 0, 127) << 10
                                        << QColor(200, 100, 0, 127) << 15 << QSize(253, 150);
    }
    void blit_equals_painting_in_place() {
        QFETCH(QSize, size);
        QFETCH(qreal, dpr);
        QFETCH(QColor, color);
        QFETCH(int, radius);
        QFETCH(QColor, next_color);
        QFETCH(int, next_radius);
        QFETCH(QSize, next_size);

        // Shared by all three checks below; a new object for each would never meet an image left
        // from another look.
        RoundedBackground background;
        const auto check = [&](const QSize& s, const QColor& c, int r) {
            // Device pixels: 253x150 at a ratio of 2.0 gives a 506x300 image, while the drawing
            // calls keep using the logical size.
            const QSize pixels = (QSizeF(s) * dpr).toSize();
            QImage painted = stale_frame(pixels, dpr);
            {
                QPainter p(&painted);
                paint_rounded_background(p, QRect(QPoint(0, 0), s), c, r);
            }
            QImage blitted = stale_frame(pixels, dpr);
            {
                QPainter p(&blitted);
                // Source mode copies transparent pixels too. The default mode would blend the
                // image over the stale frame, which would show through the translucent colours and
                // outside the corners.
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(QPoint(0, 0), background.image(s, dpr, c, r, QRect(QPoint(0, 0), s)));
            }
            QCOMPARE(blitted, painted);
        };
        check(size, color, radius);
        check(size, color, radius);  // served from the cache
        check(next_size, next_color, next_radius);
    }
};

QTEST_MAIN(TestRoundedBackground)
#include "test_rounded_background.moc"
