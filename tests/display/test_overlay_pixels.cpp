// What an overlay puts on the desktop, pixel for pixel, against the window that a label
// sized to the whole text makes: rendered offscreen, placed in its screen's corner without
// clamping, and cropped to the desktop (the union of the screens). Where that whole window is too
// large to render, the reference is the same record cut by hand to the part that can reach the
// screen.
#include "display/clock_style.h"
#include "display/clock_text.h"
#include "display/clock_window.h"
#include "display/rounded_background.h"
#include "support/fake_clock_host.h"
#include "support/offscreen_screens.h"
#include "support/test_json.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <functional>

using namespace tessarine;
using tessarine::test::FakeClockHost;
using tessarine::test::json_of;

Q_DECLARE_METATYPE(tessarine::MonitorSettings)

namespace {

const QRect SCREEN(0, 0, 1280, 800);

// `n` clocks; clock i gets the name name(i) and a zone that takes turns with three others.
Json clocks(int n, const std::function<std::string(int)>& name) {
    const char* const zones[] = {"local", "America/New_York", "custom", "Asia/Kolkata"};
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json::object({{"label", name(i)},
                                     {"timezone", zones[i % 4]},
                                     {"offset_hours", -3},
                                     {"show_date", i % 3 != 1}}));
    return list;
}

Json record(Json list, const char* extra = "{}") {
    Json r = json_of(extra);
    r["clocks"] = std::move(list);
    return r;
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct Reference {
    QImage desktop;  // what shows of the window, the desktop's size
    QRect window;    // where the whole window stands
};

// The whole window as the overlay's own rules describe it: a label with the whole plain
// text, sized to its size hint, over the rounded background of that size; its top-left
// corner from the corner table in the available area `a`, unclamped.
Reference whole_window_on_desktop(const MonitorSettings& display, const QDateTime& utc,
                                  const QTimeZone& zone, const QRect& a, const QRect& desktop) {
    const ClockStyle style = compute_clock_style(DEFAULT_SETTINGS, display, false);
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(style.alignment);
    label.setStyleSheet(style.label_style_sheet);
    QFont font(QStringLiteral("Arial"), style.font_size);
    font.setBold(true);
    label.setFont(font);
    label.setText(compose_clock_text(display, utc, zone));
    label.resize(label.sizeHint());
    const QSize size = label.size();
    if (size.width() > 40000 || size.height() > 40000) {
        qWarning() << "reference too large to render:" << size;
        return {};
    }

    QImage window(size, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::transparent);
    {
        QPainter painter(&window);
        paint_rounded_background(painter, window.rect(), style.background, style.border_radius);
    }
    label.render(&window, QPoint(), QRegion(), QWidget::DrawChildren);

    const int w = size.width(), h = size.height();
    const int mx = display.margin_x(), my = display.margin_y();
    const QString position = display.position();
    QPoint at = a.topLeft();
    if (position == "top-left") at = {a.x() + mx, a.y() + my};
    if (position == "top-right") at = {a.x() + a.width() - w - mx, a.y() + my};
    if (position == "bottom-left") at = {a.x() + mx, a.y() + a.height() - h - my};
    if (position == "bottom-right") at = {a.x() + a.width() - w - mx, a.y() + a.height() - h - my};

    QImage shown(desktop.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(at - desktop.topLeft(), window);
    return {shown, QRect(at, size)};
}

QImage overlay_on_desktop(ClockWindow& w, const QRect& desktop) {
    QImage window(w.size(), QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::transparent);
    w.render(&window, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage shown(desktop.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(w.pos() - desktop.topLeft(), window);
    return shown;
}

// Saves both pictures where a failing row can be looked at.
void keep_pictures(const QImage& shown, const QImage& expected) {
    const QString name = QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_');
    shown.save(QDir::temp().filePath("overlay_" + name + "_shown.png"));
    expected.save(QDir::temp().filePath("overlay_" + name + "_expected.png"));
}

int differing_pixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) count += ra[x] != rb[x];
    }
    return count;
}

}  // namespace

class TestOverlayPixels : public QObject {
    Q_OBJECT

  private slots:
    void init() { QVERIFY(test::set_screens(QJsonArray{test::screen("A", 0, 1280, 800)})); }

