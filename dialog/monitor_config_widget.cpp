#include "dialog/monitor_config_widget.h"

#include "dialog/color_picker.h"
#include "dialog/control_behaviour.h"
#include "dialog/custom_offset_widget.h"
#include "display/clock_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tessarine {

namespace {

// Adding stops here; a longer stored list is still shown whole, up to MAX_CLOCK_ROWS.
constexpr std::size_t MAX_ADDED_CLOCKS = 5;
constexpr std::size_t MAX_ROWS = MAX_CLOCK_ROWS;
// The zone id that brings up the offset stepper; it is compared with a combo's item data, not with
// its label.
const QString CUSTOM_ZONE = QStringLiteral("custom");

// These texts are both shown and stored, so rewording one also changes what goes into the record
// and which stored values are found again.
const char* const DATE_FORMATS[] = {"YYYY/MM/DD", "YYYY年MM月DD日", "MM/DD/YYYY", "DD/MM/YYYY"};
// The first text is shown and the second is stored; since the combo is read by its data, a label
// can be reworded without touching stored records.
const std::pair<const char*, const char*> DAY_FORMATS[] = {
    {"short (日本語) 例: (水)", "ja_short"},
    {"long (日本語) 例: (水曜日)", "ja_long"},
    {"short (English) 例: (Wed)", "en_short"},
    {"long (English) 例: (Wednesday)", "en_long"},
    {"非表示", "none"},
};
const char* const POSITIONS[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
const char* const ALIGNMENTS[] = {"left", "center", "right"};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The range has to be set explicitly, because a new QSpinBox stops at 0 and 99 and would clamp any
// value outside them.
QSpinBox* spin_box(const IntField& field, const char* name) {
    auto* spin = named(new QSpinBox, name);
    spin->setRange(field.min, field.max);
    return spin;
}

template <std::size_t N>
QComboBox* text_combo(const char* name, const char* const (&items)[N]) {
    auto* combo = named(new QComboBox, name);
    for (const char* item : items) combo->addItem(utf8(item));
    return combo;
}

QString color_button_style(const QString& color) {
    // White lettering would vanish on a white button, so that one colour gets black.
    const bool white = color == QLatin1String("#ffffff");
    // The rule reads the first seven characters; a style sheet would read "#a1b2c3ff" as
    // alpha a1, so it gets only those.
    return QStringLiteral("background-color: %1; color: %2; border: 1px solid #ccc; padding: 4px;")
        .arg(color.left(7), white ? QStringLiteral("black") : QStringLiteral("white"));
}

// A field that holds whatever the file can: a line edit cuts at 32 767 characters otherwise.
QLineEdit* whole_text_edit(QLineEdit* edit) {
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

// The rows edit the list in place, so it must be a list with at least one entry and the
// entries on show must be objects. Entries beyond the rows stay exactly as stored.
void ensure_clock_list(MonitorSettings& s) {
    // operator[] adds a null member when the key is absent, and the next line then replaces it
    // with a list holding the default clock.
    Json& list = s.data[monitor_fields::CLOCKS];
    if (!list.is_array() || list.empty()) list = Json::array({DEFAULT_CLOCK_ENTRY.data});
    for (std::size_t i = 0; i < list.size() && i < MAX_ROWS; ++i)
        if (!list[i].is_object()) list[i] = Json::object();
}

// What a row's name edit shows for the entry at `index`: its name, or for an entry without
// one the row's number, which moves with the row.
QString row_name(std::size_t index, const ClockEntry& entry) {
    const Json* label = entry.get(clock_fields::LABEL.key);
    return label && label->is_string() ? entry.label() : utf8("時計") + QString::number(index + 1);
}

// The default clock under another name.
Json new_clock_entry(const QString& label) {
    Json entry = DEFAULT_CLOCK_ENTRY.data;
    entry[clock_fields::LABEL.key] = to_utf8(label);
    return entry;
}

}  // namespace

// The zone catalogue as a model for the rows' combo boxes. The widest label is measured once
// per font for all the rows, which share one.
class ZoneCatalogue : public QStandardItemModel {
  public:
    explicit ZoneCatalogue(QObject* parent) : QStandardItemModel(parent) {
        for (const TimezoneInfo& tz : TIMEZONES) {
            auto* item = new QStandardItem(utf8(tz.label));
            item->setData(utf8(tz.id), Qt::UserRole);
            appendRow(item);
        }
    }

    int widest_label(const QFont& font) {
        const QString key = font.key();
        if (key != measured_font) {
            const QFontMetrics metrics(font);
            widest = 0;
            for (int row = 0; row < rowCount(); ++row)
                widest = std::max(widest, metrics.horizontalAdvance(item(row)->text()));
            measured_font = key;
        }
        return widest;
    }

  private:
    QString measured_font;
    int widest = 0;
};

namespace {

// A row's zone box: it asks for the width that shows every zone whole and takes the row's
// free width; a narrower row shrinks it down to 160 px, and while it is too narrow for the
// entry it shows, its tool tip holds the whole entry.
class ZoneComboBox : public ElidingComboBox {
  public:
    ZoneComboBox(ZoneCatalogue* catalogue, QWidget* parent)
        : ElidingComboBox(parent), catalogue(catalogue) {
        // Only the catalogue's own measure: no need to measure every label for every row.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setModel(catalogue);
        connect(this, &QComboBox::currentIndexChanged, this, [this] {
            update_tool_tip();
            updateGeometry();  // the stepper beside it may show or hide
        });
    }

    // While `stepper` shows beside the box (for the custom zone), the box needs only the room
    // of the entry it shows, and the stepper's width comes out of the box's own.
    void share_row_with(const QWidget* stepper_beside, int spacing) {
        stepper = stepper_beside;
        stepper_spacing = spacing;
    }

    QSize sizeHint() const override {
        QSize hint = ElidingComboBox::sizeHint();
        int wanted = width_showing(catalogue->widest_label(font()));
        if (stepper && !stepper->isHidden())
            wanted = std::max(width_showing(fontMetrics().horizontalAdvance(currentText())),
                              wanted - stepper->sizeHint().width() - stepper_spacing);
        hint.setWidth(std::max(hint.width(), wanted));
        return hint;
    }
    QSize minimumSizeHint() const override {
        return QSize(MIN_ZONE_BOX_WIDTH, ElidingComboBox::minimumSizeHint().height());
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        ElidingComboBox::resizeEvent(event);
        update_tool_tip();
    }
    void changeEvent(QEvent* event) override {
        ElidingComboBox::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            update_tool_tip();
    }

  private:
    static constexpr int MIN_ZONE_BOX_WIDTH = 160;

    void update_tool_tip() {
        setToolTip(too_narrow_for_current_text() ? currentText() : QString());
    }

    ZoneCatalogue* const catalogue;
    const QWidget* stepper = nullptr;
    int stepper_spacing = 0;
};

}  // namespace

MonitorConfigWidget::MonitorConfigWidget(const MonitorSettings& init_settings, QWidget* parent)
    : QWidget(parent),
      settings(init_settings),
      clock_layout(new QVBoxLayout),
      add_clock_btn(named(new QPushButton(utf8("➕ 時計を追加する")), "add_clock_btn")),
      sec_check(named(new QCheckBox(utf8("秒を表示")), "sec_check")),
      h24_check(named(new QCheckBox(utf8("24時間表記")), "h24_check")),
      break_check(named(new QCheckBox(utf8("日付と時間を改行")), "break_check")),
      swap_check(named(new QCheckBox(utf8("日付と時間の位置を逆にする")), "swap_check")),
      sep_edit(whole_text_edit(named(new QLineEdit, "sep_edit"))),
      date_fmt(text_combo("date_fmt", DATE_FORMATS)),
      day_fmt(named(new QComboBox, "day_fmt")),
      pos_combo(text_combo("pos_combo", POSITIONS)),
      margin_x(spin_box(monitor_fields::MARGIN_X, "margin_x")),
      margin_y(spin_box(monitor_fields::MARGIN_Y, "margin_y")),
      align_combo(text_combo("align_combo", ALIGNMENTS)),
      font_size_spin(spin_box(monitor_fields::FONT_SIZE, "font_size_spin")),
      text_color_btn(named(new QPushButton(utf8("文字色を選択")), "text_color_btn")),
      bg_color_btn(named(new QPushButton(utf8("背景色を選択")), "bg_color_btn")),
      opacity_slider(named(new QSlider(Qt::Horizontal), "opacity_slider")),
      opacity_lbl(named(new QLabel, "opacity_lbl")),
      padding_spin(spin_box(monitor_fields::PADDING, "padding_spin")),
      radius_spin(spin_box(monitor_fields::BORDER_RADIUS, "radius_spin")),
      zone_model(new ZoneCatalogue(this)) {
    // A deep copy: edits never reach the caller's record or the defaults.
    ensure_clock_list(settings);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setAlignment(Qt::AlignTop);

    auto* group =
        named(new QGroupBox(utf8("🌐 表示する時計（最大5つまで追加可能）")), "clock_group");
    show_whole_title(group);
    clock_layout->setObjectName(QStringLiteral("clock_layout"));
    clock_layout->setAlignment(Qt::AlignTop);
    group->setLayout(clock_layout);
    add_clock_btn->setStyleSheet(QStringLiteral(
        "background-color: #10b981; color: white; font-weight: bold; padding: 6px;"));
    clock_layout->addWidget(add_clock_btn);
    main_layout->addWidget(group);
    connect(add_clock_btn, &QPushButton::clicked, this, &MonitorConfigWidget::add_clock_item);

    build_form(main_layout);
    connect(text_color_btn, &QPushButton::clicked, this, &MonitorConfigWidget::choose_text_color);
    connect(bg_color_btn, &QPushButton::clicked, this, &MonitorConfigWidget::choose_bg_color);

    rebuild_clock_items_ui();
    update_ui_from_settings();
    // Only now: filling the controls above must not count as an edit.
    connect_style_controls();
}

// Must run before update_ui_from_settings: the day formats have to be in the combo before a stored
// one can be selected, and the slider needs its range before it gets a value, which it would
// otherwise clamp to its default range.
void MonitorConfigWidget::build_form(QVBoxLayout* main_layout) {
    sep_edit->setPlaceholderText(utf8("空欄で区切り線なし"));
    for (const auto& [text, data] : DAY_FORMATS) day_fmt->addItem(utf8(text), utf8(data));
    margin_x->setFixedWidth(100);
    margin_y->setFixedWidth(100);
    const IntField& opacity = monitor_fields::BG_OPACITY;
    opacity_slider->setRange(opacity.min, opacity.max);

    auto* margins = new QHBoxLayout;
    margins->setAlignment(Qt::AlignLeft);
    margins->addWidget(new QLabel(QStringLiteral("X:")));
    margins->addWidget(margin_x);
    margins->addSpacing(15);
    margins->addWidget(new QLabel(QStringLiteral("Y:")));
    margins->addWidget(margin_y);

    // Its label follows the slider at all times, also while the editor's signals are blocked.
    QHBoxLayout* const opacity_row = percent_slider_row(opacity_slider, opacity_lbl);
    // The check boxes and the separator edit are left out because the wheel does not change them.
    for (QWidget* control : std::initializer_list<QWidget*>{
             date_fmt, day_fmt, pos_combo, align_combo, margin_x, margin_y, font_size_spin,
             padding_spin, radius_spin, opacity_slider})
        scroll_past_unless_focused(control);

    auto* form = new QFormLayout;
    form->addRow(utf8("時間表示:"), sec_check);
    // The empty label text keeps the box in the field column, below the one above it; without a
    // label argument it would span both columns.
    form->addRow(QString(), h24_check);
    form->addRow(QString(), break_check);
    form->addRow(QString(), swap_check);
    form->addRow(utf8("時計の区切り文字:"), sep_edit);
    form->addRow(utf8("日付形式:"), date_fmt);
    form->addRow(utf8("曜日の形式:"), day_fmt);
    form->addRow(utf8("配置:"), pos_combo);
    form->addRow(utf8("端からの座標:"), margins);
    form->addRow(utf8("テキストの揃え:"), align_combo);
    form->addRow(utf8("フォントサイズ:"), font_size_spin);
    form->addRow(utf8("色:"), text_color_btn);
    form->addRow(QString(), bg_color_btn);
    form->addRow(utf8("背景の不透明度:"), opacity_row);
    form->addRow(utf8("内側の余白 (px):"), padding_spin);
    form->addRow(utf8("角の丸み (px):"), radius_spin);
    main_layout->addLayout(form);
}

// Pairs each check box with its field, so that connecting and showing run over the same list.
// get_current_settings does not use this table, nor the two below, so a new control needs a line
// there as well.
std::array<std::pair<QCheckBox*, BoolField>, 4> MonitorConfigWidget::check_table() const {
    using namespace monitor_fields;
    return {{{sec_check, SHOW_SECONDS},
             {h24_check, USE_24HOUR},
             {break_check, LINE_BREAK},
             {swap_check, SWAP_DATE_TIME}}};
}

// Only combos whose shown text is itself the stored value belong here; day_fmt stores its item
// data and is handled apart.
std::array<std::pair<QComboBox*, TextField>, 3> MonitorConfigWidget::text_combo_table() const {
    using namespace monitor_fields;
    return {{{date_fmt, DATE_FORMAT}, {pos_combo, POSITION}, {align_combo, TEXT_ALIGNMENT}}};
}

// The opacity slider is handled apart from these, being a QSlider with a percentage label of its
// own.
std::array<std::pair<QSpinBox*, IntField>, 5> MonitorConfigWidget::spin_table() const {
    using namespace monitor_fields;
    return {{{margin_x, MARGIN_X},
             {margin_y, MARGIN_Y},
             {font_size_spin, FONT_SIZE},
             {padding_spin, PADDING},
             {radius_spin, BORDER_RADIUS}}};
}

// Meant to run once, after the first fill: a second call would connect each control again and emit
// changed twice for one edit.
void MonitorConfigWidget::connect_style_controls() {
    // Each edit goes into the working record at once, then counts as a change.
    for (const auto& [check, field] : check_table()) {
        // The lambda keeps its own copy of the key pointer, because the table it comes from is a
        // temporary that ends with the loop.
        const char* const key = field.key;
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) {
            settings.set(key, on);
            emit changed();
        });
    }
    // textChanged also fires when code sets the text, which is why update_ui_from_settings blocks
    // the signals of sep_edit while it shows the separator.
    connect(sep_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        settings.set(monitor_fields::SEPARATOR.key, to_utf8(text));
        emit changed();
    });
    for (const auto& [combo, field] : text_combo_table()) {
        const char* const key = field.key;
        connect(combo, &QComboBox::currentTextChanged, this, [this, key](const QString& text) {
            settings.set(key, to_utf8(text));
            emit changed();
        });
    }
    // The value to store comes from the item's data, not from its text: choosing the third entry
    // stores "en_short".
    connect(day_fmt, &QComboBox::currentIndexChanged, this, [this](int) {
        settings.set(monitor_fields::DAY_FORMAT.key, to_utf8(day_fmt->currentData().toString()));
        emit changed();
    });
    for (const auto& [spin, field] : spin_table()) {
        const char* const key = field.key;
        connect(spin, &QSpinBox::valueChanged, this, [this, key](int value) {
            settings.set(key, value);
            emit changed();
        });
    }
    connect(opacity_slider, &QSlider::valueChanged, this, [this](int value) {
        settings.set(monitor_fields::BG_OPACITY.key, value);
        emit changed();
    });
}

