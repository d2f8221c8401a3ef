#pragma once

#include "settings/settings.h"

#include <QWidget>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;

namespace tessarine {

class CustomOffsetWidget;
class ZoneCatalogue;

// Rows an editor shows at most. A stored list longer than this, far beyond what anyone keeps,
// shows its first entries and keeps the rest as stored, so that a huge file still opens the
// dialog at once.
inline constexpr std::size_t MAX_CLOCK_ROWS = 500;

// The widgets of one clock row.
struct ClockRow {
    QWidget* const container;
    QLineEdit* const label_edit;
    QComboBox* const tz_combo;
    CustomOffsetWidget* const offset_spin;
    QCheckBox* const date_check;
    QPushButton* const delete_btn;
};

// Edits the clocks and the look of one display. `settings` follows every edit at once.
class MonitorConfigWidget : public QWidget {
    Q_OBJECT

  public:
    explicit MonitorConfigWidget(const MonitorSettings& init_settings, QWidget* parent = nullptr);

    // Replaces the rows by rows built from `settings`; emits nothing.
    void rebuild_clock_items_ui();
    // Sets every style control from `settings`; emits nothing. The rows stay.
    void update_ui_from_settings();
    void add_clock_item();
    void remove_clock_item(int index);
    void choose_text_color();
    void choose_bg_color();
    // A new record built from the controls, in the order the file keeps it.
    MonitorSettings get_current_settings() const;

    MonitorSettings settings;
    std::vector<ClockRow> clock_widgets;
    QVBoxLayout* const clock_layout;
    QPushButton* const add_clock_btn;

    QCheckBox* const sec_check;
    QCheckBox* const h24_check;
    QCheckBox* const break_check;
    QCheckBox* const swap_check;
    QLineEdit* const sep_edit;
    QComboBox* const date_fmt;
    QComboBox* const day_fmt;
    QComboBox* const pos_combo;
    QSpinBox* const margin_x;
    QSpinBox* const margin_y;
    QComboBox* const align_combo;
    QSpinBox* const font_size_spin;
    QPushButton* const text_color_btn;
    QPushButton* const bg_color_btn;
    QSlider* const opacity_slider;
    QLabel* const opacity_lbl;
    QSpinBox* const padding_spin;
    QSpinBox* const radius_spin;

  signals:
    void changed();

  private:
    // The refresh table by kind of control: which field each control shows and edits.
    std::array<std::pair<QCheckBox*, BoolField>, 4> check_table() const;
    std::array<std::pair<QComboBox*, TextField>, 3> text_combo_table() const;
    std::array<std::pair<QSpinBox*, IntField>, 5> spin_table() const;

    void build_form(QVBoxLayout* main_layout);
    ClockRow build_clock_row(int index, const ClockEntry& entry);
    // Builds the row of the list's entry `index` and puts it below the others.
    void append_clock_row(std::size_t index);
    // Takes a row out of the layout, cut off from the record, and deletes it later.
    void retire_row(const ClockRow& row);
    // The row's position now, -1 once it is gone.
    int row_index(const QWidget* container) const;
    void connect_style_controls();
    // Writes one member of the entry behind row `index`, if the record still has it.
    void write_clock_member(int index, const char* key, Json value);
    void choose_color(const TextField& field);

    // The zone catalogue, shared by every row's combo box, with its widest label's width.
    ZoneCatalogue* const zone_model;
};

}  // namespace tessarine
