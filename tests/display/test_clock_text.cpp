/*
 * Checks the text of a clock overlay: compose_clock_text turns a display's record, a UTC moment
 * and a local zone into lines of name, date and time. Most tests fix the moment and pass UTC+9 as
 * local, so the machine's own zone does not matter. World zones are held against a table of
 * readings from a file, and also go through a look-up function that a test can replace. Further
 * tests hold the shortened record the window works with, plus clocks read from the app's settings,
 * to the same output as the whole record.
 */
#include "display/clock_style.h"
#include "display/clock_text.h"
#include "support/test_json.h"
#include "support/under_wine.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace tessarine;
using tessarine::test::json_of;

namespace {
// Wednesday 15 January 2025, 03:04:05 UTC; local time is UTC+9 unless a row says otherwise.
const QDateTime REFERENCE = QDateTime(QDate(2025, 1, 15), QTime(3, 4, 5), Qt::UTC);

// A display record of `n` clocks, each named by `name(i)`, without dates.
Json clocks_named(int n, const std::function<std::string(int)>& name) {
    // Started as an array so that n = 0 gives an empty list. No timezone is set, so these clocks
    // show local time.
    Json clocks = Json::array();
    for (int i = 0; i < n; ++i)
        clocks.push_back(Json::object({{"label", name(i)}, {"show_date", false}}));
    return Json::object({{"clocks", clocks}});
}

// Repeats a whole UTF-8 sequence, which std::string's count-and-char constructor cannot do for a
// character of more than one byte.
std::string repeated(const char* piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Takes the record by value, so the caller's stays as it was. A key that is already there is
// replaced.
Json with(Json record, const char* key, Json value) {
    record[key] = std::move(value);
    return record;
}

// One clock of `zone` without a name, with its date.
MonitorSettings one_clock(const QString& zone, const char* extra = "") {
    // extra is pasted in front of 'clocks', so it must end with its own comma. The two-argument
    // arg() fills both places in one pass, so a %2 inside extra would be left alone.
    return MonitorSettings(json_of(QStringLiteral("{%1'clocks':[{'label':'','timezone':'%2'}]}")
                                       .arg(QString::fromUtf8(extra), zone)
                                       .toUtf8()
                                       .constData()));
}

// A system that knows no world zone.
std::optional<QTimeZone> no_zone(const QByteArray&) {
    // Given to world_zones in place of the real look-up, to force the catalogue's fixed offsets on
    // any machine.
    return std::nullopt;
}

// The catalogue's ids other than "local" and "custom".
QStringList world_zone_ids() {
    QStringList ids;
    for (const TimezoneInfo& info : TIMEZONES) {
        const QString id = QString::fromUtf8(info.id);
        // These two have no zone to look up: one takes the local zone passed in, the other the
        // clock's offset_hours.
        if (id != QLatin1String("local") && id != QLatin1String("custom")) ids << id;
    }
    return ids;
}

// A wall time of one zone as the system's time-zone data gives it, read by
// support/zone_table.sh with zdump and date when the test runs (TESSARINE_ZONE_TABLE).
struct ZoneReading {
    // Tests look in what for january, july, before and after. date must be written as a clock
    // shows it with day_format en_short, weekday included, since it is compared as text.
    QString zone, what, offset, date, time;  // offset as "+0300"
    // Seconds since the epoch.
    qint64 utc = 0;
};

// Where Wine's own Windows zone data differs from the host's (docs/windows.md): the zone
// and the offset that Wine does not show. Such readings are expected to fail there.
const std::pair<const char*, const char*> WINE_DIFFERENCES[] = {
    // Wine 8.0's "Egypt Standard Time" ends its summer rules in 2014; Egypt keeps summer
    // time again since 2023.
    {"Africa/Cairo", "+0300"},
};

// Both zone and offset must match, so Cairo's readings at other offsets are still held to the
// table under Wine. Outside Wine no reading is excused.
bool wine_differs(const QString& zone, const QString& offset) {
    if (!test::under_wine()) return false;
    for (const auto& [z, o] : WINE_DIFFERENCES)
        if (zone == QLatin1String(z) && offset == QLatin1String(o)) return true;
    return false;
}

// On failure this sets *error and returns no rows, even if good lines came first. On success it
// leaves *error alone, so callers must start with an empty string. A table without data lines is
// no error here; zone_table_covers_the_catalogue fails on it instead.
std::vector<ZoneReading> zone_readings(QString* error) {
    QFile file(QStringLiteral(TESSARINE_ZONE_TABLE));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "no zone table at " + file.fileName() + " (the zone_table test makes it)";
        return {};
    }
    std::vector<ZoneReading> rows;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The piece after a final newline is empty and must not be taken for a malformed line.
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split('\t');
        // The count is checked before a field is indexed. toLongLong then sets ok again, so a bad
        // number is caught by the same test below. The seconds are the third field of a line but
        // the last member of the struct.
        bool ok = f.size() == 6;
        ZoneReading r;
        if (ok)
            r = {QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[3]),
                 QString::fromUtf8(f[4]), QString::fromUtf8(f[5]), f[2].toLongLong(&ok)};
        if (!ok) {
            *error = "malformed zone table line: " + QString::fromUtf8(line);
            return {};
        }
        rows.push_back(r);
    }
    return rows;
}
}  // namespace
// A record column: Json itself cannot be a meta-type where windows.h is seen.
Q_DECLARE_METATYPE(tessarine::MonitorSettings)

