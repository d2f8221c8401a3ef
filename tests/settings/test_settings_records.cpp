/*
 * Checks the settings records, which are thin typed views over a JSON value, along with the time
 * zone tables and the JSON truth rule. Edits go through the public data member or the setters, and
 * reads go through accessors that fall back when a stored value is missing or unusable.
 * Table-driven checks come in pairs: a _data slot fills the rows, then the slot of the same name
 * fetches one row per run. The slots share no state, so each one builds its own records and must
 * leave the global defaults as it found them.
 */
#include "settings/settings.h"
#include "support/test_json.h"

#include <QTest>

using namespace tessarine;
using tessarine::test::q;

// Qt Test finds the private slots through the meta-object and runs them in declaration order; a
// slot ending in _data is not a test itself but supplies rows to its namesake.
class TestSettingsRecords : public QObject {
    Q_OBJECT

  private slots:
    void catalogue() {
        QCOMPARE(TIMEZONES.size(), std::size_t(31));
        // Every id but local and custom has a fixed offset.
        for (const auto& tz : TIMEZONES) {
            const std::string id = tz.id;
            // count() gives 0 or 1 here: "local" must give 0, while "Asia/Kolkata" must give 1.
            QCOMPARE(TZ_OFFSETS.count(id), std::size_t(id == "local" || id == "custom" ? 0 : 1));
        }
        // Fixed indexes pin the order of the list as well as the text. The escapes spell out
        // characters that are invisible or easily confused in an editor, such as the variation
        // selector U+FE0F.
        QCOMPARE(QString::fromUtf8(TIMEZONES[1].label),
                 QString::fromUtf8("\u2699\ufe0f カスタム (時差手動設定)"));
        QCOMPARE(QString::fromUtf8(TIMEZONES[4].label),
                 QString::fromUtf8("中国 / 北京\u30fb上海 (CST UTC+8)"));
        // Offsets are fractional hours, so 5.5 is five and a half. London at 0.0 and New York at
        // -5.0 are the winter values; the table holds no daylight saving.
        QCOMPARE(TZ_OFFSETS.at("Asia/Kolkata"), 5.5);
        QCOMPARE(TZ_OFFSETS.at("Europe/London"), 0.0);
        QCOMPARE(TZ_OFFSETS.at("America/New_York"), -5.0);
    }

    void defaults_survive_edits() {
        // The dumps taken before any edit are the reference; a copy that shared its JSON with the
        // defaults would change them.
        const std::string monitor_before = DEFAULT_MONITOR_SETTINGS.data.dump();
        const std::string settings_before = DEFAULT_SETTINGS.data.dump();

        MonitorSettings m = DEFAULT_MONITOR_SETTINGS;
        m.data["clocks"].push_back(DEFAULT_CLOCK_ENTRY.data);
        m.data["clocks"][0]["label"] = "edited";
        m.set("bg_color", "#123456");
        AppSettings s = DEFAULT_SETTINGS;
        s.set_monitor_settings("0", m);
        s.data["announcements"].push_back({{"id", 1}});
        AppSettings copy = s;
        // The record stored in s has two clocks, the default one plus the one pushed above.
        // Clearing the list in the copy must leave both there.
        copy.data["monitors"]["0"]["clocks"].clear();

        QCOMPARE(DEFAULT_MONITOR_SETTINGS.data.dump(), monitor_before);
        QCOMPARE(DEFAULT_SETTINGS.data.dump(), settings_before);
        QCOMPARE(s.monitor_settings("0").clocks().size(), std::size_t(2));  // copies are deep
        QCOMPARE(DEFAULT_MONITOR_SETTINGS.clocks().size(), std::size_t(1));
    }

    void default_member_order() {
        std::vector<std::string> keys;
        for (auto it = DEFAULT_MONITOR_SETTINGS.data.begin();
             it != DEFAULT_MONITOR_SETTINGS.data.end(); ++it)
            keys.push_back(it.key());
        // This order is not alphabetical, so the comparison also fails if the JSON type starts
        // sorting its keys.
        const std::vector<std::string> expected = {
            "position",     "margin_x",   "margin_y",      "bg_color",       "bg_opacity",
            "text_color",   "font_size",  "border_radius", "padding",        "text_alignment",
            "show_seconds", "use_24hour", "line_break",    "swap_date_time", "date_format",
            "day_format",   "separator",  "clocks"};
        QCOMPARE(keys, expected);
        QCOMPARE(DEFAULT_CLOCK_ENTRY.data.dump(),
                 std::string(
                     R"({"label":"日本","timezone":"local","offset_hours":0,"show_date":true})"));
    }

