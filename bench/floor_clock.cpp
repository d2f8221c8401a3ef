// The floor: the least a Qt Widgets overlay clock can cost. One frameless, click-through,
// translucent label with a rounded background in the bottom-right corner, in the clock's
// font and default look, whose text changes once a second. Nothing else: no settings, no
// tray icon, no style sheet, no hover poll.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace {

class FloorLabel : public QLabel {
  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 127));
            painter.drawRoundedRect(rect(), 10, 10);
        }
        QLabel::paintEvent(event);
    }
    void timerEvent(QTimerEvent*) override { show_time(); }

  public:
    void show_time() {
        static const char* const days[] = {"月", "火", "水", "木", "金", "土", "日"};
        const QDateTime now = QDateTime::currentDateTime();
        setText(QString::fromUtf8("日本\n%1 (%2)\n%3")
                    .arg(now.toString(QStringLiteral("yyyy/MM/dd")),
                         QString::fromUtf8(days[now.date().dayOfWeek() - 1]),
                         now.toString(QStringLiteral("HH:mm:ss"))));
        const QSize size = sizeHint();
        if (size != this->size()) {
            resize(size);
            const QRect a = screen()->availableGeometry();
            move(a.right() + 1 - 20 - width(), a.bottom() + 1 - 20 - height());
        }
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    FloorLabel label;
    label.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    label.setAttribute(Qt::WA_TranslucentBackground);
    label.setAttribute(Qt::WA_ShowWithoutActivating);
    QFont font(QStringLiteral("Arial"), 24);
    font.setBold(true);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label.setPalette(palette);
    label.setAlignment(Qt::AlignCenter);
    label.setMargin(15);
    label.show_time();
    label.show();
    label.startTimer(1000, Qt::PreciseTimer);
    return app.exec();
}
