#include "dialog/settings_dialog.h"

#include "build_config.h"
#include "dialog/announcements.h"
#include "dialog/control_behaviour.h"
#include "dialog/monitor_config_widget.h"
#include "dialog/preview_target.h"
#include "dialog/resources.h"
#include "dialog/window_fit.h"
#include "display/screen_targets.h"
#include "services/autostart.h"
#include "settings/settings_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tessarine {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QSlider* percent_slider(int value) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(value);
    return slider;
}

// A display combo as wide as the dialog gives it: a long display name is elided in the box
// instead of widening the dialog past the screen; the popup and the tool tip show it whole.
void fit_display_combo(QComboBox* combo) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(20);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; i < combo->count(); ++i)
        combo->setItemData(i, combo->itemText(i), Qt::ToolTipRole);
}

// The editors' scroll area asks for the width of the editor on show and its scroll bar, which
// QScrollArea's own hint caps at a few dozen lines of text.
class EditorScrollArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        QSize hint = QScrollArea::sizeHint();
        if (const QWidget* const inner = widget())
            hint.setWidth(inner->sizeHint().width() + 2 * frameWidth() +
                          verticalScrollBar()->sizeHint().width());
        return hint;
    }
};

// The dialog's width at which the tab `page` gets the width it asks for: the tab widget's frame
// and the dialog's margins around it.
int width_for_page(const QWidget* dialog, const QTabWidget* tabs, const QWidget* page) {
    int widest_page = 0;
    for (int i = 0; i < tabs->count(); ++i)
        widest_page = std::max(widest_page, tabs->widget(i)->sizeHint().width());
    const int tab_frame = tabs->sizeHint().width() - widest_page;
    const QMargins margins = dialog->layout()->contentsMargins();
    return margins.left() + margins.right() + tab_frame + page->sizeHint().width();
}

// Return or Enter that a field or the tab bar passes on to the dialog presses no button.
// A focused button takes its own Return and Space before they get here.
class NoDefaultButton : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        event->accept();
        return true;
    }
};

// The screen a dialog opens on, as QDialog chooses it: its parent's, else with several
// screens the one under the mouse pointer, else its own.
QScreen* opening_screen(const QWidget* dialog) {
    if (const QWidget* parent = dialog->parentWidget()) return parent->window()->screen();
    if (QGuiApplication::screens().size() > 1)
        if (QScreen* const under_pointer = QGuiApplication::screenAt(QCursor::pos()))
            return under_pointer;
    return dialog->screen();
}

// Places a dialog as QDialog does (centred on its parent or its screen, unless it was moved)
// and then fits it into its screen's available area: a size in pixels for 96 DPI runs off a
// 1080p screen at 150 %, and a task bar would cover the buttons at the bottom.
void fit_to_available_area(QWidget* dialog) {
    QRect placed = dialog->geometry();
    const bool moved = dialog->testAttribute(Qt::WA_Moved);
    QScreen* screen = moved ? QGuiApplication::screenAt(placed.center()) : opening_screen(dialog);
    if (!screen) screen = dialog->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // Known once the native window exists (Windows knows its frame before it is shown).
    const QWindow* const handle = dialog->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    if (!moved) {
        const QWidget* const parent = dialog->parentWidget();
        QRect outer = placed.marginsAdded(frame);
        outer.moveCenter(parent ? parent->window()->frameGeometry().center() : available.center());
        placed = outer.marginsRemoved(frame);
    }
    const QRect fitted = fit_window_geometry(placed, frame, available, dialog->minimumSize());
    if (handle && handle->screen() != screen) dialog->setScreen(screen);
    // Moved from here on, so QDialog's own placement, which guesses the frame, stays out.
    dialog->setGeometry(fitted);
}

