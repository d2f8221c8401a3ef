// Shows the appearance editor on a real X server and captures the screen, so that the
// Japanese texts and emoji can be checked by eye. Usage: editor_screenshot OUTPUT.png
#include "dialog/monitor_config_widget.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

using namespace tessarine;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) return 2;

    Json clocks = Json::array({DEFAULT_CLOCK_ENTRY.data});
    clocks.push_back({{"label", "サンパウロ"},
                      {"timezone", "custom"},
                      {"offset_hours", -3},
                      {"show_date", false}});
    MonitorSettings record = DEFAULT_MONITOR_SETTINGS;
    record.set(monitor_fields::CLOCKS, clocks);
    record.set(monitor_fields::DATE_FORMAT.key, "YYYY年MM月DD日");

    MonitorConfigWidget editor(record);
    editor.setWindowTitle(QStringLiteral("MonitorConfigWidget"));
    editor.move(0, 0);
    editor.resize(editor.sizeHint().expandedTo(QSize(480, 0)));
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor, 10000)) return 1;
    // Rows added to a shown layout appear through posted events; paint before the capture.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    editor.repaint();

    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), args.at(1)});
    if (!import.waitForFinished(60000) || import.exitCode() != 0) return 1;
    return 0;
}
