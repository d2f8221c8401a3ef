#include "display/clock_text.h"
#include "support/test_json.h"

#include <QRegularExpression>
#include <QTest>

using namespace tessarine;
using tessarine::test::json_of;

namespace {
// Wednesday 15 January 2025, 03:04:05 UTC; local time is UTC+9 unless a row says otherwise.
const QDateTime REFERENCE = QDateTime(QDate(2025, 1, 15), QTime(3, 4, 5), Qt::UTC);
}  // namespace

class TestClockText : public QObject {
    Q_OBJECT

  private slots:
    void compose_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QString>("expected");
        const QDateTime ref = REFERENCE;
        auto row = [](const char* name, const char* settings, const QDateTime& utc,
                      const QString& text) {
            QTest::newRow(name) << QByteArray(settings) << utc << text;
        };

        // The worked examples.
        row("A defaults", "{}", ref, "日本\n2025/01/15 (水)\n12:04:05");
        row("B two clocks",
            "{'separator':'------','date_format':'MM/DD/YYYY','day_format':'en_short','clocks':["
            "{'label':'東京','timezone':'Asia/Tokyo','offset_hours':0,'show_date':true},"
            "{'label':'NY','timezone':'America/New_York','offset_hours':0,'show_date':false}]}",
            ref, "東京\n01/15/2025 (Wed)\n12:04:05\n------\nNY\n22:04:05");
        row("C one line, swapped, 12-hour",
            "{'use_24hour':false,'show_seconds':false,'line_break':false,'swap_date_time':true,"
            "'date_format':'YYYY年MM月DD日','day_format':'ja_long',"
            "'clocks':[{'label':'London','timezone':'Europe/London'}]}",
            ref, "London  AM 03:04 2025年01月15日 (水曜日)");
        row("D world zone on the previous day",
            "{'use_24hour':false,'date_format':'DD/MM/YYYY','day_format':'en_long',"
            "'clocks':[{'label':'','timezone':'America/New_York'}]}",
            ref, "14/01/2025 (Tuesday)\nPM 10:04:05");
        row("E empty separator, blank name",
            "{'separator':'','clocks':["
            "{'label':'','timezone':'custom','offset_hours':-3,'show_date':false},"
            "{'label':'  ','timezone':'Asia/Kolkata','show_date':false}]}",
            ref, "00:04:05\n08:34:05");

        // Clock lists and separators.
        row("empty clock list shows the default clock", "{'clocks':[]}", ref,
            "日本\n2025/01/15 (水)\n12:04:05");
        row("one clock has no separator", "{'separator':'***','clocks':[{'timezone':'UTC'}]}", ref,
            "2025/01/15 (水)\n03:04:05");
        row("separator of one blank",
            "{'separator':' ','clocks':[{'label':'a','timezone':'UTC','show_date':false},"
            "{'label':'b','timezone':'UTC','show_date':false}]}",
            ref, "a\n03:04:05\n \nb\n03:04:05");
        row("ideographic blanks make no name",
            "{'line_break':false,'clocks':[{'label':'\u3000 "
            "\u3000','timezone':'UTC','show_date':false}]}",
            ref, "03:04:05");
        row("name is trimmed",
            "{'line_break':false,'clocks':[{'label':' NY\u3000','timezone':'UTC'}]}", ref,
            "NY  2025/01/15 (水) 03:04:05");
        row("inner blanks of a name are kept",
            "{'clocks':[{'label':' New  York\u3000','timezone':'UTC','show_date':false}]}", ref,
            "New  York\n03:04:05");
        row("inner ideographic blank and tab are kept",
            "{'line_break':false,'clocks':[{'label':'東\u3000京\\tA','timezone':'UTC',"
            "'show_date':false}]}",
            ref, "東\u3000京\tA  03:04:05");
        row("no date: swap changes nothing",
            "{'swap_date_time':true,'clocks':[{'label':'x','timezone':'UTC','show_date':false}]}",
            ref, "x\n03:04:05");

        // Date and weekday forms.
        row("unlisted date format reads DD/MM/YYYY, day none",
            "{'date_format':'YY','day_format':'none','clocks':[{'timezone':'UTC'}]}", ref,
            "15/01/2025\n03:04:05");
        row("unlisted day format adds nothing",
            "{'date_format':'DD/MM/YYYY','day_format':'fr','clocks':[{'timezone':'UTC'}]}", ref,
            "15/01/2025\n03:04:05");

        // 12-hour edges: the marker comes first, midnight and noon read 12.
        const QDateTime half_past_midnight(QDate(2025, 1, 15), QTime(0, 30, 0), Qt::UTC);
        const QDateTime half_past_noon(QDate(2025, 1, 15), QTime(12, 30, 0), Qt::UTC);
        row("12-hour after midnight", "{'use_24hour':false,'clocks':[{'timezone':'UTC'}]}",
            half_past_midnight, "2025/01/15 (水)\nAM 12:30:00");
        row("12-hour after noon, time first",
            "{'use_24hour':false,'swap_date_time':true,'clocks':[{'timezone':'UTC'}]}",
            half_past_noon, "PM 12:30:00\n2025/01/15 (水)");

