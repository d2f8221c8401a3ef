#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tessarine {

// Steps a custom UTC offset in whole hours between -23 and +23.
class CustomOffsetWidget : public QWidget {
    Q_OBJECT

  public:
    explicit CustomOffsetWidget(int value = 0, QWidget* parent = nullptr);

    int value() const { return val; }
    // "+9h", "-5h" or "±0h".
    QString get_text() const;
    void decrease();
    void increase();
    // Shows the current value and reports the step.
    void update_ui();

    QPushButton* const btn_minus;
    QLabel* const lbl;
    QPushButton* const btn_plus;

  signals:
    void valueChanged();

  private:
    // May lie outside the range when a stored record says so; steps then lead back into it.
    int val;
};

}  // namespace tessarine
