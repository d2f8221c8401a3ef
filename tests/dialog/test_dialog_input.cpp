// What a user meets in the shown dialog: keys, the wheel, long texts, widths that must hold.
#include "dialog/monitor_config_widget.h"
#include "dialog/settings_dialog.h"
#include "support/fake_preview_target.h"
#include "support/offscreen_screens.h"
#include "support/test_json.h"
#include "support/widget_test_main.h"

#include <qpa/qwindowsysteminterface.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace tessarine;
using tessarine::test::FakePreviewTarget;
using tessarine::test::json_of;
using tessarine::test::screen;

namespace {

// The second argument is the left edge: where a test adds a second screen, it equals the first
// one's width, so the two stand side by side.
const QJsonArray ONE_SCREEN{screen("A", 0, 1920, 1080)};

// A shown dialog on the appearance tab, on one screen.
struct ShownDialog {
    // Tab 0 is the general tab and 1 the appearance tab. The constructor returns before the window
    // is necessarily on screen, so a test must still wait for exposure or activation before it
    // sends input.
    explicit ShownDialog(int tab = 1, QSize size = QSize(530, 750))
        : dialog(&target, AppSettings(json_of("{'monitor': '0'}")), tab) {
        dialog.resize(size);
        dialog.show();
        // Widgets report hasFocus() only in the active window, and the key and focus checks rely
        // on that.
        dialog.activateWindow();
    }
    // The editor of the first screen. With ONE_SCREEN it is the only one; with two screens it is
    // the one the tests expect on show.
    MonitorConfigWidget* editor() { return dialog.monitor_widgets[0].second; }
    // Finds a control by object name, or returns null. The tab bar is made by QTabWidget itself,
    // so it is taken from there under a name of the tests' own. With several screens the editors
    // share object names, and this search may then return a control of a hidden editor.
    QWidget* named(const QString& name) {
        if (name == QLatin1String("tab_bar")) return dialog.tabs->tabBar();
        return dialog.findChild<QWidget*>(name);
    }
    // Must stay declared before dialog: the dialog is built with a pointer to it, and members are
    // destroyed in reverse order, so the target outlives the dialog.
    FakePreviewTarget target;
    SettingsDialog dialog;
};

// Reduces a combo, spin box or slider to one number, so a test can compare before and after
// without knowing the kind. A combo counts by index, not text. Any other widget, or null, gives
// -1.
int value_of(QWidget* control) {
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentIndex();
    if (auto* spin = qobject_cast<QSpinBox*>(control)) return spin->value();
    if (auto* slider = qobject_cast<QSlider*>(control)) return slider->value();
    return -1;
}

// Notches of a real wheel over the control's centre (negative: down), delivered as the
// platform delivers them, so they pass to the parents and may give focus.
void turn_wheel_over(QWidget* control, int notches) {
    // The native window handle exists only once the window has been created for showing, which is
    // why callers wait for exposure first.
    QWindow* const window = control->window()->windowHandle();
    const QPoint local = control->mapTo(control->window(), control->rect().center());
    for (int i = 0; i < std::abs(notches); ++i) {
        // One notch is 120, Qt's unit of an eighth of a degree for a 15 degree click, so -3 sends
        // three events of -120. The empty pixel delta marks a plain mouse wheel instead of a
        // touchpad.
        QWindowSystemInterface::handleWheelEvent(window, local,
                                                 control->window()->mapToGlobal(local), QPoint(),
                                                 QPoint(0, notches < 0 ? -120 : 120));
        // Delivers the queued event at once, so each notch takes effect before the next one is
        // sent.
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    QCoreApplication::processEvents();
}

// Columns [first, last] that hold ink in rows [top, bottom]: pixels that differ clearly from
// the colour at (0, top), the background.
std::pair<int, int> ink_columns(const QImage& image, int top, int bottom) {
    // The pixel at (0, top) must be free of ink, or text and background swap roles. If no pixel
    // differs enough, the result is {-1, -1}.
    const QColor background = image.pixelColor(0, top);
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = top; y <= bottom && y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are summed, and only a sum above 90 counts: 30 in each
            // channel is still background, 31 in each is ink. Faint smoothing at glyph edges is
            // thereby ignored.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                90) {
                // One inked pixel settles a column, hence the break. As x only grows, last ends on
                // the rightmost such column.
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

}  // namespace

// Each test builds its own widgets, so focus, scroll position and values do not carry over. What
// is shared is the screen setup, renewed in init(), and the application style, which the popup
// test puts back itself.
class TestDialogInput : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before every test and every data row, so a test that installs two screens
    // does not affect the next one.
    void init() { QVERIFY(test::set_screens(ONE_SCREEN)); }

    // In a QDialog, Return typed in a field goes on to the default button, and push buttons there
    // are auto-default unless told otherwise. A Return in the name field could thus add a clock or
    // close the dialog. The rows demand that only a button holding the focus reacts.
    void return_presses_only_a_focused_button_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clocks");  // rows afterwards: 2 when the add button was pressed
        QTest::newRow("name field") << 1 << "label_edit" << int(Qt::Key_Return) << 1;
        QTest::newRow("font size field") << 1 << "font_size_spin" << int(Qt::Key_Return) << 1;
        QTest::newRow("separator field, Enter") << 1 << "sep_edit" << int(Qt::Key_Enter) << 1;
        QTest::newRow("tab bar") << 1 << "tab_bar" << int(Qt::Key_Return) << 1;
        QTest::newRow("general tab's display combo")
            << 0 << "monitor_combo" << int(Qt::Key_Return) << 1;
        QTest::newRow("focused add button, Return")
            << 1 << "add_clock_btn" << int(Qt::Key_Return) << 2;
        QTest::newRow("focused add button, Space")
            << 1 << "add_clock_btn" << int(Qt::Key_Space) << 2;
    }
    void return_presses_only_a_focused_button() {
        QFETCH(int, tab);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, clocks);
        ShownDialog shown(tab);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
        QWidget* const target = shown.named(focus);
        QVERIFY(target);
        target->setFocus(Qt::TabFocusReason);
        // Focus may arrive only after the window becomes active, so this waits for it instead of
        // checking once.
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(static_cast<int>(shown.editor()->clock_widgets.size()), clocks);
        QVERIFY(shown.dialog.isVisible());
        // A rejected dialog also has result 0, so the visibility check above is what tells it from
        // one still open; accepting would give 1.
        QCOMPARE(shown.dialog.result(), 0);
    }

    // Rows with false expect the wheel to scroll the editor and leave the control alone. Rows with
    // true expect the same kind of control to take the wheel once the user has put the focus on
    // it.
    void wheel_scrolls_past_unfocused_controls_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("focused");
        QTest::newRow("zone combo") << 1 << "tz_combo" << false;
        QTest::newRow("date format combo") << 1 << "date_fmt" << false;
        QTest::newRow("font size") << 1 << "font_size_spin" << false;
        QTest::newRow("margin") << 1 << "margin_y" << false;
        QTest::newRow("opacity slider") << 1 << "opacity_slider" << false;
        QTest::newRow("focused zone combo edits") << 1 << "tz_combo" << true;
        QTest::newRow("focused font size edits") << 1 << "font_size_spin" << true;
    }
    void wheel_scrolls_past_unfocused_controls() {
        QFETCH(int, tab);
        QFETCH(QString, name);
        QFETCH(bool, focused);
        // Short enough that the editor scrolls.
        ShownDialog shown(tab, QSize(530, 420));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
        QWidget* const control = shown.named(name);
        QVERIFY(control);
        // QScrollArea puts its content inside its viewport, so the area is two parents above
        // disp_stacked. A further widget put between them makes the cast null, and the check below
        // fails.
        auto* const scroll = shown.dialog.disp_stacked->parentWidget()->parentWidget();
        auto* const area = qobject_cast<QScrollArea*>(scroll);
        QVERIFY(area);
        if (area->isAncestorOf(control)) {
            // The wheel is aimed at the control's centre, so that point has to be scrolled into
            // view first. The check after it makes sure there is any distance to scroll, without
            // which the last check could not hold.
            area->ensureWidgetVisible(control);
            QVERIFY(area->verticalScrollBar()->maximum() > 0);
        }
        if (focused) {
            control->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(control->hasFocus());
        } else {
            // Parks the focus elsewhere, since the control might have received it when the dialog
            // opened.
            shown.dialog.tabs->tabBar()->setFocus();
            QTRY_VERIFY(!control->hasFocus());
        }
        const int value = value_of(control);
        const int scrolled = area->verticalScrollBar()->value();
        // Picks a direction that has room: down unless the bar already stands at its maximum, as
        // it may after ensureWidgetVisible for a control near the bottom. Turning down there would
        // move nothing and look like a failure.
        const bool down = scrolled < area->verticalScrollBar()->maximum();
        turn_wheel_over(control, down ? -3 : 3);

        if (focused) {
            QVERIFY(value_of(control) != value);
            return;
        }
        QCOMPARE(value_of(control), value);
        QCOMPARE(control->hasFocus(), false);
        // The unfocused wheel must not count as an edit either, so no preview may have reached the
        // target since the dialog was built.
        QVERIFY(shown.target.previews.empty());
        if (area->isAncestorOf(control)) QVERIFY(area->verticalScrollBar()->value() != scrolled);
    }

    // Where no scroll area would scroll, the wheel over an unfocused control changes it, as
    // Qt has it: the general tab has no scroll area, the display combo stands above the
    // editor's, and a dialog tall enough for the whole editor has nothing to scroll.
    void wheel_edits_where_nothing_scrolls_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("height");
        QTest::newRow("general, background slider") << 0 << "h_bg_opacity_slider" << 420;
        QTest::newRow("general, text slider") << 0 << "h_text_opacity_slider" << 420;
        QTest::newRow("general, display combo") << 0 << "monitor_combo" << 420;
        QTest::newRow("display to edit") << 1 << "target_disp_combo" << 420;
        QTest::newRow("editor without scrolling, font size") << 1 << "font_size_spin" << 1400;
        QTest::newRow("editor without scrolling, zone") << 1 << "tz_combo" << 1400;
    }
    void wheel_edits_where_nothing_scrolls() {
        QFETCH(int, tab);
        QFETCH(QString, name);
        QFETCH(int, height);
        // Replaces the single screen from init(), because the two display combos need a second
        // entry for the wheel to move to.
        QVERIFY(test::set_screens(
            QJsonArray{screen("A", 0, 1920, 1080), screen("B", 1920, 1920, 1080)}));
        ShownDialog shown(tab, QSize(530, height));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
        auto* const area =
            qobject_cast<QScrollArea*>(shown.dialog.disp_stacked->parentWidget()->parentWidget());
        QVERIFY(area);
        // Only the rows of height 1400 come here. The layout may settle after exposure, so this
        // waits until the scroll range has shrunk to nothing.
        if (height > 1000) QTRY_COMPARE(area->verticalScrollBar()->maximum(), 0);
        // The editor on show, not the second screen's behind it.
        QWidget* const control = shown.editor()->findChild<QWidget*>(name)
                                     ? shown.editor()->findChild<QWidget*>(name)
                                     : shown.named(name);
        QVERIFY(control && control->isVisible());
        shown.dialog.tabs->tabBar()->setFocus();
        QTRY_VERIFY(!control->hasFocus());
        const int value = value_of(control);
        // Down: the next entry of a combo at its first, a step down on a slider or spin box.
        turn_wheel_over(control, -1);
        QVERIFY2(value_of(control) != value, qPrintable(name));
    }

    // A combo normally asks for the width of its longest entry, so a screen name of 184 wide
    // letters would push the dialog far beyond 530 pixels unless the combos limit their size
    // hints.
    void long_display_name_keeps_the_dialog_width() {
        const QString name = QString(184, QLatin1Char('W'));
        const QByteArray latin = name.toLatin1();
        QVERIFY(test::set_screens(
            QJsonArray{screen("A", 0, 1600, 900), screen(latin.constData(), 1600, 1280, 1024)}));
        ShownDialog shown(0);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
        QCOMPARE(shown.dialog.width(), 530);
        // Checked apart from the current width: a larger minimum hint would let a later layout
        // pass widen the window.
        QVERIFY(shown.dialog.minimumSizeHint().width() <= 530);
        const QRect inside = shown.dialog.rect();
        // The button's whole rectangle, moved into dialog coordinates, has to lie inside, so a
        // save button pushed partly over the edge fails too.
        QVERIFY(inside.contains(QRect(shown.dialog.save_btn->mapTo(&shown.dialog, QPoint()),
                                      shown.dialog.save_btn->size())));
        for (QComboBox* combo : {shown.dialog.monitor_combo, shown.dialog.target_disp_combo}) {
            QVERIFY(combo->sizeHint().width() < 530);
            QVERIFY(combo->minimumSizeHint().width() < 530);
            // The entry keeps its whole text, for the popup and the tool tip.
            const int last = combo->count() - 1;
            QVERIFY(combo->itemText(last).contains(name));
            QCOMPARE(combo->itemData(last, Qt::ToolTipRole).toString(), combo->itemText(last));
        }
    }

    void percent_labels_keep_their_sliders_length_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("label");
        QTest::newRow("hover background") << "h_bg_opacity_slider"
                                          << "h_bg_opacity_lbl";
        QTest::newRow("hover text") << "h_text_opacity_slider"
                                    << "h_text_opacity_lbl";
        QTest::newRow("background") << "opacity_slider"
                                    << "opacity_lbl";
    }
    void percent_labels_keep_their_sliders_length() {
        QFETCH(QString, slider);
        QFETCH(QString, label);
        // The h_ prefix marks the general tab's controls; the editor's slider is on tab 1. The tab
        // has to be the one on show for the widths to come from a real layout.
        ShownDialog shown(slider.startsWith(QLatin1String("h_")) ? 0 : 1);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
        auto* const s = shown.dialog.findChild<QSlider*>(slider);
        auto* const l = shown.dialog.findChild<QLabel*>(label);
        QVERIFY(s && l);
        // Going from 10 to 100 adds a digit to the label. If the label grew with its text, it
        // would take that width from the slider. Events are processed after each change so that a
        // pending layout is done before measuring.
        s->setValue(10);
        QCoreApplication::processEvents();
        const int at_10 = s->width();
        s->setValue(100);
        QCoreApplication::processEvents();
        QCOMPARE(l->text(), QStringLiteral("100%"));
        QCOMPARE(s->width(), at_10);
        // Rules out a constant width won by cutting the text off.
        QVERIFY(l->width() >= l->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    }

    void clock_group_shows_its_whole_title() {
        // Uses a bare editor with the default settings, without the dialog around it.
        MonitorConfigWidget editor(DEFAULT_MONITOR_SETTINGS);
        editor.resize(530, 700);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* const group = editor.findChild<QGroupBox*>(QStringLiteral("clock_group"));
        QVERIFY(group);
        const QFontMetrics metrics(group->font());
        // The title as painted with no limit, and as the group box paints it.
        QImage whole(metrics.horizontalAdvance(group->title()) + 40, metrics.height() + 4,
                     QImage::Format_RGB32);
        // A new QImage has undefined pixels, and ink_columns takes its background from one of
        // them.
        whole.fill(group->palette().color(QPalette::Window));
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&whole);
            painter.setFont(group->font());
            painter.setPen(group->palette().color(QPalette::WindowText));
            painter.drawText(QPoint(2, 2 + metrics.ascent()), group->title());
        }
        const QImage shown = group->grab().toImage();
        const auto [first, last] = ink_columns(whole, 2, 1 + metrics.ascent());
        const auto [shown_first, shown_last] = ink_columns(shown, 1, metrics.ascent() - 1);
        // Without ink both spans would be 0 and the comparison below would pass on empty pictures.
        QVERIFY(first >= 0 && shown_first >= 0);
        // A clipped title loses its last glyphs: "）" and part of "能".
        QVERIFY2(shown_last - shown_first >= last - first - 1,
                 qPrintable(QStringLiteral("title ink %1 px wide, %2 px when painted whole")
                                .arg(shown_last - shown_first)
                                .arg(last - first)));
    }

    // Fusion widens a combo's popup to its entries; the Windows styles keep it as wide as the
    // box, which cut the zone names ("韓国 / ソウル...T UTC+9)").
    void zone_popup_shows_whole_entries_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("Windows") << "Windows";
        QTest::newRow("Fusion") << "Fusion";
    }
    void zone_popup_shows_whole_entries() {
        QFETCH(QString, style);
        const QString old_style = QApplication::style()->name();
        // Runs on any exit, including an early return from a failed check. Being declared before
        // the dialog, it restores the style after the dialog is gone.
        const auto restore = qScopeGuard([&] { QApplication::setStyle(old_style); });
        // setStyle returns null for a name Qt does not know, so a row cannot silently run under
        // the old style.
        QVERIFY(QApplication::setStyle(style));
        ShownDialog shown(1);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
        auto* const combo = shown.editor()->findChild<QComboBox*>(QStringLiteral("tz_combo"));
        QVERIFY(combo);
        combo->showPopup();
        QAbstractItemView* const list = combo->view();
        QTRY_VERIFY(list->isVisible());
        // The list sits in a popup window of its own, whose geometry is in screen coordinates and
        // so can be compared with the available area.
        const QRect popup = list->window()->geometry();
        QVERIFY(shown.dialog.screen()->availableGeometry().contains(popup));
        // An item's text is drawn inside its rectangle less a margin on each side.
        const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        // The viewport excludes a vertical scroll bar, so this is the width that is really left
        // for entries.
        const int room = list->viewport()->width();
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(combo->itemText(i)));
        QVERIFY2(room >= widest + margin,
                 qPrintable(QStringLiteral("popup list %1 px, widest entry %2 px, box %3 px")
                                .arg(room)
                                .arg(widest + margin)
                                .arg(combo->width())));
        combo->hidePopup();
    }

    // Keyboard users, and the Windows end-to-end driver, reach the general tab's controls
    // from the tab bar in the order they stand; a scroll area around the tab adds no stop.
    void tab_key_walks_the_general_tab_in_order() {
        ShownDialog shown(0);
        // Waits for activation, not mere exposure, because QApplication::focusWidget() is null
        // while no window is active.
        QVERIFY(QTest::qWaitForWindowActive(&shown.dialog));
        QWidget* focus = shown.named(QStringLiteral("tab_bar"));
        focus->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focus->hasFocus());
        QStringList reached;
        for (int i = 0; i < 4; ++i) {
            // Each Tab goes to whichever widget has the focus now, so the loop follows the real
            // chain. An extra stop would enter the list under its own name and push a later one
            // out.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                    : QString());
        }
        QCOMPARE(reached, QStringList({"monitor_combo", "autostart_check", "stay_on_top_check",
                                       "hover_check"}));
    }
};

TESSARINE_WIDGET_TEST_MAIN(TestDialogInput)
#include "test_dialog_input.moc"