        // Time bases.
        const QDateTime july(QDate(2025, 7, 1), QTime(12, 0, 0), Qt::UTC);
        row("London has no summer time",
            "{'clocks':[{'timezone':'Europe/London','show_date':false}]}", july, "12:00:00");
        row("New York has no summer time",
            "{'clocks':[{'timezone':'America/New_York','show_date':false}]}", july, "07:00:00");
        row("custom +23 is the next day",
            "{'day_format':'en_short','clocks':[{'timezone':'custom','offset_hours':23}]}", ref,
            "2025/01/16 (Thu)\n02:04:05");
        row("custom -23 is the previous day",
            "{'day_format':'en_short','clocks':[{'timezone':'custom','offset_hours':-23}]}", ref,
            "2025/01/14 (Tue)\n04:04:05");
        row("offset ignored outside custom",
            "{'clocks':[{'timezone':'UTC','offset_hours':5,'show_date':false}]}", ref, "03:04:05");
        row("empty zone is local", "{'clocks':[{'timezone':'','show_date':false}]}", ref,
            "12:04:05");
        row("absent zone is local", "{'clocks':[{'show_date':false}]}", ref, "12:04:05");
        row("unknown zone is UTC", "{'clocks':[{'timezone':'Mars/Olympus','show_date':false}]}",
            ref, "03:04:05");
        row("wrong-kind offset counts as zero",
            "{'clocks':[{'timezone':'custom','offset_hours':'3','show_date':false}]}", ref,
            "03:04:05");
    }
    void compose() {
        QFETCH(QByteArray, settings);
        QFETCH(QDateTime, utc);
        QFETCH(QString, expected);
        const MonitorSettings record(json_of(settings.constData()));
        QCOMPARE(compose_clock_text(record, utc, QTimeZone(9 * 3600)), expected);
    }

    // Each world zone of the catalogue shows the time its label names (the first, standard
    // offset: the clocks keep no daylight saving time).
    void catalogue_zones_show_their_labelled_offset_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("offset_minutes");
        const QRegularExpression utc(QStringLiteral("UTC([+-]\\d+)(?::(\\d+))?"));
        for (const TimezoneInfo& info : TIMEZONES) {
            const QString id = QString::fromUtf8(info.id);
            if (id == QLatin1String("local") || id == QLatin1String("custom")) continue;
            const QRegularExpressionMatch m = utc.match(QString::fromUtf8(info.label));
            QVERIFY2(m.hasMatch(), info.label);
            const int hours = m.captured(1).toInt();
            const int minutes = m.captured(2).toInt();
            QTest::newRow(info.id) << id << hours * 60 + (hours < 0 ? -minutes : minutes);
        }
    }
    void catalogue_zones_show_their_labelled_offset() {
        QFETCH(QString, zone);
        QFETCH(int, offset_minutes);
        const MonitorSettings record(
            json_of(QStringLiteral("{'clocks':[{'timezone':'%1','show_date':false}]}")
                        .arg(zone)
                        .toUtf8()
                        .constData()));
        const QString expected =
            REFERENCE.addSecs(offset_minutes * 60).toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(compose_clock_text(record, REFERENCE, QTimeZone(9 * 3600)), expected);
    }

    // "local" without a zone given is the system's own. CTest runs this program in
    // Europe/Berlin (TZ, which Wine turns into the Windows time zone) and names the zone in
    // TESSARINE_TEST_ZONE.
    void local_time_is_the_systems() {
        if (qEnvironmentVariable("TESSARINE_TEST_ZONE") != QLatin1String("Europe/Berlin"))
            QSKIP("run by CTest, which sets the system's zone");
        const QDateTime july(QDate(2025, 7, 1), QTime(12, 0, 0), Qt::UTC);
        const QTimeZone system = QTimeZone::systemTimeZone();
        QCOMPARE(system.offsetFromUtc(REFERENCE), 3600);
        QCOMPARE(system.offsetFromUtc(july), 7200);
        const MonitorSettings record(
            json_of("{'clocks':[{'timezone':'local','show_date':false}]}"));
        QCOMPARE(compose_clock_text(record, july), QStringLiteral("14:00:00"));
        QCOMPARE(compose_clock_text(record, REFERENCE), QStringLiteral("04:04:05"));
    }

    // "local" follows the zone's own daylight saving rules, unlike the world zones.
    void local_time_follows_dst() {
        const QTimeZone berlin("Europe/Berlin");
        if (!berlin.isValid()) QSKIP("no time zone database on this machine");
        const MonitorSettings record(
            json_of("{'clocks':[{'timezone':'local','show_date':false}]}"));
        const QDateTime july(QDate(2025, 7, 1), QTime(12, 0, 0), Qt::UTC);
        QCOMPARE(compose_clock_text(record, july, berlin), QStringLiteral("14:00:00"));
        QCOMPARE(compose_clock_text(record, REFERENCE, berlin), QStringLiteral("04:04:05"));
    }
};

QTEST_GUILESS_MAIN(TestClockText)
#include "test_clock_text.moc"
