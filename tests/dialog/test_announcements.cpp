/*
 * Checks the announcements part of the settings dialog at two levels. The first group of tests
 * hands JSON lists straight to `build_announcements_panel` and inspects the widgets it makes:
 * order, filtering, size limits, styles, wrapping, and what markup and links may do. The second
 * group drives an `AnnouncementsController` through `FakeDialog` against a local HTTP server,
 * following a fetch from the request over the dialog's signal and back into the controller, then
 * looks at the panel, the working settings and the settings file. The tests share one settings
 * path inside a private folder, which has to be fixed before anything else asks for it and is
 * cleared before a test runs. Results come from background workers, so tests wait for a signal, a
 * request or a file and then call `settle` before judging the final state.
 */
#include "dialog/announcements.h"
#include "services/http_client.h"
#include "settings/settings_file.h"
#include "support/announcement_markup.h"
#include "support/local_http_server.h"
#include "support/test_json.h"
#include "support/url_recorder.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
// Qt declares a QDebug operator for MSG with MSG left incomplete; the metatype of a Json
// signal argument asks whether Json converts to it, which needs the whole type.
#include <windows.h>
#endif
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace tessarine;
using tessarine::test::dumped;
using tessarine::test::IMPORTANT_PREFIX;
using tessarine::test::json_of;
using tessarine::test::LocalHttpServer;
using tessarine::test::q;

namespace {

// Style sheets are compared as text, so runs of spaces and line breaks shrink to one space first.
// The way a style is indented in the source then has no effect, while a changed value or a changed
// order of properties still fails.
QString normalized(QString style) {
    return style.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

Json parsed(const QByteArray& json) {
    return Json::parse(json.toStdString());
}

// The panel as the user reads it, from the list's layout.
struct PanelView {
    QStringList sequence;  // "item" and "separator" in layout order
    QStringList labels;    // message label texts, top first
    QStringList links;     // per item: the link button's colour, or "" without one
    // Stays false when the list is missing or its last layout entry is not a spacer.
    bool ends_with_stretch = false;
};

// Finds the parts by object name, so it works on a bare host and on a whole dialog alike. Without
// an `announcement_list` it returns an empty view, which lets a test compare a missing panel as
// empty lists. The names used here are therefore a contract with the code that builds the panel.
PanelView view_of(QWidget* host) {
    PanelView view;
    auto* const list = host->findChild<QWidget*>(QStringLiteral("announcement_list"));
    if (!list) return view;
    QLayout* const layout = list->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* const w = layout->itemAt(i)->widget();
        if (!w) {
            // A layout entry without a widget is a stretch or a nested layout, and `spacerItem()`
            // is null for the latter. With two items and one separator the entries are 0 to 2, so
            // a stretch at index 3 of a count of 4 sets this to true.
            view.ends_with_stretch = i == layout->count() - 1 && layout->itemAt(i)->spacerItem();
            continue;
        }
        if (w->objectName() == QLatin1String("announcement_separator")) {
            view.sequence << QStringLiteral("separator");
            continue;
        }
        // Whatever is not named as a separator counts as an item and has to hold a message label,
        // because the label is read without a check.
        view.sequence << QStringLiteral("item");
        view.labels << w->findChild<QLabel*>(QStringLiteral("announcement_msg_lbl"))->text();
        auto* const link = w->findChild<QPushButton*>(QStringLiteral("announcement_link_btn"));
        // Cuts the colour out of the style sheet: the text after the first "background-color: ",
        // up to the next semicolon. "background-color: #38bdf8; color: white;" gives "#38bdf8". An
        // item without a button adds an empty string, so `links` and `labels` keep matching
        // indexes.
        view.links << (link ? normalized(link->styleSheet())
                                  .section(QStringLiteral("background-color: "), 1)
                                  .section(';', 0, 0)
                            : QString());
    }
    return view;
}

// Pure red only: the important badge's own reds are darker.
int red_pixels(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it is filled before rendering. White also keeps
    // transparent parts of the widget from counting as red.
    image.fill(Qt::white);
    widget->render(&image);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // #ff0000 passes as 255, 0, 0. A glyph edge blended half with white has green and blue
            // near 128 and does not count, so a fixture needs some solid red area to be noticed.
            if (c.red() >= 250 && c.green() <= 10 && c.blue() <= 10) ++count;
        }
    return count;
}

// Stands in for the settings dialog: the members and the four one-line methods the
// real one has.
class FakeDialog : public QDialog {
    Q_OBJECT

  public:
    // Nothing in this class assigns `refresh_btn` or replaces the stored list, yet the tests read
    // both from the dialog after the controller has run. The controller therefore works on these
    // very members, and they have to live as long as it does.
    explicit FakeDialog(const AppSettings& current) : settings(current) {
        auto* const container = new QWidget(this);
        announcement_layout = new QVBoxLayout(container);
        announcement_layout->setContentsMargins(0, 5, 0, 0);
        (new QVBoxLayout(this))->addWidget(container);
        announcements =
            new AnnouncementsController(this, settings, announcement_layout, refresh_btn);
        // A result leaves the controller by its own signal, passes through the dialog's signal and
        // comes back through `on_announcements_fetched`. The detour gives the tests a place to spy
        // on results, and without the connection below that closes the loop no result would reach
        // the panel.
        connect(announcements, &AnnouncementsController::fetched, this,
                &FakeDialog::announcements_fetched_signal);
        // The button's click arrives here as a request. The refresh starts only because the dialog
        // calls back into `manual_refresh`.
        connect(announcements, &AnnouncementsController::refresh_clicked, this,
                &FakeDialog::manual_refresh_announcements);
        connect(this, &FakeDialog::announcements_fetched_signal, this,
                &FakeDialog::on_announcements_fetched);
        // Builds the panel from the stored list, so a dialog has content and a refresh button
        // before any fetch is started.
        update_announcements_ui();
    }