    void screen_shows_the_whole_window_data() {
        QTest::addColumn<MonitorSettings>("stored");
        QTest::addColumn<MonitorSettings>("reference");  // what can reach the screen of it
        QTest::addColumn<QMargins>("task_bar");
        auto same = [](const char* name, const Json& r, QMargins task_bar = {}) {
            QTest::newRow(name) << MonitorSettings(r) << MonitorSettings(r) << task_bar;
        };
        auto named = [](int i) { return "Clock " + std::to_string(i % 4); };

        same("defaults", DEFAULT_MONITOR_SETTINGS.data);
        same("a name of 70 blanks", record(clocks(1, [](int) { return std::string(70, ' '); })));
        same("six clocks", record(clocks(6, named)));
        same("twenty clocks", record(clocks(20, named)));
        same("twenty clocks at the top, right aligned",
             record(clocks(20, named), "{'position':'top-left','text_alignment':'right'}"));
        // Placed in the area the task bar leaves, yet shown down to the screen's edge.
        same("twenty clocks at the top, over a task bar",
             record(clocks(20, named), "{'position':'top-left'}"), QMargins(0, 0, 0, 120));
        same("a name of 1000 characters",
             record(clocks(2, [](int i) { return i ? "NY" : repeated("Tokyo 東京 AVA ", 77); })));
        same("a name of 1000 characters at the top left",
             record(clocks(1, [](int) { return repeated("Wien Ä 😀 ", 100); }),
                    "{'position':'top-left','text_alignment':'left','margin_x':0}"));
        // Drawn as typed, never as rich text.
        same("a name that looks like markup",
             record(clocks(2, [](int i) { return i ? "<i>NY</i>" : "<b>Tokyo</b> &amp; <br>x"; })));
        same("sixty W at the top right", record(clocks(1, [](int) { return std::string(60, 'W'); }),
                                                "{'position':'top-right'}"));
        same("line break off, long names",
             record(clocks(8, [](int i) { return repeated("Paris ", 20 + i * 20); }),
                    "{'line_break':false,'position':'bottom-left','separator':''}"));
        same("no padding, left aligned, names of two lines",
             record(clocks(3, [](int i) { return "Line one " + std::to_string(i) + "\nand two"; }),
                    "{'padding':0,'text_alignment':'left','separator':' '}"));
        same("a separator of two lines, swapped, 12-hour",
             record(clocks(3, named),
                    "{'separator':'~~\\n~~~~','swap_date_time':true,"
                    "'use_24hour':false,'text_alignment':'right'}"));
        for (const char* corner : {"top-left", "top-right", "bottom-left", "bottom-right"}) {
            const std::string extra = std::string("{'font_size':150,'position':'") + corner + "'}";
            same(qPrintable(QStringLiteral("font size 150, five clocks, %1").arg(corner)),
                 record(clocks(5, [](int i) { return "World clock " + std::to_string(i); }),
                        extra.c_str()));
        }

        // Too large to render whole. Left-aligned at the left, the lines start where they
        // would, so names cut to what covers the screen show the same pixels.
        const char* left = "{'position':'top-left','text_alignment':'left'}";
        QTest::newRow("five names of 32767 characters")
            << MonitorSettings(record(clocks(5,
                                             [](int i) {
                                                 return std::string(1, char('a' + i)) +
                                                        std::string(32766, 'x');
                                             }),
                                      left))
            << MonitorSettings(record(clocks(5,
                                             [](int i) {
                                                 return std::string(1, char('a' + i)) +
                                                        std::string(199, 'x');
                                             }),
                                      left))
            << QMargins();
        // Clocks that repeat every four: the first or last twelve hold every line width.
        for (const char* corner : {"top-right", "bottom-right"}) {
            const bool top = corner[0] == 't';
            Json all = clocks(100000, named);
            Json cut = Json::array();
            for (int i = 0; i < 12; ++i) cut.push_back(all[top ? i : 100000 - 12 + i]);
            const std::string extra = std::string("{'position':'") + corner + "'}";
            QTest::newRow(qPrintable(QStringLiteral("100000 clocks, %1").arg(corner)))
                << MonitorSettings(record(all, extra.c_str()))
                << MonitorSettings(record(cut, extra.c_str())) << QMargins();
        }
    }
    void screen_shows_the_whole_window() {
        QFETCH(MonitorSettings, stored);
        QFETCH(MonitorSettings, reference);
        QFETCH(QMargins, task_bar);
        FakeClockHost host;
        host.task_bar = task_bar;
        host.settings.set_monitor_settings("0", stored);
        host.revision = 1;  // as the clock manager does: what was measured stays until it changes
        QScreen* const screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->geometry(), SCREEN);
        ClockWindow w("0", screen, &host);

