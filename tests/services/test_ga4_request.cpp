/*
 * Compares the JSON body that ga4_request_body builds from a settings record and an event name
 * with the exact bytes expected. Each row of body_data gives a record as JSON text; body parses
 * it, wraps it in AppSettings and makes the one call under test. Since bytes are compared, the
 * order of the keys, the spacing and the escapes are part of what is checked. Several rows leave
 * keys out or give them odd types, which pins down the fallback of each field.
 */
#include "services/ga4_request.h"
#include "settings/settings.h"
#include "support/test_json.h"

#include <QTest>

using namespace tessarine;
using tessarine::test::q;

class TestGa4Request : public QObject {
    Q_OBJECT

  private slots:
    void body_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("event_name");
        QTest::addColumn<QByteArray>("expected");

        AppSettings fresh = DEFAULT_SETTINGS;
        // DEFAULT_SETTINGS is copied and given a fixed id, so that the expected body can be
        // written down. The session id is the first eight characters of it, 3f2a9c1e. Here
        // stay_on_top is 'true' because the defaults say so; a record without the key gives
        // 'false', as later rows show.
        fresh.set("client_id", "3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6f");
        QTest::newRow("defaults after a deleted file")
            << QByteArray::fromStdString(fresh.data.dump()) << QStringLiteral("app_ping")
            << q("{'client_id': '3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6f', 'user_properties': "
                 "{'app_version': {'value': '1.0.0'}}, 'events': [{'name': 'app_ping', 'params': "
                 "{'engagement_time_msec': '100', 'session_id': '3f2a9c1e', 'clock_count': 0, "
                 "'bg_color': '#000000', 'text_color': '#ffffff', 'display_mode': 'primary', "
                 "'stay_on_top': 'true', 'hover_fade': 'false'}}]}");
        // The list has three elements and counts 3, although the last is a number and no clock
        // record. The flags go out as the texts 'false' and 'true', while clock_count stays a
        // number. The body keeps its own key order, whatever the order in the record.
        QTest::newRow("values of display 0 and the flags")
            << q("{'monitor': 'all', 'stay_on_top': false, 'hover_fade': true, 'client_id': "
                 "'0123456789', 'monitors': {'0': {'bg_color': '#a0b0c0', 'text_color': '#010203', "
                 "'clocks': [{}, {'label': 'x'}, 7]}}}")
            << QStringLiteral("app_open")
            << q("{'client_id': '0123456789', 'user_properties': {'app_version': {'value': "
                 "'1.0.0'}}, 'events': [{'name': 'app_open', 'params': {'engagement_time_msec': "
                 "'100', 'session_id': '01234567', 'clock_count': 3, 'bg_color': '#a0b0c0', "
                 "'text_color': '#010203', 'display_mode': 'all', 'stay_on_top': 'false', "
                 "'hover_fade': 'true'}}]}");
        // The entry for display 0 exists but names no colours, so black and white stand in for
        // them.
        QTest::newRow("an empty clock list counts 0")
            << q("{'monitor': '0', 'stay_on_top': true, 'hover_fade': false, 'client_id': "
                 "'aaaaaaaa-b', 'monitors': {'0': {'clocks': []}}}")
            << QStringLiteral("app_ping")
            << q("{'client_id': 'aaaaaaaa-b', 'user_properties': {'app_version': {'value': "
                 "'1.0.0'}}, 'events': [{'name': 'app_ping', 'params': {'engagement_time_msec': "
                 "'100', 'session_id': 'aaaaaaaa', 'clock_count': 0, 'bg_color': '#000000', "
                 "'text_color': '#ffffff', 'display_mode': '0', 'stay_on_top': 'true', "
                 "'hover_fade': 'false'}}]}");
        // Cutting to eight characters must cope with fewer: 'abc' serves as both client_id and
        // session_id. The absent monitor reads as 'primary'.
        QTest::newRow("a short client id is sent whole")
            << q("{'client_id': 'abc', 'stay_on_top': true}") << QStringLiteral("app_ping")
            << q("{'client_id': 'abc', 'user_properties': {'app_version': {'value': '1.0.0'}}, "
                 "'events': [{'name': 'app_ping', 'params': {'engagement_time_msec': '100', "
                 "'session_id': 'abc', 'clock_count': 0, 'bg_color': '#000000', 'text_color': "
                 "'#ffffff', 'display_mode': 'primary', 'stay_on_top': 'true', 'hover_fade': "
                 "'false'}}]}");
        // Entry 0 is found by its key, neither by its place in the object nor by the chosen
        // monitor. Although '1' comes first and is selected, the body reports one clock and
        // #00ff00 from '0', not two clocks and #ff0000.
        QTest::newRow("the primary display second: entry 0 still counts")
            << q("{'monitor': '1', 'client_id': '12345678-x', 'monitors': {'1': {'bg_color': "
                 "'#ff0000', 'clocks': [{}, {}]}, '0': {'bg_color': '#00ff00', 'clocks': [{}]}}}")
            << QStringLiteral("app_ping")
            << q("{'client_id': '12345678-x', 'user_properties': {'app_version': {'value': "
                 "'1.0.0'}}, 'events': [{'name': 'app_ping', 'params': {'engagement_time_msec': "
                 "'100', 'session_id': '12345678', 'clock_count': 1, 'bg_color': '#00ff00', "
                 "'text_color': '#ffffff', 'display_mode': '1', 'stay_on_top': 'false', "
                 "'hover_fade': 'false'}}]}");
        // Entry '1' is no substitute for a missing '0': its clock and its red are left out, and
        // the count is 0.
        QTest::newRow("no entry 0: the defaults")
            << q("{'client_id': 'c', 'monitors': {'1': {'bg_color': '#ff0000', 'clocks': [{}]}}}")
            << QStringLiteral("app_ping")
            << q("{'client_id': 'c', 'user_properties': {'app_version': {'value': '1.0.0'}}, "
                 "'events': [{'name': 'app_ping', 'params': {'engagement_time_msec': '100', "
                 "'session_id': 'c', 'clock_count': 0, 'bg_color': '#000000', 'text_color': "
                 "'#ffffff', 'display_mode': 'primary', 'stay_on_top': 'false', 'hover_fade': "
                 "'false'}}]}");
        // Escaped as in the settings file; session_id counts characters, not UTF-16 units.
        QTest::newRow("non-ASCII values")
            << q("{'client_id': '\xF0\x9F\x98\x80\xE6\x97\xA5\xE6\x9C\xAC-abcdefgh', 'monitor': "
                 "'\xE7\x94\xBB\xE9\x9D\xA2', 'monitors': {'0': {'bg_color': '#\xC3\xA9\\\\\\'', "
                 "'text_color': 'a\\tb\\u007f'}}}")
            << QString::fromUtf8("ping_\xE6\x97\xA5")
            << q("{'client_id': '\\ud83d\\ude00\\u65e5\\u672c-abcdefgh', 'user_properties': "
                 "{'app_version': {'value': '1.0.0'}}, 'events': [{'name': 'ping_\\u65e5', "
                 "'params': {'engagement_time_msec': '100', 'session_id': "
                 "'\\ud83d\\ude00\\u65e5\\u672c-abcd', 'clock_count': 0, 'bg_color': "
                 "'#\\u00e9\\\\\\'', 'text_color': 'a\\tb\\u007f', 'display_mode': "
                 "'\\u753b\\u9762', 'stay_on_top': 'false', 'hover_fade': 'false'}}]}");
        // Numbers become text for client_id and monitor, so 42 gives '42' and 2 gives '2'. Other
        // fields do not convert: the colour 5 falls back to black, an object in place of the clock
        // list counts 0 despite its one member, and a flag of null or 1 is 'false', since only a
        // real true counts.
        QTest::newRow("null and odd types of a hand-edited file")
            << q("{'monitor': 2, 'stay_on_top': null, 'hover_fade': 1, 'client_id': 42, "
                 "'monitors': {'0': {'bg_color': 5, 'clocks': {'a': 1}}}}")
            << QStringLiteral("app_ping")
            << q("{'client_id': '42', 'user_properties': {'app_version': {'value': '1.0.0'}}, "
                 "'events': [{'name': 'app_ping', 'params': {'engagement_time_msec': '100', "
                 "'session_id': '42', 'clock_count': 0, 'bg_color': '#000000', 'text_color': "
                 "'#ffffff', 'display_mode': '2', 'stay_on_top': 'false', 'hover_fade': "
                 "'false'}}]}");
        // Entry 0 is a string here, so nothing can be looked up in it and the colours and the
        // count take their fallbacks.
        QTest::newRow("a null monitor reads as primary")
            << q("{'monitor': null, 'client_id': 'id', 'monitors': {'0': 'not a record'}}")
            << QStringLiteral("app_ping")
            << q("{'client_id': 'id', 'user_properties': {'app_version': {'value': '1.0.0'}}, "
                 "'events': [{'name': 'app_ping', 'params': {'engagement_time_msec': '100', "
                 "'session_id': 'id', 'clock_count': 0, 'bg_color': '#000000', 'text_color': "
                 "'#ffffff', 'display_mode': 'primary', 'stay_on_top': 'false', 'hover_fade': "
                 "'false'}}]}");
    }
    void body() {
        QFETCH(QByteArray, record);
        QFETCH(QString, event_name);
        QFETCH(QByteArray, expected);
        // The record goes straight into AppSettings without load_settings, so keys missing from a
        // row reach the builder as missing.
        const AppSettings settings(Json::parse(record.toStdString()));
        QCOMPARE(ga4_request_body(settings, event_name), expected);
    }
};

QTEST_GUILESS_MAIN(TestGa4Request)
#include "test_ga4_request.moc"
