/*
 * Checks how settings become the look of a clock overlay and its place on a screen. The small
 * conversions (opacity to alpha, hex text to colour, alignment name to flags) are checked alone,
 * and compute_clock_style is checked for how it combines the app's hover settings with one
 * display's record. Placement is checked apart, on plain rectangles and margins. Records come from
 * single-quoted JSON through json_of; a setting that is absent or of the wrong kind takes its
 * default, so several expected numbers below are defaults.
 */
#include "display/clock_style.h"
#include "support/color_cases.h"
#include "support/test_json.h"

#include <QTest>

#include <limits>

using namespace tessarine;
using tessarine::test::json_of;

class TestClockStyle : public QObject {
    Q_OBJECT

  private slots:
    // The result is percent * 255 / 100 with the fraction dropped, after limiting percent to
    // 0..100: 50 gives 127.5, so 127. Rounding to the nearest would give 128, 26 and 3 for the
    // rows 50, 10 and 1.
    void alpha_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("alpha");
        QTest::newRow("100") << 100 << 255;
        QTest::newRow("50 rounds down") << 50 << 127;
        QTest::newRow("10") << 10 << 25;
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("below range") << -20 << 0;
        QTest::newRow("above range") << 400 << 255;
    }
    void alpha() {
        QFETCH(int, percent);
        QFETCH(int, alpha);
        QCOMPARE(opacity_to_alpha(percent), alpha);
    }

    void colour_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        // Must equal the fallback that colour() passes, since the rows that fail to parse expect
        // it back.
        const QColor fallback(1, 2, 3);
        QTest::newRow("lower case") << "#a1b2c3" << QColor(0xa1, 0xb2, 0xc3);
        QTest::newRow("upper case") << "#A1B2C3" << QColor(0xa1, 0xb2, 0xc3);
        // The first seven characters decide. QColor's own reading of eight digits would take the
        // leading pair as alpha.
        QTest::newRow("extra characters ignored") << "#a1b2c3ff" << QColor(0xa1, 0xb2, 0xc3);
        QTest::newRow("too short") << "#a1b2c" << fallback;
        // Seven characters long, so it is the missing hash and not the length that rejects it.
        QTest::newRow("no hash") << "a1b2c3d" << fallback;
        QTest::newRow("not hex") << "#a1b2g3" << fallback;
        // QColor itself knows this name; here it counts as malformed.
        QTest::newRow("a name") << "white" << fallback;
        QTest::newRow("empty") << "" << fallback;
    }
    void colour() {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QCOMPARE(parse_hex_color(text, QColor(1, 2, 3)), colour);
    }

    // The overlay's colours from a display's fields, by the table the editor's test reads too.
    void display_colours_data() { test::add_color_rows(); }
    void display_colours() {
        QFETCH(QByteArray, value);
        QFETCH(QColor, colour);
        for (const TextField& field : {monitor_fields::TEXT_COLOR, monitor_fields::BG_COLOR}) {
            MonitorSettings display;
            // An empty value stands for a record in which the field was not set. Anything else is
            // parsed as JSON, so a row can also try a value of the wrong kind.
            if (!value.isEmpty()) display.set(field.key, Json::parse(value.toStdString()));
            // An invalid colour in a row means the field's own fallback. That differs between text
            // and background, so one row serves both.
            const QColor expected = colour.isValid() ? colour : QColor(field.fallback);
            QCOMPARE(display_color(display, field), expected);
            const ClockStyle style = compute_clock_style(DEFAULT_SETTINGS, display, false);
            const bool background = field.key == monitor_fields::BG_COLOR.key;
            // rgb() leaves out the alpha, which comes from the opacity settings and not from the
            // colour field.
            QCOMPARE((background ? style.background : style.text).rgb(), expected.rgb());
        }
    }

    // Background alpha is capped by hover_bg_opacity while hovering; text alpha is not.
    void hover_style_data() {
        QTest::addColumn<QByteArray>("app");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<int>("bg_alpha");
        QTest::addColumn<int>("text_alpha");
        QTest::newRow("normal") << QByteArray("{}") << false << 127 << 255;
        // The lower of the two background opacities counts: min(50, 80) is 50, alpha 127. For the
        // text, hover_text_opacity replaces the normal 100 % while hovering, here by its default
        // of 50.
        QTest::newRow("hover cap above opacity keeps it")
            << QByteArray("{'hover_bg_opacity':80}") << true << 127 << 127;
        QTest::newRow("hover cap below opacity")
            << QByteArray("{'hover_bg_opacity':10}") << true << 25 << 127;
        // The background's 25 comes from the default hover_bg_opacity of 10 %, as the row gives
        // none.
        QTest::newRow("opaque text while hovering")
            << QByteArray("{'hover_text_opacity':100}") << true << 25 << 255;
        QTest::newRow("hover values ignored when not hovering")
            << QByteArray("{'hover_bg_opacity':0,'hover_text_opacity':0}") << false << 127 << 255;
        QTest::newRow("wrong kinds fall back")
            << QByteArray("{'hover_bg_opacity':'x','hover_text_opacity':null}") << true << 25
            << 127;
    }
    void hover_style() {
        QFETCH(QByteArray, app);
        QFETCH(bool, hovering);
        QFETCH(int, bg_alpha);
        QFETCH(int, text_alpha);
        const ClockStyle style = compute_clock_style(AppSettings(json_of(app.constData())),
                                                     DEFAULT_MONITOR_SETTINGS, hovering);
        QCOMPARE(style.background.alpha(), bg_alpha);
        QCOMPARE(style.text.alpha(), text_alpha);
    }

    void display_style() {
        const MonitorSettings display(
            json_of("{'bg_color':'#FF8000','text_color':'#102030','bg_opacity':100,'padding':7,"
                    "'border_radius':4,'font_size':40,'text_alignment':'right'}"));
        const ClockStyle style = compute_clock_style(DEFAULT_SETTINGS, display, false);
        QCOMPARE(style.background, QColor(255, 128, 0, 255));
        QCOMPARE(style.text, QColor(16, 32, 48, 255));
        QCOMPARE(style.border_radius, 4);
        QCOMPARE(style.font_size, 40);
        QCOMPARE(style.alignment, Qt::AlignRight | Qt::AlignVCenter);
        // Pinned as exact text. The label stays transparent, so the background colour is found in
        // style.background and not here, while text alpha and padding go into the sheet.
        QCOMPARE(
            style.label_style_sheet,
            QStringLiteral("QLabel { background-color: transparent; color: rgba(16, 32, 48, 255); "
                           "padding: 7px; }"));
        // The hover alpha must reach the sheet as well as style.text; 15 is the default padding.
        const ClockStyle hovered =
            compute_clock_style(DEFAULT_SETTINGS, DEFAULT_MONITOR_SETTINGS, true);
        QVERIFY(hovered.label_style_sheet.contains("color: rgba(255, 255, 255, 127);"));
        QVERIFY(hovered.label_style_sheet.contains("padding: 15px;"));
    }

    // Hand-edited values are limited to what the editor offers.
    void absurd_values_are_limited() {
        const MonitorSettings huge(
            json_of("{'font_size':100000,'padding':-4,'border_radius':999,'bg_opacity':300,'bg_"
                    "color':'blue'}"));
        // Numbers go to the nearer end of their range: opacity 300 counts as 100, alpha 255. A
        // colour name is no hex colour, so the background falls back to black.
        const ClockStyle style = compute_clock_style(DEFAULT_SETTINGS, huge, false);
        QCOMPARE(style.font_size, 150);
        QCOMPARE(style.padding, 0);
        QCOMPARE(style.border_radius, 100);
        QCOMPARE(style.background, QColor(0, 0, 0, 255));
        QCOMPARE(compute_clock_style(DEFAULT_SETTINGS, MonitorSettings(json_of("{'font_size':1}")),
                                     false)
                     .font_size,
                 10);
    }

    void alignment_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("flags");
        QTest::newRow("left") << "left" << int(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("center") << "center" << int(Qt::AlignCenter);
        QTest::newRow("right") << "right" << int(Qt::AlignRight | Qt::AlignVCenter);
        QTest::newRow("unlisted") << "justify" << int(Qt::AlignCenter);
    }
    void alignment() {
        QFETCH(QString, value);
        QFETCH(int, flags);
        QCOMPARE(int(text_alignment_flags(value)), flags);
    }

    void placement_data() {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        // Available area at (100, 50), 1920 x 1040; margins 20 and 30.
        QTest::newRow("top-left") << "top-left" << QSize(200, 100) << QPoint(120, 80);
        // 100 + 1920 - 200 - 20 is 1800. The edge is x plus width; QRect::right() is one less and
        // would give 1799.
        QTest::newRow("top-right") << "top-right" << QSize(200, 100) << QPoint(1800, 80);
        QTest::newRow("bottom-left") << "bottom-left" << QSize(200, 100) << QPoint(120, 960);
        QTest::newRow("bottom-right") << "bottom-right" << QSize(200, 100) << QPoint(1800, 960);
        QTest::newRow("unknown: corner without margins")
            << "centre" << QSize(200, 100) << QPoint(100, 50);
        // Not clamped: a window larger than the area less its margins extends past it.
        QTest::newRow("wider than the area at the right: left of its left edge")
            << "top-right" << QSize(2500, 100) << QPoint(100 + 1920 - 2500 - 20, 80);
        // Gives y = -28, above the area's top at 50: the bottom margin is kept at the cost of the
        // top edge.
        QTest::newRow("taller than the area at the bottom: above its top edge")
            << "bottom-right" << QSize(200, 1088) << QPoint(1800, 50 + 1040 - 1088 - 30);
        // 120 + 1910 is 2030, ten past the area's edge at 2020.
        QTest::newRow("fits only without its margin: past the far edge")
            << "top-left" << QSize(1910, 100) << QPoint(120, 80);
        QTest::newRow("bottom margin too large for the height")
            << "bottom-left" << QSize(200, 1030) << QPoint(120, 50 + 1040 - 1030 - 30);
    }
    void placement() {
        QFETCH(QString, position);
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        QCOMPARE(window_position(QRect(100, 50, 1920, 1040), size, position, 20, 30), expected);
    }

    // Margins are the record's own, never limited; any a file holds stays within reach of
    // the int range, so the window's rectangle is a valid one.
    void margins_as_stored_data() {
        QTest::addColumn<int>("margin");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("negative: past the corner") << -3 << QPoint(100 + 1920 - 200 + 3, 50 - 3);
        QTest::newRow("beyond the editor's range") << 6000 << QPoint(100 + 1920 - 200 - 6000, 6050);
        // Unlimited, x would be -2147481827 and y 2147483697. The second is beyond int, so the sum
        // must be limited before it is stored as one; both end at half the int range.
        QTest::newRow("the largest int")
            << std::numeric_limits<int>::max()
            << QPoint(std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2);
    }
    void margins_as_stored() {
        QFETCH(int, margin);
        QFETCH(QPoint, expected);
        const QPoint at = window_position(QRect(100, 50, 1920, 1040), QSize(200, 100), "top-right",
                                          margin, margin);
        QCOMPARE(at, expected);
        // Half the range leaves room to add the window's size. QRect works out its right and
        // bottom in int, and a wrapped edge would make it invalid.
        QVERIFY(QRect(at, QSize(200, 100)).isValid());
    }
};

QTEST_GUILESS_MAIN(TestClockStyle)
#include "test_clock_style.moc"