        // At construction, and after a tick that changes the time (and the date of the
        // world clocks) with the record as it was measured.
        for (int tick = 0; tick < 2; ++tick) {
            if (tick) {
                host.now = host.now.addSecs(21 * 3600 + 61);
                w.update_time();
            }
            // Never larger than its screen, and on it.
            QVERIFY(SCREEN.contains(w.geometry()));
            const QImage expected =
                whole_window_on_desktop(reference, host.now, QTimeZone(9 * 3600),
                                        SCREEN.marginsRemoved(task_bar), SCREEN)
                    .desktop;
            QVERIFY(!expected.isNull());
            const QImage shown = overlay_on_desktop(w, SCREEN);
            const int differ = differing_pixels(shown, expected);
            if (differ) keep_pictures(shown, expected);
            QCOMPARE(differ, 0);
        }
    }

    // Two 1920-wide screens side by side: margins that carry the window past its own
    // screen's edge show it on the neighbour, whole; only the desktop's edge cuts it.
    void neighbour_screen_shows_the_rest_data() {
        QTest::addColumn<int>("own_x");  // the left edge of the window's own screen
        QTest::addColumn<MonitorSettings>("stored");
        QTest::addColumn<QRect>("expected");  // the window's geometry; from the reference if null
        const std::string name_120 = repeated("Tokyo ", 20);
        QTest::newRow("screen 0, margin 2500: all on screen 1")
            << 0
            << MonitorSettings(json_of("{'position':'top-left','margin_x':2500,'margin_y':100}"))
            << QRect();
        QTest::newRow("screen 1, top right, a 120-character name: onto screen 0")
            << 1920
            << MonitorSettings(
                   record(clocks(1, [&](int) { return name_120; }), "{'position':'top-right'}"))
            << QRect();
        QTest::newRow("screen 1, margin 1700: cut at the desktop's right edge")
            << 1920 << MonitorSettings(json_of("{'position':'top-left','margin_x':1700}"))
            << QRect(3620, 20, 220, 0);
        QTest::newRow("screen 1, margin 2500: off the desktop")
            << 1920 << MonitorSettings(json_of("{'position':'top-left','margin_x':2500}"))
            << QRect(4420, 20, 1, 1);
    }
    void neighbour_screen_shows_the_rest() {
        QFETCH(int, own_x);
        QFETCH(MonitorSettings, stored);
        QFETCH(QRect, expected);
        QVERIFY(test::set_screens(
            QJsonArray{test::screen("A", 0, 1920, 1080), test::screen("B", 1920, 1920, 1080)}));
        const QRect desktop(0, 0, 3840, 1080);
        QScreen* own = nullptr;
        for (QScreen* s : QGuiApplication::screens())
            if (s->geometry().x() == own_x) own = s;
        QVERIFY(own);
        FakeClockHost host;
        host.settings.set_monitor_settings("0", stored);
        ClockWindow w("0", own, &host);

        const Reference reference = whole_window_on_desktop(stored, host.now, QTimeZone(9 * 3600),
                                                            own->availableGeometry(), desktop);
        QVERIFY(!reference.desktop.isNull());
        if (expected.isNull()) {
            // Where the corner table puts it, reaching past its own screen; whole unless
            // the desktop's edge cuts it (fonts differ in width from platform to platform).
            QCOMPARE(w.geometry(), reference.window.intersected(desktop));
            QVERIFY(!own->geometry().contains(w.geometry()));
        } else {
            if (expected.height() == 0) expected.setHeight(reference.window.height());
            QCOMPARE(w.geometry(), expected);
        }
        const QImage shown = overlay_on_desktop(w, desktop);
        const int differ = differing_pixels(shown, reference.desktop);
        if (differ) keep_pictures(shown, reference.desktop);
        QCOMPARE(differ, 0);
    }
};

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestOverlayPixels test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_overlay_pixels.moc"
