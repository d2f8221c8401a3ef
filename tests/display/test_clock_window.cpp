#include "display/clock_style.h"
#include "display/clock_text.h"
#include "display/clock_window.h"
#include "support/fake_clock_host.h"
#include "support/test_json.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <map>

using namespace tessarine;
using tessarine::test::FakeClockHost;
using tessarine::test::json_of;

namespace {

// Counts the events a window receives, by type.
class EventCounter : public QObject {
  public:
    explicit EventCounter(QObject* target) { target->installEventFilter(this); }
    std::map<QEvent::Type, int> counts;
    int operator[](QEvent::Type t) { return counts[t]; }
    void reset() { counts.clear(); }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        ++counts[e->type()];
        return false;
    }
};

// A frameless tool window (no task-bar button) that never takes input or focus; the
// stays-on-top hint comes on top of these.
const Qt::WindowFlags OVERLAY_FLAGS = Qt::Tool | Qt::FramelessWindowHint |
                                      Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;

// The window keeps its poll to itself; the test finds it as Qt's object tree has it.
const QTimer* hover_timer(const ClockWindow& w) {
    return w.findChild<QTimer*>(QStringLiteral("hover_timer"));
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QString accessible_name(QWidget& w) {
    QAccessibleInterface* const face = QAccessible::queryAccessibleInterface(&w);
    return face ? face->text(QAccessible::Name) : QStringLiteral("(no interface)");
}

}  // namespace

class TestClockWindow : public QObject {
    Q_OBJECT

  private slots:
    void construction_shows_styled_text_in_the_corner() {
        FakeClockHost host;
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowFlags(), OVERLAY_FLAGS | Qt::WindowStaysOnTopHint);
        QVERIFY(w.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(w.label->text(), QStringLiteral("日本\n2025/01/15 (水)\n12:04:05"));
        QCOMPARE(w.last_displayed_text, w.label->text());
        QCOMPARE(w.size(), w.label->sizeHint());
        QCOMPARE(w.bg_color_obj, QColor(0, 0, 0, 127));
        QCOMPARE(w.label->font().family(), QStringLiteral("Arial"));
        QCOMPARE(w.label->font().pointSize(), 24);
        QVERIFY(w.label->font().bold());
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(w.pos(), QPoint(a.right() + 1 - w.width() - 20, a.bottom() + 1 - w.height() - 20));
        QVERIFY(!hover_timer(w)->isActive());  // hover fade is off by default
    }

