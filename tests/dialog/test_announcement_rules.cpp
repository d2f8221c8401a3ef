/*
 * Table-driven Qt tests of three functions: whether an announcement is meant for this audience,
 * which label markup and button colour it gets, and whether markup refers to resources. Qt Test
 * runs a slot once for each row that the `_data` slot of the same name adds, and QFETCH picks the
 * columns by name and type. Announcements stay JSON bytes in the table and are parsed inside the
 * slot, so a Json value never passes through a QVariant.
 */
#include "dialog/announcement_rules.h"
#include "dialog/rich_text_filter.h"
#include "support/announcement_markup.h"
#include "support/test_json.h"

#include <QTest>

using namespace tessarine;
using tessarine::test::IMPORTANT_PREFIX;
using tessarine::test::NEW_PREFIX;
using tessarine::test::q;

namespace {

Json parsed(const QByteArray& json) {
    return Json::parse(json.toStdString());
}

}  // namespace

class TestAnnouncementRules : public QObject {
    Q_OBJECT

  private slots:
    void audience_data() {
        QTest::addColumn<QByteArray>("announcement");
        QTest::addColumn<bool>("shown");
        // A missing target means everyone, unlike the null and empty targets below, which hide the
        // announcement.
        QTest::newRow("no target") << q("{'message': 'x'}") << true;
        QTest::newRow("全員") << q("{'target': '全員'}") << true;
        QTest::newRow("有料") << q("{'target': '有料'}") << true;
        QTest::newRow("有料のみ") << q("{'target': '有料のみ'}") << true;
        QTest::newRow("無料") << q("{'target': '無料'}") << false;
        QTest::newRow("empty") << q("{'target': ''}") << false;
        // The target must match exactly: a blank is neither trimmed nor skipped.
        QTest::newRow("blank before") << q("{'target': ' 有料'}") << false;
        QTest::newRow("blank inside") << q("{'target': '有料 のみ'}") << false;
        QTest::newRow("null") << q("{'target': null}") << false;
        QTest::newRow("number") << q("{'target': 1}") << false;
        // A target that is no string hides the announcement, even a list holding an accepted
        // audience name.
        QTest::newRow("list") << q("{'target': ['全員']}") << false;
    }
    void audience() {
        QFETCH(QByteArray, announcement);
        QFETCH(bool, shown);
        QCOMPARE(announcement_for_audience(parsed(announcement)), shown);
    }

    void badges_data() {
        QTest::addColumn<QByteArray>("announcement");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("color");
        // The important prefix leaves a bold tag open, so the expected label closes it after the
        // message; the new prefix needs no closing tag.
        const QString important = QString::fromUtf8(IMPORTANT_PREFIX) + "m</b>";
        const QString fresh = QString::fromUtf8(NEW_PREFIX) + "m";
        const QString orange = "#f97316";
        const QString blue = "#38bdf8";
        QTest::newRow("IMPORTANT")
            << q("{'message': 'm', 'badge_type': 'IMPORTANT'}") << important << orange;
        QTest::newRow("NEW") << q("{'message': 'm', 'badge_type': 'NEW'}") << fresh << blue;
        // This is_new text outranks badge_type: the label and the colour both turn to the
        // important ones.
        QTest::newRow("NEW with is_new 重要")
            << q("{'message': 'm', 'badge_type': 'NEW', 'is_new': '重要'}") << important << orange;
        // A false is_new does not cancel an important badge_type.
        QTest::newRow("IMPORTANT with is_new false")
            << q("{'message': 'm', 'badge_type': 'IMPORTANT', 'is_new': false}") << important
            << orange;
        // badge_type is compared with its case, so 'new' gives the bare message and the default
        // blue.
        QTest::newRow("lower-case new")
            << q("{'message': 'm', 'badge_type': 'new'}") << "m" << blue;
        QTest::newRow("lower-case important")
            << q("{'message': 'm', 'badge_type': 'important'}") << "m" << blue;
        // Other is_new values count by truthiness: non-empty text (even 'false'), a non-zero
        // number and a non-empty list mark the item as new, while 0, '', null and {} do not.
        QTest::newRow("is_new 'false'")
            << q("{'message': 'm', 'is_new': 'false'}") << fresh << blue;
        QTest::newRow("is_new 1") << q("{'message': 'm', 'is_new': 1}") << fresh << blue;
        QTest::newRow("is_new [0]") << q("{'message': 'm', 'is_new': [0]}") << fresh << blue;
        QTest::newRow("is_new true") << q("{'message': 'm', 'is_new': true}") << fresh << blue;
        QTest::newRow("is_new 0") << q("{'message': 'm', 'is_new': 0}") << "m" << blue;
        QTest::newRow("is_new ''") << q("{'message': 'm', 'is_new': ''}") << "m" << blue;
        QTest::newRow("is_new null") << q("{'message': 'm', 'is_new': null}") << "m" << blue;
        QTest::newRow("is_new {}") << q("{'message': 'm', 'is_new': {}}") << "m" << blue;
        // A missing message reads as empty text, which leaves the prefix alone.
        QTest::newRow("no message")
            << q("{'badge_type': 'NEW'}") << QString::fromUtf8(NEW_PREFIX) << blue;
        QTest::newRow("markup kept unescaped")
            << q("{'message': '<b>bold</b> & <i>more</i>'}") << "<b>bold</b> & <i>more</i>" << blue;
    }
    void badges() {
        QFETCH(QByteArray, announcement);
        QFETCH(QString, label);
        QFETCH(QString, color);
        const AnnouncementBadge badge = announcement_badge(parsed(announcement));
        QCOMPARE(badge.label_text, label);
        QCOMPARE(badge.button_color, color);
    }

    void resource_references_data() {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<bool>("refers");
        QTest::newRow("plain") << "just words" << false;
        // A link's address is not a resource, since drawing the text does not load it.
        QTest::newRow("bold and link") << "<b>x</b> <a href='https://example.com/'>y</a>" << false;
        QTest::newRow("inline style") << "<span style='color: red'>x</span>" << false;
        QTest::newRow("image") << "<img src='a.png'>" << true;
        // Image data held in the markup itself counts as a reference too.
        QTest::newRow("data image") << "<img src='data:image/png;base64,AAAA'>" << true;
        QTest::newRow("table background")
            << "<table background='a.png'><tr><td>x</td></tr></table>" << true;
        QTest::newRow("css background")
            << "<p style=\"background-image: url('a.png')\">x</p>" << true;
        QTest::newRow("linked style sheet")
            << "<html><head><link rel='stylesheet' type='text/css' href='a.css'></head>"
               "<body>x</body></html>"
            << true;
        QTest::newRow("imported style sheet") << "<style>@import url('a.css');</style>x" << true;
    }
    void resource_references() {
        QFETCH(QString, markup);
        QFETCH(bool, refers);
        QCOMPARE(markup_refers_to_resources(markup), refers);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestAnnouncementRules)
#include "test_announcement_rules.moc"
