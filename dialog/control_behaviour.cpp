#include "dialog/control_behaviour.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QString>
#include <QWidget>

namespace tessarine {

namespace {

class WheelPassFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
            return false;
        // Ignored, so the event goes on to the parents: the scroll area scrolls.
        event->ignore();
        return true;
    }
};

}  // namespace

QString percent_text(int value) {
    return QString::number(value) + QLatin1Char('%');
}

QHBoxLayout* percent_slider_row(QSlider* slider, QLabel* label) {
    label->setText(percent_text(100));
    label->setFixedWidth(label->sizeHint().width());
    label->setText(percent_text(slider->value()));
    QObject::connect(slider, &QSlider::valueChanged, label,
                     [label](int v) { label->setText(percent_text(v)); });
    auto* row = new QHBoxLayout;
    row->addWidget(slider);
    row->addWidget(label);
    return row;
}

void scroll_past_unless_focused(QWidget* control) {
    // Not WheelFocus: a wheel turn must not give the control focus on its way past.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelPassFilter(control));
}

}  // namespace tessarine