class TestClockText : public QObject {
    Q_OBJECT

  private slots:
    // Rows expect the complete text, line breaks included, so a change to blanks or order shows up
    // in them.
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
        // New York is five hours behind UTC in January, so its 22:04:05 belongs to the day before;
        // with show_date false nothing on the clock says so.
        row("B two clocks",
            "{'separator':'------','date_format':'MM/DD/YYYY','day_format':'en_short','clocks':["
            "{'label':'東京','timezone':'Asia/Tokyo','offset_hours':0,'show_date':true},"
            "{'label':'NY','timezone':'America/New_York','offset_hours':0,'show_date':false}]}",
            ref, "東京\n01/15/2025 (Wed)\n12:04:05\n------\nNY\n22:04:05");
        // On one line the name is followed by two blanks, while time and date are parted by one. A
        // clock that gives no show_date shows its date.
        row("C one line, swapped, 12-hour",
            "{'use_24hour':false,'show_seconds':false,'line_break':false,'swap_date_time':true,"
            "'date_format':'YYYY年MM月DD日','day_format':'ja_long',"
            "'clocks':[{'label':'London','timezone':'Europe/London'}]}",
            ref, "London  AM 03:04 2025年01月15日 (水曜日)");
        // Date and weekday come from the zone's own wall time: 03:04 UTC less five hours is 22:04
        // on Tuesday the 14th.
        row("D world zone on the previous day",
            "{'use_24hour':false,'date_format':'DD/MM/YYYY','day_format':'en_long',"
            "'clocks':[{'label':'','timezone':'America/New_York'}]}",
            ref, "14/01/2025 (Tuesday)\nPM 10:04:05");
        // Kolkata's half hour counts: 03:04:05 plus 5:30 is 08:34:05. Its name of two blanks adds
        // no line.
        row("E empty separator, blank name",
            "{'separator':'','clocks':["
            "{'label':'','timezone':'custom','offset_hours':-3,'show_date':false},"
            "{'label':'  ','timezone':'Asia/Kolkata','show_date':false}]}",
            ref, "00:04:05\n08:34:05");

        // Clock lists and separators.
        row("empty clock list shows the default clock", "{'clocks':[]}", ref,
            "日本\n2025/01/15 (水)\n12:04:05");
        // The separator goes between clocks, so a single clock shows none.
        row("one clock has no separator", "{'separator':'***','clocks':[{'timezone':'UTC'}]}", ref,
            "2025/01/15 (水)\n03:04:05");
        // Unlike a name, a separator is not trimmed: the blank stands as a line of its own.
        row("separator of one blank",
            "{'separator':' ','clocks':[{'label':'a','timezone':'UTC','show_date':false},"
            "{'label':'b','timezone':'UTC','show_date':false}]}",
            ref, "a\n03:04:05\n \nb\n03:04:05");
        // Were U+3000 not trimmed, the line would start with these blanks and the two that follow
        // a name.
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
        // The doubled backslash leaves an escape for the JSON parser, which turns it into a tab. A
        // raw tab is not allowed inside a JSON string.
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
        // An unlisted form differs from an absent one: without day_format the weekday would show
        // as (水), and without date_format the year would come first.
        row("unlisted day format adds nothing",
            "{'date_format':'DD/MM/YYYY','day_format':'fr','clocks':[{'timezone':'UTC'}]}", ref,
            "15/01/2025\n03:04:05");

