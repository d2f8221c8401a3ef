/*
 * Checks the steps of an announcement fetch that need neither network nor thread: encoding the
 * product code, building the request address and sorting a reply into Success, NoAnnouncements or
 * Error. The tests are tables whose rows go through one function each, with responses filled in by
 * hand. The kind matters to the fetch loop, which pauses after an Error but asks again at once
 * after NoAnnouncements.
 */
#include "services/announcement_request.h"
#include "support/test_json.h"

#include <QTest>

using namespace tessarine;
using tessarine::test::dumped;
using tessarine::test::nested_announcements;
using tessarine::test::q;

// Lets the kind be a column of a data table, as Qt Test keeps the cells by metatype. The macro has
// to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(tessarine::AnnouncementReply::Kind)

// How the announcement request is addressed and how its reply is read; the fetch loop
// that uses them is in test_announcement_fetch.
class TestAnnouncementRequest : public QObject {
    Q_OBJECT

  private slots:
    // Letters, digits, "_.-~" and the slash stay as they are; the other characters in these rows
    // become their UTF-8 bytes in upper-case hex. For example 時 is E6 99 82 and gives %E6%99%82.
    void percent_encoding_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("plain") << "tessarine" << QByteArray("tessarine");
        QTest::newRow("kept characters") << "AZaz09_.-~/" << QByteArray("AZaz09_.-~/");
        QTest::newRow("blank") << "a b" << QByteArray("a%20b");
        QTest::newRow("query delimiters") << "&=?#+%" << QByteArray("%26%3D%3F%23%2B%25");
        QTest::newRow("brackets and quotes") << "[]'\"" << QByteArray("%5B%5D%27%22");
        QTest::newRow("two-byte UTF-8") << "é" << QByteArray("%C3%A9");
        QTest::newRow("Japanese") << "時計" << QByteArray("%E6%99%82%E8%A8%88");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void percent_encoding() {
        QFETCH(QString, code);
        QFETCH(QByteArray, encoded);
        QCOMPARE(percent_encode_product_code(code), encoded);
    }

