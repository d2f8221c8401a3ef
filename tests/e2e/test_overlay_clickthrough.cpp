// Runs on a real X server: a click where an overlay stands must reach the window below.
#include "display/clock_window.h"
#include "support/fake_clock_host.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>

using namespace tessarine;
using tessarine::test::FakeClockHost;

namespace {

class ClickTarget : public QWidget {
  public:
    QList<QPoint> presses;

  protected:
    // Global positions can be compared directly with the screen coordinates given to xdotool.
    void mousePressEvent(QMouseEvent* e) override { presses << e->globalPosition().toPoint(); }
};

class PressCounter : public QObject {
  public:
    int presses = 0;

  protected:
    // Returning false lets the event continue to its receiver, so counting does not alter what the
    // overlay does with it.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) ++presses;
        return false;
    }
};

// Waits for the program to end. A failed start or a crash gives a negative code, so it counts as
// failure too.
bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// The window that has the X server's input focus, as the server itself says.
WId x_input_focus() {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return 0;
    return p.readAllStandardOutput().trimmed().toULongLong();
}

}  // namespace

class TestOverlayClickThrough : public QObject {
    Q_OBJECT

  private slots:
    void click_reaches_window_below() {
        QScreen* screen = QGuiApplication::primaryScreen();
        ClickTarget target;
        target.setWindowFlags(Qt::FramelessWindowHint);
        target.setGeometry(screen->geometry());
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        target.activateWindow();
        QTRY_VERIFY(target.isActiveWindow());

        FakeClockHost host;
        ClockWindow overlay("0", screen, &host);
        PressCounter overlay_presses;
        overlay.installEventFilter(&overlay_presses);
        overlay.label->installEventFilter(&overlay_presses);
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        // A round trip to the server: any focus the showing asked for has been given by
        // then, and its events have been handled.
        QGuiApplication::sync();
        QCOMPARE(x_input_focus(), target.winId());  // showing the overlay took no focus
        QVERIFY(target.isActiveWindow());

        const QPoint centre = overlay.geometry().center();
        QVERIFY(xdotool(
            {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
        QTRY_COMPARE_WITH_TIMEOUT(target.presses.size(), 1, 30000);
        QCOMPARE(target.presses.first(), centre);
        QCOMPARE(overlay_presses.presses, 0);
        QVERIFY(!overlay.isActiveWindow());
        QVERIFY(target.isActiveWindow());
    }
};

QTEST_MAIN(TestOverlayClickThrough)
#include "test_overlay_clickthrough.moc"