// Takes a row off the screen and cuts its connections to this widget, but leaves clock_widgets
// alone; the caller has to drop the row from there.
void MonitorConfigWidget::retire_row(const ClockRow& row) {
    for (QObject* control : std::initializer_list<QObject*>{
             row.label_edit, row.tz_combo, row.offset_spin, row.date_check, row.delete_btn})
        control->disconnect(this);  // a replaced row no longer writes into the record
    clock_layout->removeWidget(row.container);
    // Until the event loop deletes it, the container is still a child of the group and would stay
    // visible at its old place.
    row.container->hide();
    // Deleted later: the delete button whose press got us here belongs to the row.
    row.container->deleteLater();
}

// Finds a row by its container's address. A container no longer in clock_widgets gives -1, which
// write_clock_member and remove_clock_item both ignore.
int MonitorConfigWidget::row_index(const QWidget* container) const {
    for (std::size_t i = 0; i < clock_widgets.size(); ++i)
        if (clock_widgets[i].container == container) return static_cast<int>(i);
    return -1;
}

// The index must exist in the list and equal the current number of rows: the row goes to the back
// of clock_widgets, and its position there is later taken as its position in the list.
void MonitorConfigWidget::append_clock_row(std::size_t index) {
    const Json& list = settings.data[monitor_fields::CLOCKS];
    const ClockRow row = build_clock_row(static_cast<int>(index), ClockEntry(list[index]));
    // The add button is the layout's last item, so this puts the row just above it: with two rows
    // and the button, count() is 3 and the new row goes in at 2.
    clock_layout->insertWidget(clock_layout->count() - 1, row.container);
    clock_widgets.push_back(row);
}

