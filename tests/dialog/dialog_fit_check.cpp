// The settings dialog on a real X server whose available area is less a task bar, at the
// scaling of QT_SCALE_FACTOR: it keeps its size (750 high, 530 wide or as wide as the zone
// names need) where the area holds it and otherwise fits it, Save and its error line stay
// inside, the tab's scroll area takes the free height, and the zone names show whole.
// test_dialog_fit.sh runs it for each screen and scaling.
#include "dialog/monitor_config_widget.h"
#include "dialog/settings_dialog.h"
#include "settings/settings_file.h"
#include "support/fake_preview_target.h"
#include "support/test_json.h"
#include "support/zone_boxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

using namespace tessarine;
using tessarine::test::FakePreviewTarget;
using tessarine::test::json_of;

namespace {

QRect global_rect(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString text_of(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class DialogFitCheck : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Save cannot replace a folder, so it fails and shows its error line.
        QVERIFY(QDir().mkpath(SETTINGS_FILE()));
    }

    void fits_the_available_area_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("general tab with announcements") << 0;
        QTest::newRow("appearance tab") << 1;
    }
    void fits_the_available_area() {
        QFETCH(int, tab);
        FakePreviewTarget target;
        // Three announcements: the general tab at its tallest.
        AppSettings settings(
            json_of("{'announcements': [{'message': 'お知らせ 1', 'badge_type': 'IMPORTANT'},"
                    " {'message': 'お知らせ 2', 'is_new': true}, {'message': 'お知らせ 3'}]}"));
        SettingsDialog dialog(&target, settings, tab);
        const QSize asked = dialog.size();
        QCOMPARE(asked.height(), 750);
        QVERIFY(asked.width() >= 530);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
        QScreen* const screen = dialog.screen();
        const QRect available = screen->availableGeometry();
        QVERIFY2(available.height() < screen->geometry().height(),
                 "the X server reserves no task bar (_NET_WORKAREA)");
        const QMargins frame = dialog.windowHandle()->frameMargins();
        const QSize room = available.size().shrunkBy(frame);

        QTest::mouseClick(dialog.save_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog.findChild<QLabel*>(QStringLiteral("save_error_lbl"))->isVisible(), 30000);
        QVERIFY(dialog.isVisible());
        // The error line takes its room from the tabs, not from the screen.
        QCoreApplication::processEvents();

        const QRect outer = dialog.frameGeometry();
        const QRect save = global_rect(dialog.save_btn);
        const QRect error =
            global_rect(dialog.findChild<QLabel*>(QStringLiteral("save_error_lbl")));
        std::printf("scale %s screen %s available %s: dialog %s, save %s, error line %s\n",
                    qgetenv("QT_SCALE_FACTOR").constData(), qPrintable(text_of(screen->geometry())),
                    qPrintable(text_of(available)), qPrintable(text_of(dialog.geometry())),
                    qPrintable(text_of(save)), qPrintable(text_of(error)));
        QCOMPARE(dialog.size(), asked.boundedTo(room));
        QVERIFY2(available.contains(outer), qPrintable(text_of(outer)));
        QVERIFY2(available.contains(save), qPrintable(text_of(save)));
        QVERIFY2(available.contains(error), qPrintable(text_of(error)));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("save_error_lbl"))->text(),
                 QString::fromUtf8("設定を保存できませんでした"));

        // No blank band: the footer follows the tabs at the layout's spacing, one or two lines
        // high, and the tab's scroll area reaches down to the bottom of its page.
        auto* const layout = qobject_cast<QVBoxLayout*>(dialog.layout());
        QVERIFY(layout);
        auto* const footer = dialog.findChild<QLabel*>(QStringLiteral("footer_lbl"));
        QVERIFY(footer);
        const int gap = footer->geometry().top() - dialog.tabs->geometry().bottom() - 1;
        QVERIFY2(gap <= layout->spacing(), qPrintable(QString::number(gap)));
        QVERIFY2(footer->height() <= 2 * footer->fontMetrics().height() + 8,
                 qPrintable(QString::number(footer->height())));
        QWidget* const page = dialog.tabs->currentWidget();
        auto* const scroll =
            tab == 0
                ? qobject_cast<QScrollArea*>(page)
                : qobject_cast<QScrollArea*>(dialog.disp_stacked->parentWidget()->parentWidget());
        QVERIFY(scroll);
        const int below = page->height() - scroll->mapTo(page, QPoint(0, scroll->height())).y();
        const int margin = page->layout() ? page->layout()->contentsMargins().bottom() : 0;
        QVERIFY2(below <= margin, qPrintable(QString::number(below)));
        std::printf("  tab %d: scroll area %d px of the dialog's %d, footer %d px\n", tab,
                    scroll->height(), dialog.height(), footer->height());
    }

    // At this scaling the closed zone box shows every zone's name whole at the dialog's own
    // width, where the screen holds that width; a name it cuts is in its tool tip.
    void zone_names_show_whole() {
        FakePreviewTarget target;
        SettingsDialog dialog(&target, AppSettings(), 1);
        const int asked = dialog.width();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
        QComboBox* const box = dialog.monitor_widgets.at(0).second->clock_widgets.at(0).tz_combo;
        const test::ZoneBoxReport report = test::read_zone_box(box);
        std::printf("  dialog %d of %d asked, zone box %d, longest name needs %d\n", dialog.width(),
                    asked, box->width(), report.widest_need);
        QCOMPARE(report.wrong_tips, QStringList());
        if (dialog.width() == asked) QCOMPARE(report.cut, QStringList());
    }
};

int main(int argc, char* argv[]) {
    QTemporaryDir appdata;
    qputenv("APPDATA", appdata.path().toUtf8());
    QApplication app(argc, argv);
    DialogFitCheck check;
    return QTest::qExec(&check, argc, argv);
}

#include "dialog_fit_check.moc"
