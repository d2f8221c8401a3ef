/*
 * Shows an hour offset between a minus and a plus button and steps it by one per click. A click
 * runs decrease or increase, which stops at its limit or else changes the value and calls
 * update_ui to refresh the label and emit valueChanged.
 */
#include "dialog/custom_offset_widget.h"

#include "settings/defaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tessarine {

namespace {

constexpr int MIN_OFFSET = clock_fields::OFFSET_HOURS.min;
constexpr int MAX_OFFSET = clock_fields::OFFSET_HOURS.max;

}  // namespace

CustomOffsetWidget::CustomOffsetWidget(int value, QWidget* parent)
    : QWidget(parent),
      btn_minus(new QPushButton(QString::fromUtf8("－"), this)),
      lbl(new QLabel(this)),
      btn_plus(new QPushButton(QString::fromUtf8("＋"), this)),
      val(value) {
    btn_minus->setObjectName(QStringLiteral("btn_minus"));
    lbl->setObjectName(QStringLiteral("lbl"));
    btn_plus->setObjectName(QStringLiteral("btn_plus"));

    btn_minus->setFixedSize(24, 24);
    btn_plus->setFixedSize(24, 24);
    lbl->setAlignment(Qt::AlignCenter);
    lbl->setFixedWidth(40);
    lbl->setStyleSheet(QStringLiteral(
        "background-color: #f9fafb; border: 1px solid #d1d5db; border-radius: 4px;"));
    lbl->setText(get_text());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(btn_minus);
    layout->addWidget(lbl);
    layout->addWidget(btn_plus);
    setFixedWidth(100);

    connect(btn_minus, &QPushButton::clicked, this, &CustomOffsetWidget::decrease);
    connect(btn_plus, &QPushButton::clicked, this, &CustomOffsetWidget::increase);
}

QString CustomOffsetWidget::get_text() const {
    // Only the plus sign is added by hand; a negative number brings its own minus, so -5 gives
    // "-5h".
    if (val > 0) return QStringLiteral("+%1h").arg(val);
    if (val < 0) return QStringLiteral("%1h").arg(val);
    return QString::fromUtf8("±0h");
}

void CustomOffsetWidget::decrease() {
    // The comparison also covers a start value below the range: from -30 this does nothing, while
    // increase leads to -29.
    if (val <= MIN_OFFSET) return;
    --val;
    update_ui();
}

void CustomOffsetWidget::increase() {
    if (val >= MAX_OFFSET) return;
    ++val;
    update_ui();
}

void CustomOffsetWidget::update_ui() {
    lbl->setText(get_text());
    emit valueChanged();
}

}  // namespace tessarine