// Discards the rows and builds them again from the record. Edits survive this because the row
// controls write into the record as they change. It does not emit changed; that is left to the
// caller.
void MonitorConfigWidget::rebuild_clock_items_ui() {
    for (const ClockRow& row : clock_widgets) retire_row(row);
    clock_widgets.clear();

    ensure_clock_list(settings);
    const Json& list = settings.data[monitor_fields::CLOCKS];
    // A stored list longer than the editor adds is shown whole; only past MAX_CLOCK_ROWS,
    // far beyond what anyone keeps, are the rest kept unseen (and written back as stored).
    for (std::size_t i = 0; i < list.size() && i < MAX_ROWS; ++i) append_clock_row(i);
    // With four clocks in the list the button shows; with five, or a stored list of nine, it is
    // hidden.
    add_clock_btn->setVisible(list.size() < MAX_ADDED_CLOCKS);
}

ClockRow MonitorConfigWidget::build_clock_row(int index, const ClockEntry& entry) {
    auto* container = named(new QWidget, "container");
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);

    auto* label_edit = whole_text_edit(named(new QLineEdit(container), "label_edit"));
    label_edit->setPlaceholderText(utf8("名前"));
    label_edit->setFixedWidth(65);
    label_edit->setText(row_name(static_cast<std::size_t>(index), entry));

    auto* tz_combo = named(new ZoneComboBox(zone_model, container), "tz_combo");
    scroll_past_unless_focused(tz_combo);
    const int zone = tz_combo->findData(entry.timezone());
    if (zone >= 0) tz_combo->setCurrentIndex(zone);

    auto* offset_spin =
        named(new CustomOffsetWidget(entry.offset_hours(), container), "offset_spin");
    offset_spin->setVisible(tz_combo->currentData().toString() == CUSTOM_ZONE);
    tz_combo->share_row_with(offset_spin, layout->spacing());

    auto* date_check = named(new QCheckBox(utf8("日付"), container), "date_check");
    date_check->setChecked(entry.show_date());

    auto* delete_btn = named(new QPushButton(utf8("✕"), container), "delete_btn");
    delete_btn->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    delete_btn->setFixedWidth(28);
    delete_btn->setEnabled(settings.data[monitor_fields::CLOCKS].size() > 1);

    layout->addWidget(label_edit);
    layout->addWidget(tz_combo);
    layout->addWidget(offset_spin);
    layout->addWidget(date_check);
    layout->addWidget(delete_btn);

    // Connected only now, so building the row emits nothing.
    // A row finds its position when it is used: removing a row moves the later ones up.
    connect(label_edit, &QLineEdit::textChanged, this, [this, container](const QString& text) {
        write_clock_member(row_index(container), clock_fields::LABEL.key, to_utf8(text));
        emit changed();
    });
    connect(tz_combo, &QComboBox::currentIndexChanged, this,
            [this, container, tz_combo, offset_spin] {
                const QString id = tz_combo->currentData().toString();
                offset_spin->setVisible(id == CUSTOM_ZONE);  // hiding keeps the value
                write_clock_member(row_index(container), clock_fields::TIMEZONE.key, to_utf8(id));
                emit changed();
            });
    connect(offset_spin, &CustomOffsetWidget::valueChanged, this, [this, container, offset_spin] {
        write_clock_member(row_index(container), clock_fields::OFFSET_HOURS.key,
                           offset_spin->value());
        emit changed();
    });
    connect(date_check, &QCheckBox::toggled, this, [this, container](bool on) {
        write_clock_member(row_index(container), clock_fields::SHOW_DATE.key, on);
        emit changed();
    });
    connect(delete_btn, &QPushButton::clicked, this,
            [this, container] { remove_clock_item(row_index(container)); });

    return ClockRow{container, label_edit, tz_combo, offset_spin, date_check, delete_btn};
}