// At every showing, before QDialog places the window and before it appears.
class FitOnShow : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && !event->spontaneous())
            fit_to_available_area(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

QString footer_html(const QString& homepage_url, const QString& homepage_text,
                    const QString& tools_url, const QString& contact_email,
                    const QString& contact_subject) {
    const QString link_style = QStringLiteral("color: #3b82f6; text-decoration: none;");
    const auto link = [&](const QString& href, const QString& text) {
        return QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
            .arg(href.toHtmlEscaped(), link_style, text.toHtmlEscaped());
    };
    const QString mailto = QStringLiteral("mailto:") + contact_email + QStringLiteral("?subject=") +
                           QString::fromLatin1(QUrl::toPercentEncoding(contact_subject));
    // Each line is one and a half times its 12 px text, whatever font a glyph falls back to:
    // under Wine above 100 % the emoji come from a bitmap font whose 150 px lines made the
    // footer 153 px tall.
    return QStringLiteral(
               "<div style=\"text-align: center; font-size: 12px; color: #4b5563;\">"
               "<div style=\"line-height: 18px; -qt-line-height-type: fixed;\">%1%2%3%4%5%6"
               "</div></div>")
        .arg(u("🌐 公式HP: "), link(homepage_url, homepage_text), u(" | 🛠️ "),
             link(tools_url, u("便利ツールはこちら")), u(" | ✉️ "),
             link(mailto, u("お問い合わせ")));
}

SettingsDialog::SettingsDialog(PreviewTarget* manager, const AppSettings& current_settings,
                               int target_tab, QWidget* parent)
    : QDialog(parent),
      manager(manager),
      settings(current_settings),
      announcements(new AnnouncementsController(this, settings, announcement_layout, refresh_btn)),
      autostart_updater(update_autostart_registry),
      displays_(current_displays()) {
    setWindowTitle(u("Tessarine - 設定"));
    const QIcon icon = app_icon();
    if (!icon.isNull()) setWindowIcon(icon);
    if (!settings.has("monitors")) settings.set("monitors", Json::object());
    installEventFilter(new NoDefaultButton(this));
    installEventFilter(new FitOnShow(this));
    init_ui();
    // Wider where the display tab's rows need it to show every zone's name whole; fitting
    // into the screen's available area comes at the showing.
    ensurePolished();
    resize(std::max(530, width_for_page(this, tabs, tabs->widget(1))), 750);
    if (target_tab >= 0 && target_tab < tabs->count()) tabs->setCurrentIndex(target_tab);
    connect_signals();
    connect(announcements, &AnnouncementsController::fetched, this,
            &SettingsDialog::announcements_fetched_signal);
    connect(announcements, &AnnouncementsController::refresh_clicked, this,
            &SettingsDialog::manual_refresh_announcements);
    connect(this, &SettingsDialog::announcements_fetched_signal, this,
            &SettingsDialog::on_announcements_fetched);
    fetch_latest_announcements_bg();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::set_autostart_updater(std::function<void(bool)> updater) {
    autostart_updater = std::move(updater);
}

QString SettingsDialog::get_primary_idx_str() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return primary_idx_str(static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen())));
}

void SettingsDialog::init_ui() {
    tabs = named(new QTabWidget, "tabs");
    tabs->addTab(create_general_tab(), u("⚙️ 全体設定"));
    tabs->addTab(create_display_tab(), u("🎨 表示・外観 (画面別)"));

    reset_btn = named(new QPushButton(u("デフォルトに戻す")), "reset_btn");
    reset_btn->setMinimumHeight(38);
    reset_btn->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #f3f4f6; color: #4b5563; border: 1px solid #d1d5db; "
        "border-radius: 6px; font-weight: bold; } "
        "QPushButton:hover { background-color: #e5e7eb; }"));
    connect(reset_btn, &QPushButton::clicked, this, &SettingsDialog::reset_to_defaults);

    save_btn = named(new QPushButton(u("設定を保存して閉じる (Save)")), "save_btn");
    save_btn->setMinimumHeight(38);
    save_btn->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #3b82f6; color: white; border: none; "
                       "border-radius: 6px; font-weight: bold; font-size: 13px; } "
                       "QPushButton:hover { background-color: #2563eb; }"));
    connect(save_btn, &QPushButton::clicked, this, &SettingsDialog::save_and_close);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(reset_btn, 1);
    buttons->addWidget(save_btn, 2);

    save_error_lbl = named(new QLabel(u("設定を保存できませんでした")), "save_error_lbl");
    save_error_lbl->setStyleSheet(QStringLiteral("color: #dc2626; font-weight: bold;"));
    save_error_lbl->setAlignment(Qt::AlignCenter);
    save_error_lbl->hide();

    auto* layout = new QVBoxLayout;
    layout->addWidget(tabs);
    layout->addWidget(create_footer());
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->addWidget(save_error_lbl);
    setLayout(layout);

    update_announcements_ui();
}

