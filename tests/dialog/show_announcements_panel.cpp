// Shows the announcements panel with three sample announcements in a window the size
// of the settings dialog's general tab, for screenshots (scripts/screenshot_announcements.sh).
#include "dialog/announcements.h"
#include "support/test_json.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

using namespace tessarine;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("announcements panel"));
    window.resize(530, 420);
    auto* const layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("表示する画面: (設定フォーム)")));
    auto* const container = new QWidget;
    auto* const announcement_layout = new QVBoxLayout(container);
    announcement_layout->setContentsMargins(0, 5, 0, 0);
    layout->addWidget(container);
    layout->addStretch();

    // Oldest first, as the service sends them: the important one shows at the top.
    const Json list = test::json_of(
        "[{'message': 'いつもご利用ありがとうございます。'},"
        " {'message': '新しいタイムゾーンを追加しました。', 'badge_type': 'NEW'},"
        " {'message': 'バージョン 1.0.1 を公開しました。<br>必ず更新してください。',"
        "  'badge_type': 'IMPORTANT', 'url': 'https://example.com/news'}]");
    build_announcements_panel(announcement_layout, &list);
    window.show();
    return app.exec();
}
