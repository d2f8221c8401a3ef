// Where the settings dialog goes on a screen: inside its available area at every scaling.
#include "dialog/window_fit.h"

#include <QTest>

using namespace tessarine;

// Each row gives a wanted client area, the frame around it, the available area and the minimum
// size. The one check compares whole rectangles, so a row pins position and size together. Plain
// values go in and come out, so no application object or screen is needed.
class TestWindowFit : public QObject {
    Q_OBJECT

  private slots:
    void fits_the_available_area_data() {
        QTest::addColumn<QRect>("placed");  // the client area as it would be shown
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        // Left, top, right, bottom: the frame takes 16 px of the width and 39 px of the height.
        const QMargins title(8, 31, 8, 8);
        // In the last row 250 - 39 leaves 211, below this minimum of 280, so the height becomes
        // 280 and runs past the bottom.
        const QSize small(300, 280);
        // 1920 x 1080 less a 40 px task bar, in logical pixels at each scaling.
        QTest::newRow("100 %: kept as placed")
            << QRect(695, 165, 530, 750) << title << QRect(0, 0, 1920, 1040) << small
            << QRect(695, 165, 530, 750);
        // 750 + 39 is more than 693, so the client height becomes 654 and its top moves down to
        // 31, under the title bar.
        QTest::newRow("150 %: the height shrinks to the area, frame included")
            << QRect(375, -50, 530, 750) << title << QRect(0, 0, 1280, 693) << small
            << QRect(375, 31, 530, 693 - 39);
        // (768 - 40) / 2 gives the 364. The height falls to 325; 530 + 16 still fits in 683, so x
        // and width stay.
        QTest::newRow("200 % on 1366 x 768: both shrink")
            << QRect(100, 0, 530, 750) << title << QRect(0, 0, 683, 364) << small
            << QRect(100, 31, 530, 364 - 39);
        QTest::newRow("too far right and down: moved in, size kept")
            << QRect(1500, 700, 530, 400) << title << QRect(0, 0, 1920, 1040) << small
            << QRect(1920 - 8 - 530, 1040 - 8 - 400, 530, 400);
        QTest::newRow("too far up and left: moved in")
            << QRect(-300, -200, 530, 400) << title << QRect(0, 0, 1920, 1040) << small
            << QRect(8, 31, 530, 400);
        QTest::newRow("task bar at the top and a second screen's offset")
            << QRect(1920 + 100, 10, 530, 750) << title << QRect(1920, 48, 1280, 672) << small
            << QRect(1920 + 100, 48 + 31, 530, 672 - 39);
        QTest::newRow("no frame known") << QRect(0, 0, 530, 750) << QMargins()
                                        << QRect(0, 0, 911, 485) << small << QRect(0, 0, 530, 485);
        // Smaller than the layout allows: the title bar stays on the screen.
        QTest::newRow("area below the minimum: top-left kept on the screen")
            << QRect(50, 50, 530, 750) << title << QRect(0, 0, 400, 250) << small
            << QRect(8, 31, 400 - 16, 280);
    }
    void fits_the_available_area() {
        QFETCH(QRect, placed);
        QFETCH(QMargins, frame);
        QFETCH(QRect, available);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(fit_window_geometry(placed, frame, available, minimum), fitted);
    }
};

QTEST_APPLESS_MAIN(TestWindowFit)
#include "test_window_fit.moc"