QWidget* SettingsDialog::create_general_tab() {
    monitor_combo = named(new ElidingComboBox, "monitor_combo");
    fill_monitor_combo();
    autostart_check = named(new QCheckBox(u("PC起動時に自動で起動する")), "autostart_check");
    stay_on_top_check = named(new QCheckBox(u("常に最前面に配置する")), "stay_on_top_check");
    hover_check = named(new QCheckBox(u("マウスを乗せたら透明にする")), "hover_check");
    h_bg_opacity_slider = named(percent_slider(settings.hover_bg_opacity()), "h_bg_opacity_slider");
    h_bg_opacity_lbl = named(new QLabel, "h_bg_opacity_lbl");
    h_text_opacity_slider =
        named(percent_slider(settings.hover_text_opacity()), "h_text_opacity_slider");
    h_text_opacity_lbl = named(new QLabel, "h_text_opacity_lbl");
    set_general_controls();

    auto* form = new QFormLayout;
    form->addRow(u("表示する画面:"), monitor_combo);
    form->addRow(u("一般:"), autostart_check);
    form->addRow(QString(), stay_on_top_check);
    form->addRow(QString(), hover_check);
    form->addRow(u("  ┣ 背景の不透明度:"),
                 percent_slider_row(h_bg_opacity_slider, h_bg_opacity_lbl));
    form->addRow(u("  ┗ 文字の不透明度:"),
                 percent_slider_row(h_text_opacity_slider, h_text_opacity_lbl));

    announcement_container = named(new QWidget, "announcement_container");
    announcement_layout = new QVBoxLayout(announcement_container);
    announcement_layout->setContentsMargins(0, 5, 0, 0);

    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(form);
    layout->addWidget(announcement_container);
    layout->addStretch();

    // The tab scrolls rather than hold the dialog taller than a small screen's available
    // area at a high scaling; where it has the room it looks as without a scroll area.
    auto* const scroll = named(new QScrollArea, "general_scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: the tab's controls keep their order, and focus scrolls to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(tab);
    tab->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void SettingsDialog::fill_monitor_combo() {
    monitor_combo->addItem(u("すべてのディスプレイに同時表示"), QStringLiteral("all"));
    for (int i = 0; i < static_cast<int>(displays_.screens.size()); ++i) {
        const bool primary = i == displays_.primary;
        monitor_combo->addItem(
            monitor_entry_text(i, display_name(displays_.screens[i], primary), primary),
            QString::number(i));
    }
    // A display unplugged for now (a laptop away from its dock) keeps its entry, so that a
    // Save that never touched the choice does not lose it.
    const Json* const monitor = settings.monitor();
    if (monitor && monitor->is_string()) {
        const QString stored = to_qstring(monitor->get_ref<const std::string&>());
        if (const std::optional<QString> text =
                absent_display_entry_text(stored, static_cast<int>(displays_.screens.size())))
            monitor_combo->addItem(*text, stored);
    }
    select_monitor_entry(monitor);
    fit_display_combo(monitor_combo);
}

void SettingsDialog::select_monitor_entry(const Json* monitor) {
    // "primary", like an absent member, stands for the primary display's key.
    QString wanted = primary_idx_str(displays_.primary);
    if (monitor) {
        if (!monitor->is_string()) return;  // matches no entry
        const QString value = to_qstring(monitor->get_ref<const std::string&>());
        if (value != QLatin1String("primary")) wanted = value;
    }
    const int index = monitor_combo->findData(wanted);
    if (index >= 0) monitor_combo->setCurrentIndex(index);
}

void SettingsDialog::set_general_controls() {
    autostart_check->setChecked(settings.autostart());
    stay_on_top_check->setChecked(settings.stay_on_top());
    hover_check->setChecked(settings.hover_fade());
    h_bg_opacity_slider->setValue(settings.hover_bg_opacity());
    h_text_opacity_slider->setValue(settings.hover_text_opacity());
}

QWidget* SettingsDialog::create_display_tab() {
    target_disp_combo = named(new ElidingComboBox, "target_disp_combo");
    target_disp_combo->setStyleSheet(QStringLiteral("padding: 5px; font-weight: bold;"));
    disp_stacked = named(new QStackedWidget, "disp_stacked");
    for (int i = 0; i < static_cast<int>(displays_.screens.size()); ++i) {
        const QString key = QString::number(i);
        const QString name = display_name(displays_.screens[i], i == displays_.primary);
        target_disp_combo->addItem(target_display_entry_text(i, name), key);
        auto* editor = new MonitorConfigWidget(settings.monitor_settings(key));
        editor->setObjectName(QStringLiteral("monitor_widget_") + key);
        connect(editor, &MonitorConfigWidget::changed, this, [this] { preview_changes(); });
        disp_stacked->addWidget(editor);
        monitor_widgets.emplace_back(key, editor);
    }
    fit_display_combo(target_disp_combo);
    connect(target_disp_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::on_target_disp_changed);

    auto* scroll = new EditorScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(disp_stacked);

    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(
        named(new QLabel(u("▼ どの画面のデザインを設定しますか？")), "target_disp_lbl"));
    layout->addWidget(target_disp_combo);
    layout->addWidget(scroll);
    return tab;
}

QWidget* SettingsDialog::create_footer() {
    auto* footer = named(new QLabel, "footer_lbl");
    footer->setTextFormat(Qt::RichText);
    footer->setText(footer_html(u(HOMEPAGE_URL), u(HOMEPAGE_TEXT), u(TOOLS_URL), u(CONTACT_EMAIL),
                                u(CONTACT_SUBJECT)));
    footer->setOpenExternalLinks(true);
    footer->setAlignment(Qt::AlignCenter);
    // One line where the font allows; a wider font (the fallbacks of another system) wraps
    // it rather than widen the dialog past its size.
    footer->setWordWrap(true);
    return footer;
}

void SettingsDialog::connect_signals() {
    connect(monitor_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::on_monitor_changed);
    for (QCheckBox* check : {autostart_check, stay_on_top_check, hover_check})
        connect(check, &QCheckBox::stateChanged, this, [this] { preview_changes(); });
    for (QSlider* slider : {h_bg_opacity_slider, h_text_opacity_slider})
        connect(slider, &QSlider::valueChanged, this, [this] { preview_changes(); });
}

void SettingsDialog::on_monitor_changed() {
    preview_changes();
}

void SettingsDialog::on_target_disp_changed(int index) {
    if (index >= 0 && index < disp_stacked->count()) disp_stacked->setCurrentIndex(index);
}

void SettingsDialog::update_settings_from_ui() {
    settings.set("monitor", to_utf8(monitor_combo->currentData().toString()));
    settings.set("autostart", autostart_check->isChecked());
    settings.set("stay_on_top", stay_on_top_check->isChecked());
    settings.set("hover_fade", hover_check->isChecked());
    settings.set("hover_bg_opacity", h_bg_opacity_slider->value());
    settings.set("hover_text_opacity", h_text_opacity_slider->value());
    for (const auto& [key, editor] : monitor_widgets)
        settings.set_monitor_settings(key, editor->get_current_settings());
}

void SettingsDialog::preview_changes() {
    update_settings_from_ui();
    manager->apply_preview(settings);
}

void SettingsDialog::reset_to_defaults() {
    const Json announcements =
        settings.has("announcements") ? *settings.get("announcements") : Json::array();
    // Carried as stored, whatever its kind; only an absent member takes the default.
    const Json* stored_check = settings.get("last_announcement_check");
    const Json last_check =
        stored_check ? *stored_check : Json(app_fields::LAST_ANNOUNCEMENT_CHECK.fallback);

    settings = DEFAULT_SETTINGS;
    settings.set("monitors", every_display_map(DEFAULT_MONITOR_SETTINGS.data));
    settings.set("announcements", announcements);
    settings.set("last_announcement_check", last_check);

    {
        // Set the controls without previews; the percentage labels still follow.
        const QSignalBlocker b1(monitor_combo), b2(autostart_check), b3(stay_on_top_check),
            b4(hover_check), b5(h_bg_opacity_slider), b6(h_text_opacity_slider);
        const int index = monitor_combo->findData(get_primary_idx_str());
        if (index >= 0) monitor_combo->setCurrentIndex(index);
        set_general_controls();
    }
    h_bg_opacity_lbl->setText(percent_text(h_bg_opacity_slider->value()));
    h_text_opacity_lbl->setText(percent_text(h_text_opacity_slider->value()));
    for (const auto& entry : monitor_widgets) {
        MonitorConfigWidget* editor = entry.second;
        editor->settings = DEFAULT_MONITOR_SETTINGS;
        editor->rebuild_clock_items_ui();
        editor->update_ui_from_settings();
    }
    preview_changes();
}

void SettingsDialog::save_and_close() {
    update_settings_from_ui();
    if (!save_settings(settings)) {
        // Not a success: keep the dialog and every edit, and leave the logon entry alone.
        save_error_lbl->show();
        return;
    }
    save_error_lbl->hide();
    if (autostart_updater) autostart_updater(settings.autostart());
    accept();
}

void SettingsDialog::fetch_latest_announcements_bg() {
    announcements->fetch_latest_bg();
}

void SettingsDialog::manual_refresh_announcements() {
    announcements->manual_refresh();
}

void SettingsDialog::on_announcements_fetched(bool received, const Json& list, bool from_refresh) {
    announcements->on_fetched(received, list, from_refresh);
}

void SettingsDialog::update_announcements_ui() {
    announcements->update_ui();
}

}  // namespace tessarine