        // 12-hour edges: the marker comes first, midnight and noon read 12.
        const QDateTime half_past_midnight(QDate(2025, 1, 15), QTime(0, 30, 0), Qt::UTC);
        // Hours 0 and 12 are both 0 modulo 12 and must read as 12, told apart by AM and PM.
        const QDateTime half_past_noon(QDate(2025, 1, 15), QTime(12, 30, 0), Qt::UTC);
        row("12-hour after midnight", "{'use_24hour':false,'clocks':[{'timezone':'UTC'}]}",
            half_past_midnight, "2025/01/15 (水)\nAM 12:30:00");
        row("12-hour after noon, time first",
            "{'use_24hour':false,'swap_date_time':true,'clocks':[{'timezone':'UTC'}]}",
            half_past_noon, "PM 12:30:00\n2025/01/15 (水)");

        // Time bases.
        const QDateTime july(QDate(2025, 7, 1), QTime(12, 0, 0), Qt::UTC);
        // In July London is one hour ahead of UTC and New York four behind; a fixed winter offset
        // would give 12:00:00 and 07:00:00.
        row("London keeps summer time",
            "{'clocks':[{'timezone':'Europe/London','show_date':false}]}", july, "13:00:00");
        row("New York keeps summer time",
            "{'clocks':[{'timezone':'America/New_York','show_date':false}]}", july, "08:00:00");
        // 03:04 plus 23 hours is 26:04, so 02:04 on the 16th; the date has to move with the time.
        row("custom +23 is the next day",
            "{'day_format':'en_short','clocks':[{'timezone':'custom','offset_hours':23}]}", ref,
            "2025/01/16 (Thu)\n02:04:05");
        row("custom -23 is the previous day",
            "{'day_format':'en_short','clocks':[{'timezone':'custom','offset_hours':-23}]}", ref,
            "2025/01/14 (Tue)\n04:04:05");
        // If the 5 were applied, this would read 08:04:05.
        row("offset ignored outside custom",
            "{'clocks':[{'timezone':'UTC','offset_hours':5,'show_date':false}]}", ref, "03:04:05");
        row("empty zone is local", "{'clocks':[{'timezone':'','show_date':false}]}", ref,
            "12:04:05");
        row("absent zone is local", "{'clocks':[{'show_date':false}]}", ref, "12:04:05");
        // A zone outside the catalogue falls back to UTC, unlike an absent one, which is local and
        // would read 12:04:05.
        row("unknown zone is UTC", "{'clocks':[{'timezone':'Mars/Olympus','show_date':false}]}",
            ref, "03:04:05");
        // The text '3' is not converted; as a number it would give 06:04:05.
        row("wrong-kind offset counts as zero",
            "{'clocks':[{'timezone':'custom','offset_hours':'3','show_date':false}]}", ref,
            "03:04:05");
    }
    void compose() {
        QFETCH(QByteArray, settings);
        QFETCH(QDateTime, utc);
        QFETCH(QString, expected);
        const MonitorSettings record(json_of(settings.constData()));
        // A fixed-offset zone needs no time-zone database, so the rows with local clocks read the
        // same on any machine.
        QCOMPARE(compose_clock_text(record, utc, QTimeZone(9 * 3600)), expected);
    }

    // Every clock shows, every text whole; a name loses its blanks before anything else.
    void every_entry_whole_data() {
        QTest::addColumn<MonitorSettings>("record");
        QTest::addColumn<QString>("expected");
        const QString time = "12:04:05";
        auto digits = [](int i) { return std::to_string(i + 1); };
        QTest::newRow("six clocks show six")
            << MonitorSettings(clocks_named(6, digits))
            << "1\n" + time + "\n------\n2\n" + time + "\n------\n3\n" + time + "\n------\n4\n" +
                   time + "\n------\n5\n" + time + "\n------\n6\n" + time;
        QString twenty;
        // n clocks have n - 1 separators, none before the first or after the last.
        for (int i = 0; i < 20; ++i)
            twenty += (i ? "\n------\n" : "") + QString::number(i + 1) + "\n" + time;
        QTest::newRow("twenty clocks show twenty")
            << MonitorSettings(clocks_named(20, digits)) << twenty;
        QTest::newRow("70 blanks: no name line")
            << MonitorSettings(clocks_named(1, [](int) { return std::string(70, ' '); })) << time;
        QTest::newRow("70 ideographic blanks: no name line")
            << MonitorSettings(clocks_named(1, [](int) { return repeated("　", 70); })) << time;
        // The trim has to come first: a cut to 64 characters made before it would leave 54 of the
        // A.
        QTest::newRow("10 blanks then 60 A: the 60 A") << MonitorSettings(clocks_named(1, [](int) {
            return std::string(10, ' ') + std::string(60, 'A');
        })) << QString(60, 'A') + "\n" + time;
        QTest::newRow("64 A then 5 blanks: the 64 A")
            << MonitorSettings(clocks_named(1, [](int) { return std::string(64, 'A') + "     "; }))
            << QString(64, 'A') + "\n" + time;
        QTest::newRow("a name of 1000 characters, whole")
            << MonitorSettings(clocks_named(1, [](int) { return std::string(999, 'x') + "!"; }))
            << QString(999, 'x') + "!\n" + time;
        // Each 😀 takes two UTF-16 units. After 63 x the first pair fills units 64 and 65, so a cut
        // at 64 units would split it.
        QTest::newRow("surrogate pairs whole") << MonitorSettings(clocks_named(1, [](int) {
            return std::string(63, 'x') + repeated("😀", 5);
        })) << QString(63, 'x') + QString::fromUtf8(repeated("😀", 5).c_str()) + "\n" + time;
        // 65536 characters, expected back in full: separators are not shortened either.
        QTest::newRow("a long separator whole")
            << MonitorSettings(
                   with(clocks_named(2, digits), "separator", std::string(1 << 16, 'x')))
            << "1\n" + time + "\n" + QString(1 << 16, 'x') + "\n2\n" + time;
    }
    void every_entry_whole() {
        QFETCH(MonitorSettings, record);
        QFETCH(QString, expected);
        const QString text = compose_clock_text(record, REFERENCE, QTimeZone(9 * 3600));
        QCOMPARE(text, expected);
        // No row's own text may hold an ellipsis (U+2026), or this fails even when the composed
        // text is right.
        QVERIFY(!text.contains(QChar(0x2026)));
    }

    // The window styles from a copy of its record's looks and reads the clocks in place; it
    // must show and style exactly as the whole record would, without copying the list.
    void shown_record_shows_as_the_whole_data() {
        QTest::addColumn<MonitorSettings>("record");
        auto digits = [](int i) { return std::to_string(i); };
        QTest::newRow("defaults") << DEFAULT_MONITOR_SETTINGS;
        QTest::newRow("hundred thousand clocks") << MonitorSettings(clocks_named(100000, digits));
        // 350000 times three bytes is 1050000, just over 1 << 20.
        QTest::newRow("a megabyte name of three-byte characters")
            << MonitorSettings(clocks_named(1, [](int) { return repeated("東", 350000); }));
        QTest::newRow("four-byte characters")
            << MonitorSettings(clocks_named(1, [](int) { return repeated("😀", 1000); }));
        QTest::newRow("a name of 65 two-byte characters")
            << MonitorSettings(clocks_named(1, [](int) { return repeated("é", 65); }));
        QTest::newRow("a megabyte separator") << MonitorSettings(
            with(clocks_named(2, digits), "separator", std::string(1 << 20, '-')));
        // Both ways of reading must fall back alike, for looks of the wrong kind, for a clock that
        // is a bare number and for wrong kinds inside a clock.
        QTest::newRow("members of the wrong kind") << MonitorSettings(
            json_of("{'separator':['a'],'font_size':{'x':1},'bg_color':[1],'position':null,"
                    "'clocks':[5,{'label':['x'],'timezone':{},'show_date':'no'},{'label':7}]}"));
        QTest::newRow("clocks no list")
            << MonitorSettings(json_of("{'clocks':{'label':'x'},'padding':40}"));
        QTest::newRow("empty clocks")
            << MonitorSettings(json_of("{'clocks':[],'text_alignment':'left'}"));
        // The copied looks must carry what text, style and placement read. A member left out would
        // fall back to its default and could then differ from the whole record here.
        QTest::newRow("every member set") << MonitorSettings(json_of(
            "{'position':'top-left','margin_x':7,'margin_y':9,'bg_color':'#123456',"
            "'bg_opacity':70,'text_color':'#abcdef','font_size':30,'border_radius':4,"
            "'padding':3,'text_alignment':'right','show_seconds':false,'use_24hour':false,"
            "'line_break':false,'swap_date_time':true,'date_format':'MM/DD/YYYY',"
            "'day_format':'en_long','separator':'~','clocks':[{'label':' A ',"
            "'timezone':'custom','offset_hours':-3,'show_date':true},{'timezone':'UTC'}]}"));
        // A megabyte under a key that displays do not use must not change what is shown.
        QTest::newRow("members of its own") << MonitorSettings(
            with(clocks_named(1, digits), "junk", Json::array({std::string(1 << 20, 'j')})));
    }
    void shown_record_shows_as_the_whole() {
        QFETCH(MonitorSettings, record);
        AppSettings app;
        app.set_monitor_settings("0", record);
        const MonitorSettings whole(record);
        // shown holds the looks without the clock list, so its text is composed with ShownClocks,
        // which finds the list in app under the same key.
        const MonitorSettings shown = shown_monitor_settings(app, "0");
        for (bool hovering : {false, true}) {
            QCOMPARE(
                compose_clock_text(shown, ShownClocks(app, "0"), REFERENCE, QTimeZone(9 * 3600)),
                compose_clock_text(whole, REFERENCE, QTimeZone(9 * 3600)));
            const ClockStyle a = compute_clock_style(app, shown, hovering);
            const ClockStyle b = compute_clock_style(app, whole, hovering);
            QCOMPARE(a.alignment, b.alignment);
            QCOMPARE(a.background, b.background);
            QCOMPARE(a.border_radius, b.border_radius);
            QCOMPARE(a.font_size, b.font_size);
            // Padding is not compared by itself; it is part of this sheet.
            QCOMPARE(a.label_style_sheet, b.label_style_sheet);
        }
        // Position and margins are read from the record and are not among the style values
        // compared above, so they need their own checks.
        QCOMPARE(shown.position(), whole.position());
        QCOMPARE(shown.margin_x(), whole.margin_x());
        QCOMPARE(shown.margin_y(), whole.margin_y());
        QVERIFY2(!shown.has("clocks"), "the list is read in place, not copied");
    }

    void shown_record_of_a_display_without_one() {
        // What a display without a record gets: the default looks, less the clock list that a
        // shown record does not carry.
        MonitorSettings looks = DEFAULT_MONITOR_SETTINGS;
        looks.data.erase("clocks");
        const QString defaults =
            compose_clock_text(DEFAULT_MONITOR_SETTINGS, REFERENCE, QTimeZone(9 * 3600));
        AppSettings app;
        QCOMPARE(shown_monitor_settings(app, "0"), looks);
        QCOMPARE(compose_clock_text(looks, ShownClocks(app, "0"), REFERENCE, QTimeZone(9 * 3600)),
                 defaults);
        // Key 0 holds a list where a record belongs, 1 has a record without clocks, 2 an empty
        // clock list, and 3 is absent. All four must show the default clock.
        app.set("monitors", json_of("{'0':[1],'1':{'font_size':40},'2':{'clocks':[]}}"));
        QCOMPARE(shown_monitor_settings(app, "0"), looks);
        // A missing clock list does not cost the display its other settings.
        QCOMPARE(shown_monitor_settings(app, "1").font_size(), 40);
        QCOMPARE(shown_monitor_settings(app, "3"), looks);
        for (const char* key : {"0", "1", "2", "3"})
            QCOMPARE(
                compose_clock_text(looks, ShownClocks(app, key), REFERENCE, QTimeZone(9 * 3600)),
                defaults);
    }

    // Every world zone against the system's own time-zone data, read independently of Qt:
    // 15 January and 15 July 2025, and a minute either side of each 2025-2027 transition.
    void world_zones_show_the_systems_wall_time_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("wine_differs");
        QString error;
        const std::vector<ZoneReading> readings = zone_readings(&error);
        // A failed check also leaves the data function, so a missing table is a failure and not a
        // test without rows.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const ZoneReading& r : readings) {
            const QDateTime utc = QDateTime::fromSecsSinceEpoch(r.utc, Qt::UTC);
            // The UTC time keeps row names apart, since a zone with several transitions has
            // several before and after readings.
            const QString name = r.zone + ' ' + r.what + ' ' + utc.toString(Qt::ISODate);
            QTest::newRow(qPrintable(name))
                << r.zone << utc << r.date + '\n' + r.time << wine_differs(r.zone, r.offset);
        }
    }
    void world_zones_show_the_systems_wall_time() {
        QFETCH(QString, zone);
        QFETCH(QDateTime, utc);
        QFETCH(QString, expected);
        QFETCH(bool, wine_differs);
        // The weekday form has to be the one the table's dates are written in.
        const MonitorSettings record = one_clock(zone, "'day_format':'en_short',");
        const char* const wine_reason = "Wine's zone data lacks this summer time (docs/windows.md)";
        // As the window composes (zones looked up beforehand), and without the look-up.
        if (wine_differs) QEXPECT_FAIL("", wine_reason, Continue);
        QCOMPARE(compose_clock_text(record, utc, QTimeZone(9 * 3600), world_zones(record)),
                 expected);
        // A mark covers just the next comparison, so it is set again for the second, which
        // Continue lets the test reach. A marked comparison that passes counts as a failure, so an
        // entry in WINE_DIFFERENCES must go once Wine agrees with the table.
        if (wine_differs) QEXPECT_FAIL("", wine_reason, Continue);
        QCOMPARE(compose_clock_text(record, utc, QTimeZone(9 * 3600)), expected);
    }

    // The table above holds every world zone of the catalogue, and transitions.
    void zone_table_covers_the_catalogue() {
        QString error;
        const std::vector<ZoneReading> readings = zone_readings(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        std::map<QString, QStringList> cases;
        for (const ZoneReading& r : readings) cases[r.zone] << r.what;
        for (const QString& id : world_zone_ids()) {
            // A zone absent from the table gets an empty list here and fails the next check, which
            // reports its id.
            const QStringList& c = cases[id];
            QVERIFY2(c.contains(QStringLiteral("january")) && c.contains(QStringLiteral("july")),
                     qPrintable(id));
            // A transition gives one reading of each kind, so unequal counts mean that a line is
            // lost.
            QCOMPARE(c.count(QStringLiteral("before")), c.count(QStringLiteral("after")));
        }
        // Two changes a year over 2025, 2026 and 2027 make six. Tokyo keeps no summer time and has
        // none, so the table must not invent any.
        QCOMPARE(cases[QStringLiteral("Europe/London")].count(QStringLiteral("before")), 6);
        QCOMPARE(cases[QStringLiteral("Asia/Tokyo")].count(QStringLiteral("before")), 0);
    }

    // A world zone that the system does not know shows the catalogue's fixed offset, which
    // is the one its label names first.
    void unknown_zone_shows_its_catalogue_offset_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("offset_minutes");
        // Captures the signed hours and, if given, the minutes: UTC+5:30 gives +5 and 30. match()
        // takes the first place that fits, so a label naming two offsets counts by its first.
        const QRegularExpression utc(QStringLiteral("UTC([+-]\\d+)(?::(\\d+))?"));
        for (const TimezoneInfo& info : TIMEZONES) {
            const QString id = QString::fromUtf8(info.id);
            if (!world_zone_ids().contains(id)) continue;
            const QRegularExpressionMatch m = utc.match(QString::fromUtf8(info.label));
            QVERIFY2(m.hasMatch(), info.label);
            const int hours = m.captured(1).toInt();
            const int minutes = m.captured(2).toInt();
            // The sign stands with the hours, so the minutes must take it over: -3 and 30 make
            // -210, not -150. Without minutes the second capture is empty and reads as 0.
            QTest::newRow(info.id) << id << hours * 60 + (hours < 0 ? -minutes : minutes);
        }
    }
    void unknown_zone_shows_its_catalogue_offset() {
        QFETCH(QString, zone);
        QFETCH(int, offset_minutes);
        const MonitorSettings record = one_clock(zone, "'day_format':'none',");
        const QDateTime july(QDate(2025, 7, 15), QTime(3, 4, 5), Qt::UTC);
        // One winter and one summer moment at the same offset: without zone data there is no
        // summer time to apply.
        for (const QDateTime& utc : {REFERENCE, july}) {
            // Shifting the UTC time gives the digits of the wall time. The format below is the
            // default date form without a weekday, which is why the record sets day_format to
            // none.
            const QDateTime wall = utc.addSecs(offset_minutes * 60);
            const QString expected = wall.toString(QStringLiteral("yyyy/MM/dd\nHH:mm:ss"));
            QCOMPARE(
                compose_clock_text(record, utc, QTimeZone(9 * 3600), world_zones(record, no_zone)),
                expected);
        }
    }

    // The look-up is asked once per world zone the clocks name, and only for catalogue
    // ids; what it answers is what the clocks show.
    void world_zones_come_from_the_lookup() {
        const MonitorSettings record(
            json_of("{'separator':'','clocks':["
                    "{'timezone':'Europe/London','show_date':false},"
                    "{'timezone':'America/New_York','show_date':false},"
                    "{'timezone':'Europe/London','show_date':false},"
                    "{'timezone':'custom','offset_hours':2,'show_date':false},"
                    "{'timezone':'Europe/Madrid','show_date':false}]}"));
        QList<QByteArray> asked;
        const WorldZones zones = world_zones(record, [&](const QByteArray& id) {
            asked << id;
            // London unknown; New York at a made-up offset, neither its real nor its fixed one.
            return id == "America/New_York" ? std::optional<QTimeZone>(QTimeZone(-3 * 3600))
                                            : std::nullopt;
        });
        // In order of first mention. London's second clock, the custom clock and Madrid lead to no
        // further question.
        QCOMPARE(asked, (QList<QByteArray>{"Europe/London", "America/New_York"}));
        // London falls back to its fixed offset of 0, so it reads 03:04:05 and not the summer
        // 04:04:05. New York at -3 reads 00:04:05, where its real July offset of -4 would give
        // 23:04:05. The custom clock adds its 2 hours.
        const QDateTime july(QDate(2025, 7, 15), QTime(3, 4, 5), Qt::UTC);
        // Madrid is outside the catalogue: UTC, whatever the system knows of it.
        QCOMPARE(compose_clock_text(record, july, QTimeZone(9 * 3600), zones),
                 QStringLiteral("03:04:05\n00:04:05\n03:04:05\n05:04:05\n03:04:05"));
    }

    // "local" without a zone given is the system's own. CTest runs this program in
    // Europe/Berlin (TZ, which Wine turns into the Windows time zone) and names the zone in
    // TESSARINE_TEST_ZONE.
    void local_time_is_the_systems() {
        // Without this variable the system's zone could be any, and the Berlin readings below
        // would fail on other machines.
        if (qEnvironmentVariable("TESSARINE_TEST_ZONE") != QLatin1String("Europe/Berlin"))
            QSKIP("run by CTest, which sets the system's zone");
        if (test::under_wine())
            QSKIP(
                "Wine rewrites the system's zone from the Linux zone of each process it "
                "starts, so processes that other tests start beside this one can change it "
                "under it (docs/windows.md)");
        const QDateTime july(QDate(2025, 7, 1), QTime(12, 0, 0), Qt::UTC);
        const QTimeZone system = QTimeZone::systemTimeZone();
        // Confirms that the process really runs on Berlin time before a clock is judged, so a zone
        // setting that did not take effect shows up here and not as wrong text.
        QCOMPARE(system.offsetFromUtc(REFERENCE), 3600);
        QCOMPARE(system.offsetFromUtc(july), 7200);
        const MonitorSettings record(
            json_of("{'clocks':[{'timezone':'local','show_date':false}]}"));
        // Called without a zone on purpose: passing one would bypass the system zone that this
        // test is about.
        QCOMPARE(compose_clock_text(record, july), QStringLiteral("14:00:00"));
        QCOMPARE(compose_clock_text(record, REFERENCE), QStringLiteral("04:04:05"));
    }

    // "local" follows the zone's own daylight saving rules.
    void local_time_follows_dst() {
        // The zone is passed in, so this runs without the TZ setting, but it still needs Berlin's
        // rules from the machine's zone data.
        const QTimeZone berlin("Europe/Berlin");
        if (!berlin.isValid()) QSKIP("no time zone database on this machine");
        const MonitorSettings record(
            json_of("{'clocks':[{'timezone':'local','show_date':false}]}"));
        const QDateTime july(QDate(2025, 7, 1), QTime(12, 0, 0), Qt::UTC);
        // 12:00 plus two hours in summer; the winter reading below adds one to 03:04:05.
        QCOMPARE(compose_clock_text(record, july, berlin), QStringLiteral("14:00:00"));
        QCOMPARE(compose_clock_text(record, REFERENCE, berlin), QStringLiteral("04:04:05"));
    }
};

// Composing text and reading zones needs no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestClockText)
#include "test_clock_text.moc"