    // An empty code still makes a request, ending in "?app="; only an empty address gives an empty
    // URL, which stands for no request.
    void request_url_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("url");  // empty: no request
        QTest::newRow("address and code")
            << "https://script.example/macros/s/X/exec"
            << "tessarine" << QByteArray("https://script.example/macros/s/X/exec?app=tessarine");
        QTest::newRow("code encoded")
            << "http://127.0.0.1:8080/exec"
            << "a b&c=d" << QByteArray("http://127.0.0.1:8080/exec?app=a%20b%26c%3Dd");
        QTest::newRow("empty code") << "http://127.0.0.1:8080/exec"
                                    << "" << QByteArray("http://127.0.0.1:8080/exec?app=");
        QTest::newRow("empty address") << ""
                                       << "tessarine" << QByteArray();
    }
    void request_url() {
        QFETCH(QString, address);
        QFETCH(QString, code);
        QFETCH(QByteArray, url);
        AnnouncementFetchConfig config;
        config.url = address;
        config.product_code = code;
        const QUrl request = announcements_request_url(config);
        QCOMPARE(request.isEmpty(), url.isEmpty());
        // Compared in encoded form, because the readable form of a QUrl would show %20 as a blank
        // and hide the difference.
        QCOMPARE(request.toEncoded(), url);
    }

    // The tests of the fetch loop expect pauses of 3000 ms without setting them, so a changed
    // default has to be changed there too.
    void build_values_are_the_defaults() {
        const AnnouncementFetchConfig config;
        QCOMPARE(config.url, QString::fromUtf8(GAS_API_URL));
        QCOMPARE(config.product_code, QString::fromUtf8(PRODUCT_CODE));
        QCOMPARE(config.timeout_ms, 5000);
        QCOMPARE(config.pause_ms, 3000);
    }

    // An object with the member counts as Success whatever the member holds, even null or a
    // number; NoAnnouncements is only for an object that lacks it.
    void replies_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AnnouncementReply::Kind>("kind");
        QTest::addColumn<QByteArray>("announcements");  // JSON of the member on success
        const auto S = AnnouncementReply::Success;
        const auto N = AnnouncementReply::NoAnnouncements;
        const auto E = AnnouncementReply::Error;
        QTest::newRow("list") << true << q("{'announcements': [{'message': 'x'}], 'v': 1}") << S
                              << q("[{'message': 'x'}]");
        QTest::newRow("empty list") << true << q("{'announcements': []}") << S << q("[]");
        QTest::newRow("no array, still received")
            << true << q("{'announcements': 5}") << S << q("5");
        QTest::newRow("null member") << true << q("{'announcements': null}") << S << q("null");
        QTest::newRow("object without the member")
            << true << q("{'other': 1}") << N << QByteArray();
        QTest::newRow("empty object") << true << q("{}") << N << QByteArray();
        // The object inside has the member, but only the top-level value is asked, and it must be
        // an object.
        QTest::newRow("top-level array")
            << true << q("[{'announcements': []}]") << E << QByteArray();
        QTest::newRow("top-level text") << true << q("'announcements'") << E << QByteArray();
        QTest::newRow("top-level number") << true << QByteArray("3") << E << QByteArray();
        QTest::newRow("top-level true") << true << QByteArray("true") << E << QByteArray();
        QTest::newRow("top-level null") << true << QByteArray("null") << E << QByteArray();
        QTest::newRow("not JSON") << true << QByteArray("<html>busy</html>") << E << QByteArray();
        QTest::newRow("cut short") << true << q("{'announcements': [") << E << QByteArray();
        QTest::newRow("empty body") << true << QByteArray() << E << QByteArray();
        // The byte FF occurs nowhere in UTF-8, so the text is refused although its brackets and
        // quotes are in order.
        QTest::newRow("not UTF-8")
            << true << QByteArray("{\"announcements\": [\"\xff\"]}") << E << QByteArray();
        // The body would be a Success; the failed status alone decides.
        QTest::newRow("HTTP error") << false << q("{'announcements': []}") << E << QByteArray();
        // The top object is the first level, which leaves 255 nested lists for the member.
        QTest::newRow("256 levels") << true << nested_announcements(256) << S
                                    << QByteArray(255, '[') + QByteArray(255, ']');
        QTest::newRow("257 levels") << true << nested_announcements(257) << E << QByteArray();
        // The top object, the member's name and the list: three values besides the items.
        QByteArray items = "{}";
        // Starts from one item and adds MAX_REPLY_VALUES - 4, so there are MAX_REPLY_VALUES - 3
        // items. With a bound of 10 that would be 1 + 6 = 7 items, and the three other values
        // bring the total to exactly 10.
        for (std::size_t i = 1; i < MAX_REPLY_VALUES - 3; ++i) items += ",{}";
        QTest::newRow("values at the bound")
            << true << "{\"announcements\": [" + items + "]}" << S << "[" + items + "]";
        QTest::newRow("one value past the bound")
            << true << "{\"announcements\": [" + items + ",{}]}" << E << QByteArray();
        // 300 brackets would pass the limit of 256 levels if they were counted. The escaped quote
        // after them must not end the text, or the brace behind it would count as well.
        QTest::newRow("brackets inside a text count for nothing")
            << true << "{\"announcements\": [\"" + QByteArray(300, '[') + "\\\"{\"]}" << S
            << "[\"" + QByteArray(300, '[') + "\\\"{\"]";
    }
    void replies() {
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        QFETCH(AnnouncementReply::Kind, kind);
        QFETCH(QByteArray, announcements);
        HttpResponse response;
        response.ok = ok;
        response.status = ok ? 200 : 500;
        response.body = body;
        const AnnouncementReply reply = read_announcement_reply(response);
        QCOMPARE(reply.kind, kind);
        // Both sides are written out by the same function, so blanks in the table do not matter.
        // For the other kinds the cell is empty and is no JSON to parse.
        if (kind == AnnouncementReply::Success)
            QCOMPARE(dumped(reply.announcements), dumped(Json::parse(announcements.toStdString())));
    }
};

QTEST_GUILESS_MAIN(TestAnnouncementRequest)
#include "test_announcement_request.moc"