    void fetch_latest_announcements_bg() { announcements->fetch_latest_bg(); }
    void manual_refresh_announcements() { announcements->manual_refresh(); }
    void on_announcements_fetched(bool received, const tessarine::Json& list, bool from_refresh) {
        announcements->on_fetched(received, list, from_refresh);
    }
    void update_announcements_ui() { announcements->update_ui(); }

    AppSettings settings;
    QVBoxLayout* announcement_layout = nullptr;
    QPushButton* refresh_btn = nullptr;
    AnnouncementsController* announcements = nullptr;

  signals:
    // Tests read the arguments from a spy by position: 0 tells whether a list was received, 2
    // whether a refresh asked for it.
    void announcements_fetched_signal(bool received, const tessarine::Json& announcements,
                                      bool from_refresh);
};

// Starts from the defaults and replaces the announcements alone. The text uses single quotes, as
// `json_of` accepts them, to keep the C++ literals readable.
AppSettings settings_with(const char* announcements) {
    AppSettings settings = DEFAULT_SETTINGS;
    settings.set("announcements", json_of(announcements));
    return settings;
}

// Points a fetch at the test's own server. `pause` is replaced by a function that returns at once,
// so waiting done through it costs the tests no time. Assign the result to `fetch_config` before
// starting a fetch, or the request goes to the address configured by default.
AnnouncementFetchConfig local_config(const LocalHttpServer& server) {
    AnnouncementFetchConfig config;
    config.url = QString::fromLatin1(server.base() + "/exec");
    config.timeout_ms = 2000;
    config.pause = [](int) {};
    return config;
}

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one look the
// same here. Tests that care about absence ask `QFile::exists` instead.
QByteArray file_bytes() {
    QFile file(SETTINGS_FILE());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Brings the dialog to rest in three steps: wait until no worker runs, deliver the events the
// workers posted, then destroy the widgets waiting in `deleteLater`. The last step is explicit
// because `processEvents` does not carry out deferred deletes when it is called from a test
// function. Without it a replaced panel could still be found by name.
void settle() {
    QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, 60000);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class TestAnnouncements : public QObject {
    Q_OBJECT

  private:
    // A member, not a local of `initTestCase`, so that the folder exists until the last test has
    // finished and is removed with the test object.
    QTemporaryDir appdata;

  private slots:
    void initTestCase() {
        // The settings path is fixed at its first use; make that use a private folder.
        const QByteArray old_appdata = qgetenv("APPDATA");
        // The variable is needed only while the path is being fixed below; afterwards the process
        // gets its former value back and the path stays.
        const auto restore = qScopeGuard([&] { qputenv("APPDATA", old_appdata); });
        qputenv("APPDATA", appdata.path().toUtf8());
        // This call is the first use that fixes the path. If something had asked for it earlier,
        // it would lie elsewhere and the check fails. Qt then runs none of the test functions, so
        // the real settings file is not touched.
        QVERIFY(SETTINGS_FILE().startsWith(appdata.path()));
    }

    // Runs before each test function and each data row, so a settings file found later was written
    // by that row. It removes files and not folders, which is why a test that puts a folder at
    // this path has to clean up itself.
    void init() { QFile::remove(SETTINGS_FILE()); }

    // The expected labels are listed as shown, newest first, so they run opposite to the stored
    // order.
    void panel_data() {
        QTest::addColumn<QByteArray>("stored");  // "absent": no `announcements` member
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("links");
        // An empty `target` hides an item, while a missing one shows it. Of first, hidden and
        // third, the panel keeps third and then first.
        QTest::newRow("audience filter and order")
            << q("[{'message': 'first', 'target': '全員'}, {'message': 'hidden', 'target': ''},"
                 " {'message': 'third'}]")
            << QStringList{"third", "first"} << QStringList{"", ""};
        // Both paid spellings are shown. A null `target` is hidden, unlike an absent one.
        QTest::newRow("paid audiences shown, others hidden")
            << q("[{'message': 'a', 'target': '有料'}, {'message': 'b', 'target': '無料'},"
                 " {'message': 'c', 'target': '有料のみ'}, {'message': 'd', 'target': null}]")
            << QStringList{"c", "a"} << QStringList{"", ""};
        QTest::newRow("one item, no separator")
            << q("[{'message': 'only', 'url': 'https://example.com/'}]") << QStringList{"only"}
            << QStringList{"#38bdf8"};
        // The important item carries the bold prefix, closed by "</b>" after its text, and an
        // orange button in place of the blue one.
        QTest::newRow("url empty or absent: no button")
            << q("[{'message': 'a', 'url': ''}, {'message': 'b'}, {'message': 'c', 'url': "
                 "'https://x.test/',"
                 " 'badge_type': 'IMPORTANT'}]")
            << QStringList{QString::fromUtf8(IMPORTANT_PREFIX) + "c</b>", "b", "a"}
            << QStringList{"#f97316", "", ""};
        // Refusing an address drops the button and keeps the message. The `mailto:` item in the
        // middle shows that the refusal goes by address and not for the list as a whole.
        QTest::newRow("refused url: the item without a button")
            << q("[{'message': 'a', 'url': 'file:///etc/passwd'}, {'message': 'b', 'url': "
                 "'mailto:info@example.com'}, {'message': 'c', 'url': 'javascript:alert(1)'}]")
            << QStringList{"c", "b", "a"} << QStringList{"", "#38bdf8", ""};
        QTest::newRow("empty list") << q("[]") << QStringList{} << QStringList{};
        QTest::newRow("absent") << QByteArray("absent") << QStringList{} << QStringList{};
        QTest::newRow("none for this audience")
            << q("[{'message': 'x', 'target': 'free'}]") << QStringList{} << QStringList{};
        // Stored data that is not an array counts as no announcements and gives no panel, just as
        // an empty list does.
        QTest::newRow("not an array: object")
            << q("{'message': 'x'}") << QStringList{} << QStringList{};
        QTest::newRow("not an array: text") << q("'x'") << QStringList{} << QStringList{};
        QTest::newRow("not an array: number") << q("3") << QStringList{} << QStringList{};
        QTest::newRow("elements that are no objects skipped")
            << q("[1, 'x', null, [], {'message': 'ok'}, true]") << QStringList{"ok"}
            << QStringList{""};
        // Members of a wrong type count as missing: a message of 5 becomes an empty label, an
        // object as `url` gives no button, and a badge of 3 adds no prefix. The items themselves
        // stay.
        QTest::newRow("members of other types")
            << q("[{'message': 5, 'url': {'a': 1}, 'badge_type': 3, 'is_new': {}},"
                 " {'message': ['m'], 'url': 7}]")
            << QStringList{"", ""} << QStringList{"", ""};
    }
    void panel() {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, links);
        QWidget host;
        auto* const layout = new QVBoxLayout(&host);
        const Json list = stored == "absent" ? Json() : parsed(stored);
        // Whatever the container held before goes.
        auto* const old = new QLabel(QStringLiteral("old"));
        layout->addWidget(old);
        // A QPointer turns null when its widget is destroyed, which makes the deletion checkable
        // without touching freed memory.
        const QPointer<QLabel> old_alive(old);

        // A null list stands for a settings record without the member; the empty `Json` made above
        // is then not used.
        QPushButton* const refresh =
            build_announcements_panel(layout, stored == "absent" ? nullptr : &list);
        // The old widget leaves the layout at once but is destroyed later through a deferred
        // delete. That order matters when the rebuild is set off by a click on a button inside the
        // old panel.
        QCOMPARE(layout->indexOf(old), -1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old_alive);

        // With nothing to show, the builder returns null and leaves the container empty, with no
        // frame and no refresh button.
        if (labels.isEmpty()) {
            QVERIFY(!refresh);
            QCOMPARE(layout->count(), 0);
            return;
        }
        QVERIFY(refresh);
        QCOMPARE(layout->count(), 1);
        const PanelView view = view_of(&host);
        QCOMPARE(view.labels, labels);
        QCOMPARE(view.links, links);
        QStringList sequence;
        // A separator stands between items and not before the first. Three labels give item,
        // separator, item, separator, item.
        for (int i = 0; i < labels.size(); ++i)
            sequence << (i ? QStringList{"separator", "item"} : QStringList{"item"});
        QCOMPARE(view.sequence, sequence);
        QVERIFY(view.ends_with_stretch);
    }

    // However long the stored list and its messages, the panel shows the newest
    // MAX_SHOWN_ANNOUNCEMENTS, each message cut to MAX_SHOWN_MESSAGE_CHARS and "…".
    void panel_bounds() {
        // 100000 short messages, then one of 1048576 characters as the newest, so the limit on
        // items and the limit on length are both met in one list.
        Json list = Json::array();
        for (int i = 0; i < 100000; ++i) list.push_back({{"message", "m" + std::to_string(i)}});
        list.push_back({{"message", std::string(1 << 20, 'w')}});
        const std::string before = list.dump();
        QWidget host;
        auto* const layout = new QVBoxLayout(&host);
        QVERIFY(build_announcements_panel(layout, &list));
        const PanelView view = view_of(&host);
        QCOMPARE(view.labels.size(), MAX_SHOWN_ANNOUNCEMENTS);
        QCOMPARE(view.labels.first(), QString(MAX_SHOWN_MESSAGE_CHARS, 'w') + QChar(0x2026));
        QCOMPARE(view.labels.at(1), QString("m99999"));
        // The long message takes the first place, so the short ones fill one place less than the
        // limit, counting down from m99999. With a limit of 3 they would be m99999 and m99998, and
        // 100000 - 3 + 1 is 99998.
        QCOMPARE(view.labels.last(), "m" + QString::number(100000 - MAX_SHOWN_ANNOUNCEMENTS + 1));
        // The cuts apply to what is displayed; the stored list has to come out unchanged, since
        // the same record is later written to the file.
        QCOMPARE(list.dump(), before);
    }

    // Pins the panel's structure by layout index as well as its styles: header row at 0, line at
    // 1, scroll area at 2. Adding a widget in between means changing the indexes here too.
    void panel_looks() {
        QWidget host;
        auto* const layout = new QVBoxLayout(&host);
        const Json list =
            json_of("[{'message': 'a', 'url': 'https://example.com/'}, {'message': 'b'}]");
        QPushButton* const refresh = build_announcements_panel(layout, &list);

        auto* const box = host.findChild<QGroupBox*>(QStringLiteral("announcement_box"));
        QVERIFY(box);
        QVERIFY(box->title().isEmpty());
        QCOMPARE(
            normalized(box->styleSheet()),
            QStringLiteral("QGroupBox { font-weight: bold; border: 1px solid #bae6fd; "
                           "border-radius: 6px; margin-top: 10px; background-color: #f0f9ff; }"));
        auto* const box_layout = qobject_cast<QVBoxLayout*>(box->layout());
        QVERIFY(box_layout);
        QCOMPARE(box_layout->contentsMargins(), QMargins(10, 10, 10, 10));
        QCOMPARE(box_layout->count(), 3);

        auto* const header = qobject_cast<QHBoxLayout*>(box_layout->itemAt(0)->layout());
        QVERIFY(header);
        QCOMPARE(header->count(), 3);
        auto* const title = qobject_cast<QLabel*>(header->itemAt(0)->widget());
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("📢 お知らせ"));
        QCOMPARE(
            normalized(title->styleSheet()),
            QStringLiteral("color: #0284c7; font-weight: bold; font-size: 13px; border: none;"));
        QVERIFY(header->itemAt(1)->spacerItem());
        // The returned pointer has to be the button in the header, because the controller enables,
        // relabels and replaces the button through it.
        QCOMPARE(header->itemAt(2)->widget(), refresh);
        QCOMPARE(refresh->text(), QStringLiteral("↻ 更新"));
        QVERIFY(refresh->isEnabled());
        QCOMPARE(refresh->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(normalized(refresh->styleSheet()),
                 QStringLiteral("QPushButton { background-color: transparent; color: #64748b; "
                                "font-size: 11px; padding: 2px 6px; border: 1px solid #cbd5e1; "
                                "border-radius: 4px; font-weight: bold; } QPushButton:hover { "
                                "background-color: #e2e8f0; color: #334155; }"));

        QWidget* const top_line = box_layout->itemAt(1)->widget();
        QCOMPARE(top_line->objectName(), QStringLiteral("announcement_top_line"));
        // Equal minimum and maximum heights fix the line at one pixel, whatever space the layout
        // has to give.
        QCOMPARE(top_line->minimumHeight(), 1);
        QCOMPARE(top_line->maximumHeight(), 1);
        QCOMPARE(normalized(top_line->styleSheet()),
                 QStringLiteral("background-color: #bae6fd; margin-bottom: 5px;"));

        auto* const scroll = qobject_cast<QScrollArea*>(box_layout->itemAt(2)->widget());
        QVERIFY(scroll);
        QVERIFY(scroll->widgetResizable());
        QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
        QCOMPARE(scroll->maximumHeight(), 220);
        QCOMPARE(normalized(scroll->styleSheet()),
                 QStringLiteral("QScrollArea { background-color: transparent; border: none; }"));
        QWidget* const list_widget = scroll->widget();
        QCOMPARE(list_widget->objectName(), QStringLiteral("announcement_list"));
        QCOMPARE(normalized(list_widget->styleSheet()),
                 QStringLiteral("background-color: transparent;"));
        QCOMPARE(list_widget->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(list_widget->layout()->spacing(), 0);

        auto* const separator =
            list_widget->findChild<QWidget*>(QStringLiteral("announcement_separator"));
        QCOMPARE(separator->minimumHeight(), 1);
        QCOMPARE(separator->maximumHeight(), 1);
        QCOMPARE(normalized(separator->styleSheet()),
                 QStringLiteral("background-color: #bae6fd; margin: 5px 0;"));

        // Newest first: the second item is the first announcement, the one with a link.
        auto* const item =
            list_widget->findChildren<QWidget*>(QStringLiteral("announcement_item")).value(1);
        QVERIFY(item);
        QCOMPARE(item->layout()->contentsMargins(), QMargins(0, 5, 0, 5));
        auto* const label = item->findChild<QLabel*>(QStringLiteral("announcement_msg_lbl"));
        // With AutoText Qt decides for each message whether it is markup, so plain messages and
        // those with tags share one label type.
        QCOMPARE(label->textFormat(), Qt::AutoText);
        QVERIFY(label->wordWrap());
        QCOMPARE(
            normalized(label->styleSheet()),
            QStringLiteral("color: #334155; font-size: 12px; line-height: 1.4; border: none;"));
        auto* const link = item->findChild<QPushButton*>(QStringLiteral("announcement_link_btn"));
        QCOMPARE(item->layout()->indexOf(link), 1);
        QCOMPARE(link->text(), QStringLiteral("詳細はこちら"));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(normalized(link->styleSheet()),
                 QStringLiteral("background-color: #38bdf8; color: white; border-radius: 4px; "
                                "padding: 6px; font-weight: bold; margin-top: 5px; border: none;"));
    }

    // The window is 1000 pixels high, so it is the scroll area's own limit of 220 that holds the
    // height down. The inner widget has to be taller than that, or the 30 items would not have put
    // the limit to the test.
    void scroll_area_caps_a_long_list() {
        QWidget host;
        auto* const layout = new QVBoxLayout(&host);
        Json list = Json::array();
        for (int i = 0; i < 30; ++i)
            list.push_back({{"message", "announcement " + std::to_string(i)}});
        build_announcements_panel(layout, &list);
        host.resize(500, 1000);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* const scroll = host.findChild<QScrollArea*>(QStringLiteral("announcement_scroll"));
        QVERIFY(scroll->height() <= 220);
        QVERIFY(scroll->widget()->height() > 220);
    }

    // Three ways for content to ask for more width than the panel has: no place to break, a fixed
    // table width, and a long address inside ordinary text.
    void long_content_stays_within_the_panel_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("unbreakable word") << QString(400, QLatin1Char('W'));
        QTest::newRow("wide table") << "<table width=2000><tr><td>wide</td></tr></table>";
        QTest::newRow("long address")
            << "see https://example.com/" + QString(300, QLatin1Char('a')) + " for more";
    }
    void long_content_stays_within_the_panel() {
        QFETCH(QString, message);
        QWidget host;
        auto* const layout = new QVBoxLayout(&host);
        Json list = Json::array();
        list.push_back({{"message", to_utf8(message)}, {"url", "https://example.com/"}});
        // The short item shares the list so that its label and button are measured too: one wide
        // message must not stretch its neighbours.
        list.push_back({{"message", "short"}, {"url", "https://example.com/"}});
        build_announcements_panel(layout, &list);
        host.resize(480, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // A top-level window grows when its layout's minimum width demands it. An unchanged 480
        // shows that the long content did not raise that minimum.
        QCOMPARE(host.width(), 480);
        auto* const scroll = host.findChild<QScrollArea*>(QStringLiteral("announcement_scroll"));
        // The width settles over several layout passes, so the check is retried instead of being
        // made once.
        QTRY_VERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        const auto labels = host.findChildren<QLabel*>(QStringLiteral("announcement_msg_lbl"));
        QCOMPARE(labels.size(), 2);
        for (QLabel* label : labels) QVERIFY(label->width() <= scroll->viewport()->width());
        const auto buttons =
            host.findChildren<QPushButton*>(QStringLiteral("announcement_link_btn"));
        QCOMPARE(buttons.size(), 2);
        for (QPushButton* button : buttons) {
            // Within the width; a wrapped message may push it below the fold.
            const int left = button->mapTo(scroll->viewport(), QPoint()).x();
            QVERIFY(left >= 0 && left + button->width() <= scroll->viewport()->width());
            // A button squeezed into the panel would also pass the check above, so its full text
            // has to fit as well.
            QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text()));
        }
    }

    // A word longer than a line breaks where the line ends, so all of it is drawn inside the
    // panel, on as many lines as it takes.
    void long_word_wraps_within_the_panel() {
        const QString word(400, QLatin1Char('W'));
        QWidget host;
        auto* const layout = new QVBoxLayout(&host);
        Json list = Json::array();
        list.push_back({{"message", to_utf8(word)}});
        build_announcements_panel(layout, &list);
        host.resize(480, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* const label = host.findChild<QLabel*>(QStringLiteral("announcement_msg_lbl"));
        QVERIFY(label);
        auto* const scroll = host.findChild<QScrollArea*>(QStringLiteral("announcement_scroll"));
        QTRY_VERIFY(label->width() > 0 && label->width() <= scroll->viewport()->width());
        const QFontMetrics metrics(label->font());
        // The division rounds down and one more line takes the rest. A word 4000 pixels wide in a
        // label of 450 gives 8 + 1 = 9 lines.
        const int lines = metrics.horizontalAdvance(word) / label->width() + 1;
        // With fewer lines the first and the last would lie too close together for the separate
        // ink checks below to tell much.
        QVERIFY(lines >= 3);
        QVERIFY2(label->height() >= lines * metrics.height(),
                 qPrintable(QStringLiteral("%1 px tall for %2 lines of %3 px")
                                .arg(label->height())
                                .arg(lines)
                                .arg(metrics.height())));
        // Ink on the last line and at the far end of the first: the lines fill the width and
        // the word's tail is drawn.
        const QImage image = label->grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        // Tells whether a pixel in the area differs clearly from the label's corner, which is
        // taken as background. Red and blue differences are added: #334155 on white gives 204 +
        // 170 = 374, well over 90, while faint smoothing at glyph edges stays under it.
        const auto ink_in = [&](const QRect& area) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.red() - background.red()) +
                            std::abs(c.blue() - background.blue()) >
                        90)
                        return true;
                }
            return false;
        };
        const int line = metrics.height();
        // For 9 lines of 15 pixels this looks at rows 120 to 134. The intersection keeps the area
        // inside the image, since reading a pixel outside it is invalid.
        QVERIFY(
            ink_in(QRect(0, (lines - 1) * line, image.width(), line).intersected(image.rect())));
        // The last quarter of the first line: for a width of 450 it starts at 337 and is 112 wide.
        // Ink there shows that the line was filled before the word was broken.
        QVERIFY(ink_in(QRect(image.width() * 3 / 4, 0, image.width() / 4, line)));
    }

    void markup_rendered() {
        QWidget host;
        auto* const layout = new QVBoxLayout(&host);
        const Json list = json_of("[{'message': '<b>bold</b> words'}]");
        build_announcements_panel(layout, &list);
        host.resize(400, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* const label = host.findChild<QLabel*>(QStringLiteral("announcement_msg_lbl"));
        // Rich text lives in a document of the label's; plain text would show the tags.
        auto* const document = label->findChild<QTextDocument*>();
        QVERIFY(document);
        QCOMPARE(document->toPlainText(), QStringLiteral("bold words"));
        // The first fragment of the first block is the run inside the tags, so its weight shows
        // that the tag was applied and not merely removed.
        const QTextCharFormat first = document->begin().begin().fragment().charFormat();
        QCOMPARE(first.fontWeight(), int(QFont::Bold));
    }

    // A message pointing at a local image or style sheet must not bring it on screen:
    // the red file would show as red pixels.
    void local_resources_not_loaded_data() {
        QTest::addColumn<QString>("message");  // @DIR@ stands for the fixture folder
        QTest::newRow("image by path") << "<b>look</b> <img src='@DIR@/red.png'>";
        QTest::newRow("image by file URL") << "<b>look</b> <img src='file://@DIR@/red.png'>";
        QTest::newRow("image, relative") << "<b>look</b> <img src='red.png'>";
        QTest::newRow("table background") << "<table background='@DIR@/red.png' width='300' "
                                             "height='60'><tr><td>look</td></tr></table>";
        QTest::newRow("css background")
            << "<p style=\"background-image: url('@DIR@/red.png')\">look look look look</p>";
        QTest::newRow("linked style sheet")
            << "<html><head><link rel='stylesheet' type='text/css' href='@DIR@/red.css'></head>"
               "<body><b>look look look</b></body></html>";
        QTest::newRow("imported style sheet")
            << "<style>@import url('@DIR@/red.css');</style><b>look look look</b>";
    }
    void local_resources_not_loaded() {
        QFETCH(QString, message);
        QTemporaryDir dir;
        QImage red(60, 60, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(dir.filePath(QStringLiteral("red.png"))));
        QFile css(dir.filePath(QStringLiteral("red.css")));
        QVERIFY(css.open(QIODevice::WriteOnly));
        // Red and large, so that a style sheet which did load leaves solid red strokes and not
        // just blended edges.
        css.write("b { color: #ff0000; font-size: 40px; }");
        css.close();
        const QString cwd = QDir::currentPath();
        // Declared after `dir`, so it runs first on leaving: the process moves out of the
        // temporary folder before that folder is removed.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(cwd); });
        // Makes the relative address resolve to the red image; without this the relative row would
        // prove nothing.
        QDir::setCurrent(dir.path());
        QString folder = dir.path();
#ifdef Q_OS_WIN
        // Without its drive (the current one): "Z:/..." would read as a URL scheme, while a
        // drive-relative path reads as a path and as a file URL's path alike.
        folder.remove(0, 2);
#endif
        message.replace(QStringLiteral("@DIR@"), folder);

        // The same markup in a bare label does show red, so the check below can fail.
        QLabel bare(message);
        bare.resize(400, 200);
        QVERIFY(red_pixels(&bare) > 0);

        QWidget host;
        auto* const layout = new QVBoxLayout(&host);
        Json list = Json::array();
        // The same message goes in with and without the important badge, because the badge wraps
        // it in further markup and both forms have to keep the resource out.
        list.push_back({{"message", to_utf8(message)}, {"badge_type", "IMPORTANT"}});
        list.push_back({{"message", to_utf8(message)}});
        build_announcements_panel(layout, &list);
        host.resize(500, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QList<QLabel*> labels =
            host.findChildren<QLabel*>(QStringLiteral("announcement_msg_lbl"));
        QCOMPARE(labels.size(), 2);
        for (QLabel* label : labels) {
            QVERIFY2(red_pixels(label) == 0, qPrintable(label->text()));
            // An empty label would have no red pixels either, so the message's own words must
            // still be there.
            QVERIFY(label->text().contains(QStringLiteral("look")));
        }
    }

    // A refused address gets no button at all: one that did nothing when pressed would
    // leave the user wondering.
    void link_button_only_for_web_and_mail_addresses_data() {
        // `opened` means both that the button exists and that a click hands over exactly this
        // address.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.com/news?id=1" << true;
        QTest::newRow("http") << "http://example.com/" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://EXAMPLE.COM/" << true;
        QTest::newRow("file URL") << "file:///etc/passwd" << false;
        QTest::newRow("file URL to a share") << "file://server/share/run.exe" << false;
        QTest::newRow("UNC path") << "\\\\server\\share\\run.exe" << false;
        QTest::newRow("plain path") << "/usr/bin/xterm" << false;
        QTest::newRow("smb") << "smb://server/share" << false;
        QTest::newRow("custom scheme") << "tessarine-x://do-something" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // A web scheme alone is not enough: this address has a path but no host.
        QTest::newRow("http without host") << "http:///etc/passwd" << false;
        QTest::newRow("mail") << "mailto:info@example.com?subject=Tessarine" << true;
        QTest::newRow("mail, upper-case scheme") << "MAILTO:info@example.com" << true;
        QTest::newRow("mail without address") << "mailto:" << false;
    }
    void link_button_only_for_web_and_mail_addresses() {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        const test::UrlRecorder recorder(
            {"http", "https", "mailto", "file", "smb", "tessarine-x", "javascript"});
        QWidget host;
        auto* const layout = new QVBoxLayout(&host);
        Json list = Json::array();
        list.push_back({{"message", "m"}, {"url", to_utf8(url)}});
        build_announcements_panel(layout, &list);
        QCOMPARE(view_of(&host).labels, QStringList{"m"});  // the item shows either way
        auto* const link = host.findChild<QPushButton*>(QStringLiteral("announcement_link_btn"));
        // The comparison works both ways: a button for a refused address fails, and so does a
        // missing one for an accepted address.
        QCOMPARE(link != nullptr, opened);
        if (!opened) return;
        link->click();
        QCOMPARE(recorder.opened.size(), 1);
        // Both sides are QUrl values, so an address in capitals is compared after Qt has put its
        // scheme and host in lower case.
        QCOMPARE(recorder.opened.front(), QUrl(url));
    }

    void dialog_shows_stored_list_then_opening_fetch_replaces_it() {
        LocalHttpServer server([](const test::ReceivedRequest&, int) {
            return LocalHttpServer::reply(200, q("{'announcements': [{'message': 'fresh'}]}"));
        });
        FakeDialog dialog(settings_with("[{'message': 'stored'}]"));
        QCOMPARE(view_of(&dialog).labels, QStringList{"stored"});
        QVERIFY(dialog.refresh_btn);
        // Set after construction, which is early enough because the constructor builds the panel
        // without starting a fetch.
        dialog.announcements->fetch_config = local_config(server);
        QSignalSpy spy(&dialog, &FakeDialog::announcements_fetched_signal);
        dialog.fetch_latest_announcements_bg();
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 30000);
        QCOMPARE(spy[0][0].toBool(), true);
        // False marks the opening fetch. That mark is what later keeps this result out of the
        // settings file.
        QCOMPARE(spy[0][2].toBool(), false);
        settle();
        QCOMPARE(view_of(&dialog).labels, QStringList{"fresh"});
        QCOMPARE(dumped(dialog.settings.data["announcements"]),
                 dumped(json_of("[{'message': 'fresh'}]")));
        // Only a refresh writes the file.
        QVERIFY(!QFile::exists(SETTINGS_FILE()));
    }

    void failed_opening_fetch_changes_nothing() {
        LocalHttpServer server(
            [](const test::ReceivedRequest&, int) { return LocalHttpServer::reply(500, ""); });
        FakeDialog dialog(settings_with("[{'message': 'stored'}]"));
        QPushButton* const button = dialog.refresh_btn;
        dialog.announcements->fetch_config = local_config(server);
        QSignalSpy spy(&dialog, &FakeDialog::announcements_fetched_signal);
        dialog.fetch_latest_announcements_bg();
        settle();
        // A server error is tried three times before the opening fetch gives up. It then emits
        // nothing at all, in contrast to a failed refresh, and the button's unchanged address
        // shows that the panel was not rebuilt.
        QCOMPARE(server.requests.size(), 3);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(dialog.refresh_btn, button);
        QCOMPARE(view_of(&dialog).labels, QStringList{"stored"});
    }

    void refresh_writes_working_record_with_unsaved_edits() {
        LocalHttpServer server([](const test::ReceivedRequest&, int) {
            return LocalHttpServer::reply(200,
                                          q("{'announcements': [{'message': 'new', 'x': [1]}]}"));
        });
        FakeDialog dialog(settings_with("[{'message': 'stored'}]"));
        dialog.announcements->fetch_config = local_config(server);
        // Changed in the working record alone. The refresh writes that whole record, so this value
        // is expected in the file although nobody pressed Save.
        dialog.settings.set("hover_bg_opacity", 77);  // an edit previewed, not saved
        QPushButton* const busy = dialog.refresh_btn;
        busy->click();
        // Read straight after the click with no event loop in between, so the button has to change
        // state within the click itself. Disabling it also stops a second refresh from the same
        // button.
        QCOMPARE(busy->text(), QStringLiteral("更新中..."));
        QVERIFY(!busy->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SETTINGS_FILE()), 30000);
        settle();
        const QByteArray written = file_bytes();
        QCOMPARE(written, serialize_settings(dialog.settings));
        const ParsedSettings file = parse_settings_bytes(written);
        QCOMPARE(dumped(file.object["hover_bg_opacity"]), dumped(Json(77)));
        QCOMPARE(dumped(file.object["announcements"]),
                 dumped(json_of("[{'message': 'new', 'x': [1]}]")));
        // The result rebuilds the panel, so the idle button is a new widget. `busy` may be
        // destroyed by now, and just its address is compared.
        QVERIFY(dialog.refresh_btn && dialog.refresh_btn != busy);
        QCOMPARE(dialog.refresh_btn->text(), QStringLiteral("↻ 更新"));
        QVERIFY(dialog.refresh_btn->isEnabled());
        QCOMPARE(view_of(&dialog).labels, QStringList{"new"});

        dialog.reject();
        QCoreApplication::processEvents();
        // Cancelling the dialog leaves alone what the refresh has already written.
        QCOMPARE(file_bytes(), written);
    }

    void failed_refresh_rebuilds_and_resets_button() {
        LocalHttpServer server(
            [](const test::ReceivedRequest&, int) { return LocalHttpServer::reply(404, ""); });
        FakeDialog dialog(settings_with("[{'message': 'stored'}]"));
        dialog.announcements->fetch_config = local_config(server);
        QSignalSpy spy(&dialog, &FakeDialog::announcements_fetched_signal);
        QPushButton* const busy = dialog.refresh_btn;
        busy->click();
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 30000);
        // A failed refresh does report its result, with `received` false. Without that report
        // nothing would rebuild the panel, and the button would stay disabled with its busy text.
        QCOMPARE(spy[0][0].toBool(), false);
        QCOMPARE(spy[0][2].toBool(), true);
        settle();
        QVERIFY(dialog.refresh_btn && dialog.refresh_btn != busy);
        QCOMPARE(dialog.refresh_btn->text(), QStringLiteral("↻ 更新"));
        QVERIFY(dialog.refresh_btn->isEnabled());
        QCOMPARE(view_of(&dialog).labels, QStringList{"stored"});
        // A failed refresh leaves the disk alone too, even though a successful one would have
        // written the record.
        QVERIFY(!QFile::exists(SETTINGS_FILE()));
    }

    void a_refresh_that_cannot_write_still_shows_the_list() {
        LocalHttpServer server([](const test::ReceivedRequest&, int) {
            return LocalHttpServer::reply(200, q("{'announcements': [{'message': 'new'}]}"));
        });
        // A folder in the file's place: the write fails.
        QVERIFY(QDir().mkpath(SETTINGS_FILE() + "/blocker"));
        const auto cleanup = qScopeGuard([] { QDir(SETTINGS_FILE()).removeRecursively(); });
        FakeDialog dialog(settings_with("[{'message': 'stored'}]"));
        dialog.announcements->fetch_config = local_config(server);
        QPushButton* const busy = dialog.refresh_btn;
        busy->click();
        // With the write failing there is no file to wait for, so the test waits for the new list
        // to appear in the panel.
        QTRY_COMPARE_WITH_TIMEOUT(view_of(&dialog).labels, QStringList{"new"}, 30000);
        settle();
        QCOMPARE(dumped(dialog.settings.data["announcements"]),
                 dumped(json_of("[{'message': 'new'}]")));
        QVERIFY(dialog.refresh_btn && dialog.refresh_btn != busy);
        QVERIFY(dialog.refresh_btn->isEnabled());
        QVERIFY(QFileInfo(SETTINGS_FILE()).isDir());
    }

    // The opening fetch and a refresh wait for their replies at the same time; the
    // result received last decides the list, and only the refresh writes the file.
    void opening_fetch_and_refresh_together_data() {
        QTest::addColumn<bool>("refresh_last");
        QTest::newRow("refresh answered last") << true;
        QTest::newRow("opening fetch answered last") << false;
    }
    void opening_fetch_and_refresh_together() {
        QFETCH(bool, refresh_last);
        // An empty reply leaves the request open, and the test answers it later by index through
        // `server.answer`. This lets the test choose the order of the two answers.
        LocalHttpServer server([](const test::ReceivedRequest&, int) { return QByteArray(); });
        FakeDialog dialog(settings_with("[{'message': 'stored'}]"));
        AnnouncementFetchConfig config = local_config(server);
        config.timeout_ms = 60000;  // the replies come when the test sends them
        dialog.announcements->fetch_config = config;
        QSignalSpy spy(&dialog, &FakeDialog::announcements_fetched_signal);
        dialog.fetch_latest_announcements_bg();
        // Waiting for the opening request before the click fixes the indexes: 0 is the opening
        // fetch and 1 the refresh. Started together, the two could arrive in either order.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 30000);  // request 0: opening
        dialog.refresh_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, 30000);  // request 1: refresh

        const auto reply = [](const char* message) {
            return LocalHttpServer::reply(
                200, "{\"announcements\": [{\"message\": \"" + QByteArray(message) + "\"}]}");
        };
        // With the refresh last, request 0 is answered first and 1 - 0 = 1 second. Otherwise
        // request 1 goes first and 1 - 1 = 0 follows.
        const int first = refresh_last ? 0 : 1;
        QVERIFY(server.answer(first, reply(refresh_last ? "opening" : "refreshed")));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 30000);
        QCoreApplication::processEvents();
        QCOMPARE(view_of(&dialog).labels,
                 QStringList{QString::fromLatin1(refresh_last ? "opening" : "refreshed")});
        // The button that the first result replaced leaves the refresh running.
        QVERIFY(dialog.refresh_btn->isEnabled());
        QVERIFY(server.answer(1 - first, reply(refresh_last ? "refreshed" : "opening")));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 30000);
        settle();

        const QString last = QString::fromLatin1(refresh_last ? "refreshed" : "opening");
        QCOMPARE(view_of(&dialog).labels, QStringList{last});
        QCOMPARE(dumped(dialog.settings.data["announcements"]),
                 dumped(json_of(QString("[{'message': '%1'}]").arg(last).toUtf8().constData())));
        // The file holds the refreshed list in both rows. When the opening fetch answers last, the
        // panel and the working record show "opening" while the file keeps "refreshed".
        const ParsedSettings file = parse_settings_bytes(file_bytes());
        QCOMPARE(dumped(file.object["announcements"]),
                 dumped(json_of("[{'message': 'refreshed'}]")));
        QVERIFY(dialog.refresh_btn->isEnabled());
        QCOMPARE(dialog.refresh_btn->text(), QStringLiteral("↻ 更新"));
    }

    void empty_list_removes_the_panel() {
        LocalHttpServer server([](const test::ReceivedRequest&, int) {
            return LocalHttpServer::reply(200, q("{'announcements': []}"));
        });
        FakeDialog dialog(settings_with("[{'message': 'stored'}]"));
        dialog.announcements->fetch_config = local_config(server);
        dialog.refresh_btn->click();
        // The controller sets the dialog's pointer to null when no panel is left, so a null
        // pointer is the sign that the result has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.refresh_btn, 30000);
        settle();
        QCOMPARE(dialog.announcement_layout->count(), 0);
        QCOMPARE(dumped(dialog.settings.data["announcements"]), dumped(Json::array()));
        // An empty list is still a successful refresh and is written, so the old announcements do
        // not return the next time the file is read.
        QVERIFY(QFile::exists(SETTINGS_FILE()));
    }

    // The dialog finishes, or goes, while the worker waits for its reply; the reply
    // that follows succeeds.
    void result_after_the_dialog_finished_is_dropped_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("rejected") << false;
        QTest::newRow("destroyed") << true;
    }
    void result_after_the_dialog_finished_is_dropped() {
        QFETCH(bool, destroy);
        auto* dialog = new FakeDialog(settings_with("[{'message': 'stored'}]"));
        QPointer<FakeDialog> alive(dialog);
        // Frees the dialog in the rejected row and when a check fails early. In the destroyed row
        // the QPointer is null by then, and deleting null does nothing.
        const auto cleanup = qScopeGuard([&] { delete alive.data(); });
        // Ending the dialog inside the handler, before the reply is returned, guarantees the order
        // under test: the request is out, the dialog is finished, and then a good reply arrives.
        LocalHttpServer server([&](const test::ReceivedRequest&, int) {
            if (destroy)
                delete dialog;
            else
                dialog->reject();
            return LocalHttpServer::reply(200, q("{'announcements': [{'message': 'late'}]}"));
        });
        dialog->announcements->fetch_config = local_config(server);
        QPushButton* const busy = dialog->refresh_btn;
        busy->click();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 30000);
        settle();
        QCOMPARE(alive.isNull(), destroy);
        // A late result must not be written either, although it comes from a refresh that
        // succeeded.
        QVERIFY(!QFile::exists(SETTINGS_FILE()));
        if (destroy) return;
        QVERIFY(dialog->announcements->finished());
        QCOMPARE(dumped(dialog->settings.data["announcements"]),
                 dumped(json_of("[{'message': 'stored'}]")));
        // The same button with its busy text shows that the late result did not rebuild the panel.
        QCOMPARE(dialog->refresh_btn, busy);
        QCOMPARE(busy->text(), QStringLiteral("更新中..."));
        // A finished dialog starts nothing more.
        dialog->manual_refresh_announcements();
        dialog->fetch_latest_announcements_bg();
        settle();
        // Still the one request from the click, so neither call reached the server after the
        // dialog had finished.
        QCOMPARE(server.requests.size(), 1);
    }
};

// Provides `main` with a QApplication, which the widgets need. The moc output is included after it
// because `FakeDialog` and `TestAnnouncements` are declared in a source file, and the generated
// code has to see both classes.
QTEST_MAIN(TestAnnouncements)
#include "test_announcements.moc"