    void window_flags_data() {
        QTest::addColumn<QByteArray>("stay_on_top");
        QTest::addColumn<bool>("on_top");
        QTest::newRow("on") << QByteArray("true") << true;
        QTest::newRow("off") << QByteArray("false") << false;
        QTest::newRow("absent counts as on") << QByteArray() << true;
        QTest::newRow("wrong type counts as on") << QByteArray("0") << true;
    }
    void window_flags() {
        QFETCH(QByteArray, stay_on_top);
        QFETCH(bool, on_top);
        FakeClockHost host;
        host.settings.data.erase("stay_on_top");
        if (!stay_on_top.isEmpty()) host.settings.set("stay_on_top", json_of(stay_on_top));
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        const Qt::WindowFlags flags = w.windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);  // not an ordinary Qt::Window
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
        QCOMPARE(flags.testFlag(Qt::WindowStaysOnTopHint), on_top);
        QCOMPARE(flags, on_top ? OVERLAY_FLAGS | Qt::WindowStaysOnTopHint : OVERLAY_FLAGS);
        QVERIFY(w.windowHandle());
        QCOMPARE(w.windowHandle()->flags(), flags);  // what the platform window was given
    }

    void equal_ticks_touch_nothing() {
        FakeClockHost host;
        host.settings.set_monitor_settings("0", MonitorSettings(json_of("{'show_seconds':false}")));
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        settle();
        EventCounter events(&w);
        EventCounter label_events(w.label);

        host.now = host.now.addSecs(1);  // same minute, seconds hidden
        w.update_time();
        w.update_time();
        settle();
        QCOMPARE(events[QEvent::Paint], 0);
        QCOMPARE(events[QEvent::Resize], 0);
        QCOMPARE(events[QEvent::Move], 0);
        QCOMPARE(label_events[QEvent::Paint], 0);

        host.now = host.now.addSecs(60);
        w.update_time();
        settle();
        QVERIFY(events[QEvent::Paint] > 0);
        QVERIFY(w.label->text().endsWith("12:05"));
    }

    // The window paints its text itself and keeps its label hidden; screen readers read
    // the text as the window's accessible name, kept in step with each change.
    void screen_readers_read_the_text() {
        FakeClockHost host;
        host.settings.set_monitor_settings(
            "0", MonitorSettings(json_of("{'show_seconds':false,'clocks':[{'label':'東京'},"
                                         "{'label':'NY','timezone':'custom','offset_hours':-5,"
                                         "'show_date':false}]}")));
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        const QString first = QStringLiteral("東京\n2025/01/15 (水)\n12:04\n------\nNY\n22:04");
        QCOMPARE(w.label->text(), first);
        QCOMPARE(accessible_name(w), first);

        host.now = host.now.addSecs(1);  // same minute, seconds hidden
        w.update_time();
        w.apply_style();  // a restyle with the same text
        QCOMPARE(accessible_name(w), first);

        host.now = host.now.addSecs(60);
        w.update_time();
        QCOMPARE(accessible_name(w), QString(first).replace(":04", ":05"));

        // A restyle that changes the text: the name follows it too.
        host.settings.set_monitor_settings(
            "0", MonitorSettings(json_of("{'clocks':[{'label':'x','show_date':false}]}")));
        w.apply_style();
        QCOMPARE(accessible_name(w), QStringLiteral("x\n12:05:06"));
        QCOMPARE(accessible_name(w), w.label->text());
    }

    // The window follows its text both ways: a shorter text shrinks it at once.
    void window_fits_a_shorter_text() {
        FakeClockHost host;
        host.settings.set_monitor_settings(
            "0",
            MonitorSettings(json_of("{'clocks':[{'label':'a rather long clock name here'}]}")));
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        settle();
        const int wide = w.width();
        host.settings.set_monitor_settings(
            "0", MonitorSettings(json_of("{'clocks':[{'label':'x','show_date':false}]}")));
        w.update_time();
        QVERIFY(w.width() < wide);
        QCOMPARE(w.size(), w.label->sizeHint());
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(w.geometry().bottomRight(), a.bottomRight() - QPoint(20, 20));

        // A restyle resizes at once too: the padding shows in the new size.
        const QSize before = w.size();
        host.settings.set_monitor_settings(
            "0",
            MonitorSettings(json_of("{'padding':30,'clocks':[{'label':'x','show_date':false}]}")));
        w.apply_style();
        QCOMPARE(w.size(), before + QSize(30, 30));
    }

    // What the window measured of its record stays only while the host's revision does.
    void new_revision_measures_anew() {
        FakeClockHost host;
        host.revision = 1;
        host.settings.set_monitor_settings(
            "0", MonitorSettings(json_of("{'clocks':[{'label':'x','show_date':false}]}")));
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        const QSize narrow = w.size();
        host.settings.set_monitor_settings(
            "0",
            MonitorSettings(json_of(
                "{'clocks':[{'label':'a much longer name','show_date':false},{'label':'y'}]}")));
        host.revision = 2;
        w.update_time();
        QCOMPARE(w.label->text(), QStringLiteral("a much longer name\n12:04:05\n------\ny\n"
                                                 "2025/01/15 (水)\n12:04:05"));
        QVERIFY(w.width() > narrow.width());
        QCOMPARE(w.size(), w.label->sizeHint());
    }

    // Whatever the record holds, every clock counts, the window covers at most the desktop
    // (here one screen), and only the lines that reach it are composed; the live record
    // stays whole.
    // (test_overlay_pixels shows that those pixels are the whole window's.)
    void huge_record_gives_a_bounded_window() {
        FakeClockHost host;
        Json clocks = Json::array();
        for (int i = 0; i < 10000; ++i)
            clocks.push_back({{"label", std::string(i < 5 ? 100000 : 10, 'x')}});
        Json record = Json::object({{"font_size", 150}, {"clocks", clocks}});
        host.settings.set_monitor_settings("0", MonitorSettings(record));
        QScreen* const screen = QGuiApplication::primaryScreen();
        ClockWindow w("0", screen, &host);
        settle();
        QVERIFY(screen->geometry().contains(w.geometry()));
        // Far larger than the screen: from the screen's corner to the margins' corner.
        const QRect a = screen->geometry();
        QCOMPARE(w.geometry(), QRect(a.topLeft(), a.bottomRight() - QPoint(20, 20)));
        // Bottom-right: the last clocks' lines, a screenful of 150-point lines.
        const QStringList lines = w.label->text().split('\n');
        QVERIFY2(lines.size() <= screen->geometry().height() / 150 + 4,
                 qPrintable(w.label->text()));
        QCOMPARE(lines.last(), QStringLiteral("12:04:05"));
        QVERIFY(lines.contains(QString(10, 'x')));
        QVERIFY(!w.label->text().contains(QString(11, 'x')));
        QCOMPARE(host.settings.monitor_settings("0").clocks().size(), std::size_t{10000});
    }

    void restyle_sets_flags_only_on_change() {
        FakeClockHost host;
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        settle();
        EventCounter events(&w);
        host.settings.set_monitor_settings("0", MonitorSettings(json_of("{'font_size':40}")));
        w.apply_style();
        settle();
        QCOMPARE(events[QEvent::Hide], 0);
        QCOMPARE(events[QEvent::Show], 0);
        QCOMPARE(w.label->font().pointSize(), 40);  // read anew from the live settings

        host.settings.set("stay_on_top", false);
        w.apply_style();
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowFlags(), OVERLAY_FLAGS);
        QVERIFY(events[QEvent::Show] > 0);
    }

    void hover_poll_fades_and_restores() {
        FakeClockHost host;
        host.settings.set("hover_fade", true);
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        const QString normal_sheet = w.label->styleSheet();

        host.cursor = w.geometry().bottomRight();  // edge pixels count as inside
        w.check_hover_state();
        QVERIFY(w.is_hovering);
        QCOMPARE(w.bg_color_obj.alpha(), 25);
        QVERIFY(w.label->styleSheet().contains("rgba(255, 255, 255, 127)"));

        host.cursor = w.geometry().bottomRight() + QPoint(1, 0);
        w.check_hover_state();
        QVERIFY(!w.is_hovering);
        QCOMPARE(w.label->styleSheet(), normal_sheet);

        // Switching the fade off while hovering restores the normal style at the next poll,
        // driven by the window's own timer.
        host.cursor = w.geometry().center();
        QTRY_VERIFY_WITH_TIMEOUT(w.is_hovering, 30000);
        host.settings.set("hover_fade", false);
        QTRY_VERIFY_WITH_TIMEOUT(!w.is_hovering, 30000);
        QCOMPARE(w.bg_color_obj.alpha(), 127);
    }

    // The poll runs only while hover fade is on; the restyle that switches the fade off
    // leaves the faded state itself, without waiting for a poll.
    void hover_poll_follows_hover_fade() {
        FakeClockHost host;
        host.settings.set("hover_fade", true);
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        const QString normal_sheet = w.label->styleSheet();
        QVERIFY(hover_timer(w)->isActive());
        QCOMPARE(hover_timer(w)->interval(), 100);
        host.cursor = w.geometry().center();
        QTRY_VERIFY_WITH_TIMEOUT(w.is_hovering, 30000);

        host.settings.set("hover_fade", false);
        w.apply_style();
        QVERIFY(!w.is_hovering);
        QCOMPARE(w.bg_color_obj.alpha(), 127);
        QCOMPARE(w.label->styleSheet(), normal_sheet);
        QVERIFY(!hover_timer(w)->isActive());

        // Switched on again with the pointer still inside: the poll runs and fades it.
        host.settings.set("hover_fade", true);
        w.apply_style();
        QVERIFY(hover_timer(w)->isActive());
        QVERIFY(!w.is_hovering);
        QTRY_VERIFY_WITH_TIMEOUT(w.is_hovering, 30000);
        QCOMPARE(w.bg_color_obj.alpha(), 25);
    }

    void placement_follows_settings() {
        FakeClockHost host;
        host.settings.set_monitor_settings(
            "0", MonitorSettings(json_of("{'position':'top-left','margin_x':7,'margin_y':9}")));
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(w.pos(), a.topLeft() + QPoint(7, 9));

        host.settings.set_monitor_settings("0", MonitorSettings(json_of("{'position':'middle'}")));
        w.apply_style();
        QCOMPARE(w.pos(), a.topLeft());
    }

    void paints_rounded_translucent_background() {
        FakeClockHost host;
        host.settings.set_monitor_settings(
            "0",
            MonitorSettings(json_of("{'bg_color':'#FF0000','bg_opacity':100,'border_radius':10}")));
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        const QImage image = w.grab().toImage();
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);  // outside the rounded corner
        const QColor edge = image.pixelColor(image.width() / 2, 1);
        QCOMPARE(edge.red(), 255);
        QCOMPARE(edge.alpha(), 255);
    }

    void broken_display_record_uses_defaults() {
        FakeClockHost host;
        host.settings = AppSettings(json_of(
            "{'monitors':{'0':{'clocks':'none','font_size':'big','bg_color':5,'margin_x':-100}}}"));
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        QCOMPARE(w.label->text(), QStringLiteral("日本\n2025/01/15 (水)\n12:04:05"));
        QCOMPARE(w.label->font().pointSize(), 24);
        QCOMPARE(w.bg_color_obj, QColor(0, 0, 0, 127));
    }

    // World zones are looked up when the window restyles, never on a tick; a zone the
    // system does not know shows the catalogue's offset.
    void world_zones_are_looked_up_at_restyle() {
        if (!QTimeZone("Europe/London").isValid()) QSKIP("no time zone data on this machine");
        FakeClockHost host;
        host.now = QDateTime(QDate(2025, 7, 15), QTime(3, 4, 5), Qt::UTC);
        host.unknown_zones << "America/New_York";
        host.settings.set_monitor_settings(
            "0", MonitorSettings(json_of("{'separator':'','clocks':["
                                         "{'timezone':'Europe/London','show_date':false},"
                                         "{'timezone':'America/New_York','show_date':false}]}")));
        ClockWindow w("0", QGuiApplication::primaryScreen(), &host);
        const QList<QByteArray> once{"Europe/London", "America/New_York"};
        QCOMPARE(host.zone_lookups, once);
        QCOMPARE(w.label->text(), QStringLiteral("04:04:05\n22:04:05"));  // BST; EST, fixed
        for (int i = 1; i <= 3; ++i) {
            host.now = host.now.addSecs(1);
            w.update_time();
        }
        QCOMPARE(w.label->text(), QStringLiteral("04:04:08\n22:04:08"));
        QCOMPARE(host.zone_lookups, once);
        w.apply_style();
        QCOMPARE(host.zone_lookups, once + once);
    }
};

QTEST_MAIN(TestClockWindow)
#include "test_clock_window.moc"