// Changes one member of a stored clock entry and leaves its other members as they are. It does
// nothing when the list is missing or not an array, or when the index lies outside it.
void MonitorConfigWidget::write_clock_member(int index, const char* key, Json value) {
    // The caller may have replaced the record without rebuilding the rows yet.
    auto list = settings.data.find(monitor_fields::CLOCKS);
    // The sign is tested before the cast, which would turn -1 into a huge unsigned number. Looking
    // the list up with find, unlike operator[], adds nothing to the record when the key is absent.
    if (list == settings.data.end() || !list->is_array() || index < 0 ||
        static_cast<std::size_t>(index) >= list->size())
        return;
    Json& entry = (*list)[static_cast<std::size_t>(index)];
    // Indexing a string, number or array by key would throw, so such an entry is first replaced by
    // an empty object.
    if (!entry.is_object()) entry = Json::object();
    entry[key] = std::move(value);
}

// Shows the record's style fields in the form. The clock rows are not touched: after the clock
// list has been replaced, rebuild_clock_items_ui has to run as well.
void MonitorConfigWidget::update_ui_from_settings() {
    // Blocks only the editor's own `changed`; the controls still write into the record.
    const QSignalBlocker blocker(this);
    for (const auto& [check, field] : check_table()) check->setChecked(settings.read(field));
    {
        // Showing the separator is no edit: an absent one stays absent in the record.
        const QSignalBlocker shown(sep_edit);
        sep_edit->setText(settings.read(monitor_fields::SEPARATOR));
    }
    for (const auto& [combo, field] : text_combo_table()) {
        // A stored text that is not among the items gives -1, and the combo then keeps its current
        // choice.
        const int item = combo->findText(settings.read(field));
        if (item >= 0) combo->setCurrentIndex(item);
    }
    // Looked up by item data: "en_long" selects the fourth entry, and an unknown value leaves the
    // choice as it was.
    const int day = day_fmt->findData(settings.read(monitor_fields::DAY_FORMAT));
    if (day >= 0) day_fmt->setCurrentIndex(day);
    for (const auto& [spin, field] : spin_table()) spin->setValue(settings.read(field));
    // The buttons hold no value of their own: the colours live in the record alone, and the style
    // sheet merely displays them.
    text_color_btn->setStyleSheet(
        color_button_style(display_color_text(settings, monitor_fields::TEXT_COLOR)));
    bg_color_btn->setStyleSheet(
        color_button_style(display_color_text(settings, monitor_fields::BG_COLOR)));
    opacity_slider->setValue(settings.read(monitor_fields::BG_OPACITY));
    opacity_lbl->setText(percent_text(opacity_slider->value()));  // also when the value stayed
}