    // Hand-edited values of the wrong kind read as the fallback, never throw.
    void typed_reads_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("font_size");
        QTest::addColumn<bool>("show_seconds");
        QTest::addColumn<QString>("bg_color");
        QTest::newRow("absent") << q("{}") << 24 << true << "#000000";
        QTest::newRow("right types")
            << q("{'font_size':40,'show_seconds':false,'bg_color':'#ABCDEF'}") << 40 << false
            << "#ABCDEF";
        // Nothing is converted between kinds: "40" is not read as 40, and 0 is not read as false,
        // so show_seconds gives its fallback, true.
        QTest::newRow("text for number, number for bool")
            << q("{'font_size':'40','show_seconds':0,'bg_color':12}") << 24 << true << "#000000";
        QTest::newRow("fraction drops") << q("{'font_size':40.9}") << 40 << true << "#000000";
        QTest::newRow("beyond int range") << q("{'font_size':1e30}") << 24 << true << "#000000";
        // This is 2^64 - 1, which would turn into -1 if it were wrapped into a signed integer; the
        // fallback 24 is expected instead.
        QTest::newRow("huge unsigned")
            << q("{'font_size':18446744073709551615}") << 24 << true << "#000000";
        QTest::newRow("null and lists")
            << q("{'font_size':null,'show_seconds':[],'bg_color':{}}") << 24 << true << "#000000";
    }
    void typed_reads() {
        QFETCH(QByteArray, record);
        QFETCH(int, font_size);
        QFETCH(bool, show_seconds);
        QFETCH(QString, bg_color);
        const MonitorSettings m(Json::parse(record.toStdString()));
        QCOMPARE(m.font_size(), font_size);
        QCOMPARE(m.show_seconds(), show_seconds);
        QCOMPARE(m.bg_color(), bg_color);
    }

    // The one truth rule of JSON values (announcement flags, the client id).
    void truthiness_data() {
        QTest::addColumn<QByteArray>("value");  // "absent" for a missing member
        QTest::addColumn<bool>("truthy");
        QTest::newRow("absent") << QByteArray("absent") << false;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("0.0") << QByteArray("0.0") << false;
        // Cutting the number to an integer first would give 0 and wrongly read as false.
        QTest::newRow("0.5") << QByteArray("0.5") << true;
        QTest::newRow("big unsigned") << QByteArray("18446744073709551615") << true;
        // Text counts by being non-empty, whatever it spells; lists and objects follow the same
        // rule, so [0] is true.
        QTest::newRow("text 'false'") << q("'false'") << true;
        QTest::newRow("text '0'") << q("'0'") << true;
        QTest::newRow("empty text") << q("''") << false;
        QTest::newRow("[0]") << QByteArray("[0]") << true;
        QTest::newRow("[]") << QByteArray("[]") << false;
        QTest::newRow("{}") << QByteArray("{}") << false;
        QTest::newRow("object") << q("{'a': 0}") << true;
    }
    void truthiness() {
        QFETCH(QByteArray, value);
        QFETCH(bool, truthy);
        // The bare word is not valid JSON, so it cannot clash with a real value, and it has to be
        // caught before parsing. A null pointer stands for the missing member.
        if (value == "absent") {
            QCOMPARE(json_truthy(nullptr), truthy);
            return;
        }
        const Json v = Json::parse(value.toStdString());
        QCOMPARE(json_truthy(v), truthy);
        QCOMPARE(json_truthy(&v), truthy);
    }

    // A leading U+FEFF belongs to the text: a separator of it alone is not empty.
    void texts_keep_a_leading_feff() {
        // The separator carries U+FEFF as a JSON escape that the parser decodes, while bg_color
        // carries the raw character, so both routes are covered.
        const MonitorSettings m(
            Json::parse("{\"separator\":\"\\ufeff\",\"bg_color\":\"\ufeff#fff\"}"));
        QCOMPARE(m.separator(), QString(QChar(0xFEFF)));
        QCOMPARE(m.bg_color(), QString(QChar(0xFEFF)) + "#fff");
        // EF BB BF is U+FEFF in UTF-8. With two in a row, a decoder that drops one as a byte order
        // mark would return one too few.
        QCOMPARE(to_qstring("\xEF\xBB\xBF\xEF\xBB\xBFx"), QString(2, QChar(0xFEFF)) + "x");
        // The literal is split because a hex escape takes every hex digit after it: "\xBF1" would
        // be read as one escape.
        QCOMPARE(to_utf8(to_qstring("\xEF\xBB\xBF"
                                    "1")),
                 std::string("\xEF\xBB\xBF"
                             "1"));
    }

    void clock_lists_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("absent") << QByteArray("{}") << QStringList{"日本"};
        QTest::newRow("empty") << QByteArray(R"({"clocks":[]})") << QStringList{"日本"};
        QTest::newRow("not a list") << QByteArray(R"({"clocks":"x"})") << QStringList{"日本"};
        // Entries that are no objects keep their place and read as an empty label, so three
        // entries in give three clocks out.
        QTest::newRow("entries that are no objects")
            << QByteArray(R"({"clocks":[3,{"label":"NY"},null]})") << QStringList{"", "NY", ""};
    }
    void clock_lists() {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, labels);
        QStringList got;
        for (const ClockEntry& c :
             MonitorSettings(Json::parse(record.toStdString())).clocks_or_default())
            got << c.label();
        QCOMPARE(got, labels);
    }

    void monitor_records() {
        AppSettings s(Json::parse(R"({"monitors":{"0":{"font_size":30},"1":5}})"));
        QCOMPARE(s.monitor_settings("0").font_size(), 30);
        QCOMPARE(s.monitor_settings("1"), DEFAULT_MONITOR_SETTINGS);  // no object: defaults
        QCOMPARE(s.monitor_settings("7"), DEFAULT_MONITOR_SETTINGS);
        AppSettings broken(Json::parse(R"({"monitors":[1,2]})"));
        QCOMPARE(broken.monitor_settings("0"), DEFAULT_MONITOR_SETTINGS);
        // Storing into a record whose "monitors" is a list must still work, and the stored value
        // must read back.
        broken.set_monitor_settings("2", MonitorSettings(Json::parse(R"({"padding":3})")));
        QCOMPARE(broken.monitor_settings("2").padding(), 3);
        // Replacing an entry keeps its place in the map.
        s.set_monitor_settings("0", DEFAULT_MONITOR_SETTINGS);
        // "0" was parsed before "1"; removing and re-adding it would put "1" first.
        QCOMPARE(s.data["monitors"].begin().key(), std::string("0"));
    }
};

// Runs without a GUI application, since only values are tested. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSettingsRecords)
#include "test_settings_records.moc"
