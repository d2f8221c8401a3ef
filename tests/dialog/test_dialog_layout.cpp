// The settings dialog as the user sees it: its texts, looks and order, in the real dialog.
#include "dialog/monitor_config_widget.h"
#include "dialog/settings_dialog.h"
#include "support/fake_preview_target.h"
#include "support/offscreen_screens.h"
#include "support/test_json.h"
#include "support/url_recorder.h"
#include "support/widget_test_main.h"
#include "support/zone_boxes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tessarine;
using tessarine::test::FakePreviewTarget;
using tessarine::test::screen;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Style sheets are compared with their white space runs made one blank.
QString normalized(QString text) {
    // Each run of blanks, tabs or line breaks becomes one blank and the ends are cut, so "a;\n  b
    // " compares as "a; b". A blank present on one side and absent on the other, as in "a:b" and
    // "a: b", still counts as a difference.
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

// The caption a user reads on a control.
QString caption(const QWidget* w) {
    // A widget of another kind yields a marker instead of an empty text, so a wrong widget cannot
    // pass for one whose expected text is empty.
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    return QStringLiteral("<no caption>");
}

// Looks one level deep: the item is the widget itself, or a layout that directly contains it, as
// with a slider and its label sharing one form field. `indexOf` gives -1 for a widget in a deeper
// layout, and a form row without a field passes null here.
bool holds(QLayoutItem* item, const QWidget* w) {
    if (!item) return false;
    if (item->widget() == w) return true;
    QLayout* const layout = item->layout();
    return layout && layout->indexOf(w) >= 0;
}

// The form row of `field`: its label's text ("" for an empty label or none), or a marker
// when no form row holds it.
QString row_label(const QWidget* field) {
    // Climbs from the parent upwards and at each ancestor searches the forms anywhere below it, so
    // the nearest enclosing form is met first and the first row that holds the field decides.
    for (QWidget* p = field->parentWidget(); p; p = p->parentWidget()) {
        for (QFormLayout* form : p->findChildren<QFormLayout*>()) {
            for (int row = 0; row < form->rowCount(); ++row) {
                if (!holds(form->itemAt(row, QFormLayout::FieldRole), field)) continue;
                QLayoutItem* const label = form->itemAt(row, QFormLayout::LabelRole);
                // A label cell may be empty or hold something other than a QLabel; both end as an
                // empty text, which stays distinct from the marker for a field in no form.
                const auto* text = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
                return text ? text->text() : QString();
            }
        }
    }
    return QStringLiteral("<no form row>");
}

// What a widget is, for comparing layouts item by item.
QString describe(QLayoutItem* item) {
    // Turns one layout item into a short text, so that a whole layout compares as a string list
    // and a failure shows which item is out of place. An unnamed widget appears under its class
    // name, for example "QLabel".
    if (!item) return QStringLiteral("<none>");
    if (QWidget* w = item->widget())
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : w->objectName();
    if (QSpacerItem* s = item->spacerItem()) {
        // A stretch expands; fixed spacing is its size.
        if (s->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag ||
            s->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
            return QStringLiteral("stretch");
        // A box layout stores fixed spacing in its own direction and 0 in the other, so the larger
        // of the two is the spacing: 0 x 10 in a vertical box and 10 x 0 in a horizontal one both
        // read "spacing 10".
        const QSize size = s->sizeHint();
        return QStringLiteral("spacing %1").arg(qMax(size.width(), size.height()));
    }
    // A form is named without its contents, since its rows are compared separately; other layouts
    // are expanded recursively, giving texts such as "(reset_btn, save_btn)".
    if (QLayout* l = item->layout()) {
        if (qobject_cast<QFormLayout*>(l)) return QStringLiteral("form");
        QStringList inner;
        for (int i = 0; i < l->count(); ++i) inner << describe(l->itemAt(i));
        return QLatin1Char('(') + inner.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return QStringLiteral("<other>");
}

// A null layout gives an empty list, because the loop condition tests the pointer before it asks
// for the count.
QStringList items_of(QLayout* layout) {
    QStringList out;
    for (int i = 0; layout && i < layout->count(); ++i) out << describe(layout->itemAt(i));
    return out;
}

}  // namespace

class TestDialogLayout : public QObject {
    Q_OBJECT

    FakePreviewTarget target;

    // One screen, so that every object name in the dialog is unique.
    SettingsDialog* make_dialog() { return new SettingsDialog(&target, DEFAULT_SETTINGS); }

    // Searches the whole tree below the dialog for a child of type T. A missing name gives null
    // plus a warning, because a failed QVERIFY on the pointer alone would not tell which name was
    // looked for.
    template <typename T = QWidget>
    static T* named(QWidget* dialog, const QString& name) {
        T* const found = dialog->findChild<T*>(name);
        if (!found) qWarning("no widget named %s", qPrintable(name));
        return found;
    }

  private slots:
    // Qt Test calls this before each test function and each table row, so the screen list is in
    // place before `make_dialog` runs.
    void init() { QVERIFY(test::set_screens(QJsonArray{screen("A", 0, 1920, 1080)})); }

    // Every text of the dialog that no other test reads, by object name.
    void texts_data() {
        QTest::addColumn<QString>("name");
        // One table serves two readings: with `row` set the text comes from `row_label`, otherwise
        // from `caption`.
        QTest::addColumn<bool>("row");  // the label of the control's form row
        QTest::addColumn<QString>("text");
        const auto add = [](const char* name, bool row, const char* text) {
            // The " row" suffix keeps the row names apart for a control listed twice, such as
            // "autostart_check row" and "autostart_check".
            QTest::addRow("%s%s", name, row ? " row" : "") << QString(name) << row << u(text);
        };
        add("monitor_combo", true, "表示する画面:");
        add("autostart_check", true, "一般:");
        add("autostart_check", false, "PC起動時に自動で起動する");
        // An empty expected label still demands that the check box sits in a form row, since
        // `row_label` answers "<no form row>" otherwise.
        add("stay_on_top_check", true, "");
        add("stay_on_top_check", false, "常に最前面に配置する");
        add("hover_check", true, "");
        add("hover_check", false, "マウスを乗せたら透明にする");
        // The two leading blanks and the branch sign belong to the expected text; these texts are
        // compared exactly, without `normalized`.
        add("h_bg_opacity_slider", true, "  ┣ 背景の不透明度:");
        add("h_text_opacity_slider", true, "  ┗ 文字の不透明度:");
        add("target_disp_lbl", false, "▼ どの画面のデザインを設定しますか？");
        add("reset_btn", false, "デフォルトに戻す");
        add("save_btn", false, "設定を保存して閉じる (Save)");
        add("sec_check", false, "秒を表示");
        add("h24_check", false, "24時間表記");
        add("break_check", false, "日付と時間を改行");
        add("text_color_btn", false, "文字色を選択");
        add("bg_color_btn", false, "背景色を選択");
    }
    void texts() {
        QFETCH(QString, name);
        QFETCH(bool, row);
        QFETCH(QString, text);
        std::unique_ptr<SettingsDialog> dialog(make_dialog());
        QWidget* const w = named(dialog.get(), name);
        QVERIFY(w);
        QCOMPARE(row ? row_label(w) : caption(w), text);
    }

    // Looks and ranges set as properties, by object name; texts compare normalized.
    void properties_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        // The text literals passed as `value` become QString variants, and `properties` picks its
        // way of comparing by that type.
        const auto add = [](const char* name, const char* property, const QVariant& value) {
            QTest::addRow("%s %s", name, property)
                << QString(name) << QByteArray(property) << value;
        };
        add("reset_btn", "minimumHeight", 38);
        add("save_btn", "minimumHeight", 38);
        add("reset_btn", "styleSheet",
            "QPushButton { background-color: #f3f4f6; color: #4b5563; border: 1px solid #d1d5db;"
            " border-radius: 6px; font-weight: bold; }"
            " QPushButton:hover { background-color: #e5e7eb; }");
        add("save_btn", "styleSheet",
            "QPushButton { background-color: #3b82f6; color: white; border: none;"
            " border-radius: 6px; font-weight: bold; font-size: 13px; }"
            " QPushButton:hover { background-color: #2563eb; }");
        add("target_disp_combo", "styleSheet", "padding: 5px; font-weight: bold;");
        add("add_clock_btn", "styleSheet",
            "background-color: #10b981; color: white; font-weight: bold; padding: 6px;");
        add("footer_lbl", "openExternalLinks", true);
        // Enum values are stored as int, because the test reads numbers, flags and enums alike
        // through `toInt`.
        add("footer_lbl", "textFormat", int(Qt::RichText));
        for (const char* slider :
             {"h_bg_opacity_slider", "h_text_opacity_slider", "opacity_slider"}) {
            add(slider, "minimum", 0);
            add(slider, "maximum", 100);
            add(slider, "orientation", int(Qt::Horizontal));
        }
        for (const char* spin : {"padding_spin", "radius_spin"}) {
            add(spin, "minimum", 0);
            add(spin, "maximum", 100);
        }
        add("margin_x", "minimum", 0);
        add("margin_x", "maximum", 5000);
        // The remaining bounds of these two, 5000 for `margin_y` and 10 for the font size, are
        // checked in `form_layout` of TestMonitorConfigWidget.
        add("margin_y", "minimum", 0);
        add("font_size_spin", "maximum", 150);
    }
    void properties() {
        QFETCH(QString, name);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        std::unique_ptr<SettingsDialog> dialog(make_dialog());
        QWidget* const w = named(dialog.get(), name);
        QVERIFY(w);
        const QVariant actual = w->property(property.constData());
        // An unknown property reads as an invalid variant whose `toInt` is 0. Without this check a
        // misspelled name would pass wherever 0 is expected, as for the minimum of the sliders.
        QVERIFY(actual.isValid());
        // Style sheets compare as normalized text. The rest compares as int, so the flag
        // `openExternalLinks` is 1 on both sides.
        if (value.typeId() == QMetaType::QString)
            QCOMPARE(normalized(actual.toString()), normalized(value.toString()));
        else
            QCOMPARE(actual.toInt(), value.toInt());
    }

    void footer_styles() {
        std::unique_ptr<SettingsDialog> dialog(make_dialog());
        const QString html = named<QLabel>(dialog.get(), "footer_lbl")->text();
        QVERIFY(
            html.contains("<div style=\"text-align: center; font-size: 12px; color: #4b5563;\">"));
        QCOMPARE(html.count("<a "), 3);
        // The two counts belong together: a link that lost its style would leave the first at 3
        // and bring this one down to 2.
        QCOMPARE(html.count("style=\"color: #3b82f6; text-decoration: none;\""), 3);
        QVERIFY(html.contains(u("🌐 公式HP: <a ")));
        QVERIFY(html.contains(u(">便利ツールはこちら</a>")));
        QVERIFY(html.contains(u(">お問い合わせ</a>")));
    }

    // A glyph whose font reports huge metrics (Wine's bitmap emoji font above 100 %) leaves
    // the footer's lines as tall as its own text: it wraps to two lines at the most.
    void footer_lines_ignore_a_tall_fallback_font() {
        std::unique_ptr<SettingsDialog> dialog(make_dialog());
        QString html = named<QLabel>(dialog.get(), "footer_lbl")->text();
        // `replace` leaves a text without the glyph unchanged, and the height check below would
        // then pass without a tall glyph in it.
        QVERIFY(html.contains(u("🌐")));
        // Blowing the glyph up to 128 pixels stands in for the font with huge metrics, so the case
        // can be checked with whatever fonts are installed. The real footer text goes into a label
        // of its own, which can be measured at a chosen width.
        html.replace(u("🌐"), u("<span style=\"font-size: 128px;\">🌐</span>"));
        QLabel footer;
        footer.setTextFormat(Qt::RichText);
        footer.setWordWrap(true);
        footer.setText(html);
        // The limit is 40 pixels. A line that grew with the 128 pixel glyph would exceed it alone.
        QVERIFY2(footer.heightForWidth(508) <= 2 * 18 + 4,
                 qPrintable(QString::number(footer.heightForWidth(508))));
    }

    // A click on a footer link hands it to the desktop's handler.
    void footer_links_open_outside() {
        std::unique_ptr<SettingsDialog> dialog(make_dialog());
        dialog->show();
        // The footer gets its final size and line breaks when the dialog is shown, and the scan
        // below works in those coordinates.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* const footer = named<QLabel>(dialog.get(), "footer_lbl");
        // Set up before the first click and kept to the end of the test, because `recorder.opened`
        // is read after the scan.
        const test::UrlRecorder recorder({"http", "https", "mailto"});
        // The label shows a pointing hand over a link: find each link along its lines (a
        // narrow font shows one line, a wide one wraps) and click where it starts.
        for (int y = 1; y < footer->height(); y += 2) {
            // Starts afresh on each scan line, so a link is clicked again on the next line that
            // crosses it. The repeated addresses are dropped after the scan.
            bool over_link = false;
            for (int x = 0; x < footer->width(); ++x) {
                QTest::mouseMove(footer, QPoint(x, y));
                const bool link = footer->cursor().shape() == Qt::PointingHandCursor;
                // Reacts to the step from plain text to link, which gives one click per link and
                // scan line. The click lands two pixels further in, clear of the link's edge.
                if (link && !over_link)
                    QTest::mouseClick(footer, Qt::LeftButton, {}, QPoint(x + 2, y));
                over_link = link;
            }
        }
        QStringList schemes;
        // The set drops repeats while `schemes` keeps the order of first opening, which is the
        // order of the links in the text.
        QSet<QUrl> distinct;
        for (const QUrl& url : recorder.opened)
            if (!distinct.contains(url)) {
                distinct.insert(url);
                schemes << url.scheme();
            }
        // Comes before `last()`, which must not be called on an empty list: with no link opened
        // the test ends here.
        QCOMPARE(distinct.size(), 3);
        QCOMPARE(schemes.last(), QString("mailto"));
    }

    // From the top: the tabs, the footer, 10 pixels, the buttons.
    void dialog_order() {
        std::unique_ptr<SettingsDialog> dialog(make_dialog());
        const QStringList items = items_of(dialog->layout());
        // Compares the first four items, so anything the layout holds after them does not matter
        // here.
        QCOMPARE(items.mid(0, 4),
                 (QStringList{"tabs", "footer_lbl", "spacing 10", "(reset_btn, save_btn)"}));
        auto* const buttons = qobject_cast<QHBoxLayout*>(dialog->layout()->itemAt(3)->layout());
        QVERIFY(buttons);
        QCOMPARE(buttons->spacing(), 10);
        QCOMPARE(buttons->stretch(0), 1);
        // With stretches 1 and 2 the save button gets about twice the width of the reset button,
        // for example 200 of 300 pixels against 100, as long as both minimum widths allow it.
        QCOMPARE(buttons->stretch(1), 2);
    }

    void general_tab_order() {
        std::unique_ptr<SettingsDialog> dialog(make_dialog());
        // The tab scrolls when the dialog is short.
        auto* const scroll = qobject_cast<QScrollArea*>(dialog->tabs->widget(0));
        // With `widgetResizable` the inner page follows the width of the scroll area; otherwise it
        // would keep its own size when the dialog is resized.
        QVERIFY(scroll && scroll->widgetResizable());
        QWidget* const tab = scroll->widget();
        QCOMPARE(items_of(tab->layout()),
                 (QStringList{"form", "announcement_container", "stretch"}));
        auto* const form = qobject_cast<QFormLayout*>(tab->layout()->itemAt(0)->layout());
        QVERIFY(form);
        // The two opacity rows hold a layout of slider and value label, which `describe` writes in
        // brackets; the other rows hold a single widget.
        QStringList fields;
        for (int row = 0; row < form->rowCount(); ++row)
            fields << describe(form->itemAt(row, QFormLayout::FieldRole));
        QCOMPARE(fields, (QStringList{"monitor_combo", "autostart_check", "stay_on_top_check",
                                      "hover_check", "(h_bg_opacity_slider, h_bg_opacity_lbl)",
                                      "(h_text_opacity_slider, h_text_opacity_lbl)"}));
        // `parentWidget` of a layout is the widget it is installed on, so this ties the layout to
        // the container found in the tab above.
        QCOMPARE(dialog->announcement_layout->parentWidget(), dialog->announcement_container);
        QCOMPARE(dialog->announcement_layout->contentsMargins(), QMargins(0, 5, 0, 0));
    }

    void editor_alignment_and_margin_row() {
        std::unique_ptr<SettingsDialog> dialog(make_dialog());
        // `init` sets up one screen, so the first pair's editor is the one to look at.
        MonitorConfigWidget* const editor = dialog->monitor_widgets.at(0).second;
        QCOMPARE(editor->layout()->alignment(), Qt::AlignTop);
        QCOMPARE(editor->clock_layout->alignment(), Qt::AlignTop);
        QCOMPARE(editor->clock_layout->parentWidget(), named(editor, "clock_group"));

        // The margin row has no name of its own. It is found as the horizontal layout that
        // directly contains `margin_x`, among others such as the rows of the clocks.
        QLayout* margins = nullptr;
        for (QHBoxLayout* row : editor->findChildren<QHBoxLayout*>())
            if (row->indexOf(editor->margin_x) >= 0) margins = row;
        QVERIFY(margins);
        QCOMPARE(margins->alignment(), Qt::AlignLeft);
        // The two captions are unnamed and show up as "QLabel", so their texts are compared
        // separately at positions 0 and 3.
        QCOMPARE(items_of(margins),
                 (QStringList{"QLabel", "margin_x", "spacing 15", "QLabel", "margin_y"}));
        QCOMPARE(qobject_cast<QLabel*>(margins->itemAt(0)->widget())->text(), QString("X:"));
        QCOMPARE(qobject_cast<QLabel*>(margins->itemAt(3)->widget())->text(), QString("Y:"));
    }

    // The closed zone box shows every zone's name whole at the dialog's own width, taking the
    // row's free width; where the dialog is narrower (by hand, or a small screen) its tool tip
    // holds each name it cuts.
    void zone_names_show_whole_data() {
        // In logical pixels, at the scaling of QT_SCALE_FACTOR.
        QTest::addColumn<int>("screen_width");
        QTest::addColumn<int>("width");  // given by hand, 0 for the dialog's own
        QTest::addColumn<QByteArray>("clocks");
        QTest::addColumn<bool>("all_whole");
        const QByteArray one("[{}]");
        QTest::newRow("own width") << 1920 << 0 << one << true;
        // The stepper beside the custom zone's shorter name makes that row no wider.
        QTest::newRow("own width, a custom zone below")
            << 1920 << 0 << QByteArray("[{'timezone':'UTC'},{'timezone':'custom'}]") << true;
        QTest::newRow("narrowed by hand") << 1920 << 480 << one << false;
        QTest::newRow("small screen") << 500 << 0 << one << false;
    }
    void zone_names_show_whole() {
        QFETCH(int, screen_width);
        QFETCH(int, width);
        QFETCH(QByteArray, clocks);
        QFETCH(bool, all_whole);
        const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
        QVERIFY(test::set_screens(
            QJsonArray{screen("A", 0, qRound(screen_width * scale), qRound(1080 * scale))}));
        // The platform tells Qt of a screen's new size through its event queue.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry().width(),
                                  screen_width, 30000);
        AppSettings stored;
        stored.set(
            "monitors",
            Json::object({{"0", Json::object({{"clocks", test::json_of(clocks.constData())}})}}));
        std::unique_ptr<SettingsDialog> dialog(new SettingsDialog(&target, stored, 1));
        QVERIFY(dialog->width() >= 530);
        if (width) dialog->resize(width, dialog->height());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get(), 30000));
        QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
        const ClockRow& row = dialog->monitor_widgets.at(0).second->clock_widgets.at(0);
        const test::ZoneBoxReport report = test::read_zone_box(row.tz_combo);
        QCOMPARE(report.wrong_tips, QStringList());
        if (all_whole) {
            QCOMPARE(report.cut, QStringList());
            // Wider than 530 only as far as the longest name needs, and the editor's scroll
            // bar, which it leaves to the rows where the editor's height needs none.
            const int scroll_bar = row.tz_combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            const int beyond = row.tz_combo->width() - row.tz_combo->sizeHint().width();
            if (dialog->width() > 530)
                QVERIFY2(beyond >= 0 && beyond <= scroll_bar, qPrintable(QString::number(beyond)));
        } else {
            QVERIFY(!report.cut.isEmpty());
            QVERIFY(report.cut.size() < row.tz_combo->count());
        }
        // No gap: the box has the free width, the check box and the button only their own.
        QCOMPARE(row.date_check->width(), row.date_check->sizeHint().width());
        QCOMPARE(row.delete_btn->geometry().right(), row.container->contentsRect().right());
    }

    void window_icon_data() {
        QTest::addColumn<QStringList>("files");  // beside the program
        QTest::addColumn<QString>("icon");       // the one the dialog shows, "" for none
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("png only") << QStringList{"icon.png"} << "icon.png";
        // Both files lie in the directory, so this row decides which of them is preferred.
        QTest::newRow("ico wins") << QStringList{"icon.png", "icon.ico"} << "icon.ico";
    }
    void window_icon() {
        QFETCH(QStringList, files);
        QFETCH(QString, icon);
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        // Declared after `dir` and therefore run before it is destroyed: the process leaves the
        // temporary directory before that is deleted, also when a check returns early.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(old); });
        QVERIFY(QDir::setCurrent(dir.path()));
        // The target name is relative and lands in the current directory, which is the temporary
        // one by now. The files must be there before the dialog is built.
        for (const QString& f : files)
            QVERIFY(QFile::copy(QStringLiteral(TESSARINE_SOURCE_DIR "/resources/") + f, f));
        std::unique_ptr<SettingsDialog> dialog(make_dialog());
        if (icon.isEmpty()) {
            QVERIFY(dialog->windowIcon().isNull());
            return;
        }
        QVERIFY(!dialog->windowIcon().isNull());
        // Loaded by its full path, independent of how the dialog finds its icon. The sizes are
        // compared first, then the pixels, which tell two files with equal sizes apart.
        const QIcon expected(dir.filePath(icon));
        QCOMPARE(dialog->windowIcon().availableSizes(), expected.availableSizes());
        // An icon that lists no sizes is compared at 32 x 32.
        const QSize size = expected.availableSizes().value(0, QSize(32, 32));
        QCOMPARE(dialog->windowIcon().pixmap(size).toImage(), expected.pixmap(size).toImage());
    }
};

// The include after this line brings in the meta-object code; a Q_OBJECT class defined in a source
// file does not link without it.
TESSARINE_WIDGET_TEST_MAIN(TestDialogLayout)
#include "test_dialog_layout.moc"