void MonitorConfigWidget::add_clock_item() {
    ensure_clock_list(settings);
    Json& list = settings.data[monitor_fields::CLOCKS];
    // At the limit nothing is added and changed is not emitted.
    if (list.size() >= MAX_ADDED_CLOCKS) return;
    // The number counts the new entry in: with two clocks in the list, the next one is called
    // "都市3".
    list.push_back(new_clock_entry(utf8("都市") + QString::number(list.size() + 1)));
    // The list has at most five entries here, so a full rebuild is cheap. It also enables the
    // delete button of a clock that was alone until now, and hides the add button at five.
    rebuild_clock_items_ui();
    emit changed();
}

void MonitorConfigWidget::remove_clock_item(int index) {
    ensure_clock_list(settings);
    Json& list = settings.data[monitor_fields::CLOCKS];
    if (list.size() <= 1 || index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    const auto at = static_cast<std::size_t>(index);
    const bool rows_follow_list = clock_widgets.size() == std::min(list.size(), MAX_ROWS);
    list.erase(at);
    if (!rows_follow_list || at >= clock_widgets.size()) {
        rebuild_clock_items_ui();
    } else {
        // As a rebuild would leave them, without building hundreds of rows again: the
        // row goes, the later ones move up, and an entry past the last row comes into view.
        retire_row(clock_widgets[at]);
        std::vector<ClockRow> kept;  // rows hold const pointers: copied, not shifted
        kept.reserve(clock_widgets.size() - 1);
        for (std::size_t i = 0; i < clock_widgets.size(); ++i)
            if (i != at) kept.push_back(clock_widgets[i]);
        clock_widgets.swap(kept);
        ensure_clock_list(settings);
        if (clock_widgets.size() < std::min(list.size(), MAX_ROWS))
            append_clock_row(clock_widgets.size());
        for (std::size_t i = 0; i < clock_widgets.size(); ++i) {
            const ClockRow& row = clock_widgets[i];
            row.delete_btn->setEnabled(list.size() > 1);
            if (i < at) continue;
            // A row that moved up shows its new number, as a rebuild would; showing it is
            // no edit, so the entry stays without a name of its own.
            const QString name = row_name(i, ClockEntry(list[i]));
            if (row.label_edit->text() == name) continue;
            const QSignalBlocker shown(row.label_edit);
            row.label_edit->setText(name);
        }
        add_clock_btn->setVisible(list.size() < MAX_ADDED_CLOCKS);
    }
    emit changed();
}

void MonitorConfigWidget::choose_text_color() {
    choose_color(monitor_fields::TEXT_COLOR);
}

void MonitorConfigWidget::choose_bg_color() {
    choose_color(monitor_fields::BG_COLOR);
}

// Asks for a colour, starting from the one now in use, and stores it under the field's key.
// Cancelling returns before anything is written or emitted.
void MonitorConfigWidget::choose_color(const TextField& field) {
    const QColor chosen = pick_color(display_color(settings, field), this);
    if (!chosen.isValid()) return;                                  // cancelled
    settings.set(field.key, to_utf8(chosen.name(QColor::HexRgb)));  // "#rrggbb", lower case
    // Restyles the button from the record. The call blocks this widget's signals while it runs, so
    // the edit is announced just once, by the emit below.
    update_ui_from_settings();
    emit changed();
}

// Builds a new record from what the controls show, so the result holds exactly the keys written
// here; the working copy stays unchanged.
MonitorSettings MonitorConfigWidget::get_current_settings() const {
    using namespace monitor_fields;
    const Json* stored_clocks = settings.get(CLOCKS);
    Json clocks = Json::array();
    for (const ClockRow& row : clock_widgets) {
        Json entry = Json::object();
        // Spaces around the name are dropped only in the result; the working record keeps the
        // label as it was typed.
        entry[clock_fields::LABEL.key] = to_utf8(row.label_edit->text().trimmed());
        entry[clock_fields::TIMEZONE.key] = to_utf8(row.tz_combo->currentData().toString());
        // Written for each zone, not just the custom one, so the offset is still there when the
        // user goes back to the custom zone.
        entry[clock_fields::OFFSET_HOURS.key] = row.offset_spin->value();
        entry[clock_fields::SHOW_DATE.key] = row.date_check->isChecked();
        clocks.push_back(std::move(entry));
    }
    // Entries beyond the rows were never shown, so never edited: kept as stored.
    if (stored_clocks && stored_clocks->is_array())
        for (std::size_t i = clock_widgets.size(); i < stored_clocks->size(); ++i)
            clocks.push_back((*stored_clocks)[i]);

    Json j = Json::object();
    j[CLOCKS] = std::move(clocks);
    j[SHOW_SECONDS.key] = sec_check->isChecked();
    j[USE_24HOUR.key] = h24_check->isChecked();
    j[LINE_BREAK.key] = break_check->isChecked();
    j[SWAP_DATE_TIME.key] = swap_check->isChecked();
    // Not trimmed, unlike the labels: spaces can be part of the separator, so " | " keeps both of
    // its own.
    j[SEPARATOR.key] = to_utf8(sep_edit->text());
    j[DATE_FORMAT.key] = to_utf8(date_fmt->currentText());
    j[DAY_FORMAT.key] = to_utf8(day_fmt->currentData().toString());
    j[POSITION.key] = to_utf8(pos_combo->currentText());
    j[TEXT_ALIGNMENT.key] = to_utf8(align_combo->currentText());
    j[MARGIN_X.key] = margin_x->value();
    j[MARGIN_Y.key] = margin_y->value();
    j[FONT_SIZE.key] = font_size_spin->value();
    // No control holds the colours, so they come from the working copy, where choose_color put
    // them, in the same text form that styles the buttons.
    j[TEXT_COLOR.key] = to_utf8(display_color_text(settings, TEXT_COLOR));
    j[BG_COLOR.key] = to_utf8(display_color_text(settings, BG_COLOR));
    j[BG_OPACITY.key] = opacity_slider->value();
    j[PADDING.key] = padding_spin->value();
    j[BORDER_RADIUS.key] = radius_spin->value();
    return MonitorSettings(std::move(j));
}

}  // namespace tessarine
