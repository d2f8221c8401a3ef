#pragma once

#include "dialog/display_names.h"
#include "settings/settings.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace tessarine {

class AnnouncementsController;
class MonitorConfigWidget;
class PreviewTarget;

// The footer's rich text: the home page, tools page and contact links.
QString footer_html(const QString& homepage_url, const QString& homepage_text,
                    const QString& tools_url, const QString& contact_email,
                    const QString& contact_subject);

// The settings dialog. It edits a deep copy of the settings and hands it to the
// manager's apply_preview at every change; Save writes the file.
class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    SettingsDialog(PreviewTarget* manager, const AppSettings& current_settings, int target_tab = 0,
                   QWidget* parent = nullptr);
    ~SettingsDialog() override;

    void init_ui();
    void connect_signals();
    QString get_primary_idx_str() const;
    void on_monitor_changed();
    void on_target_disp_changed(int index);
    void update_settings_from_ui();
    // Connected to signals that carry a state, a value or nothing; the arguments are unused.
    void preview_changes();
    template <typename... Args>
    void preview_changes(Args&&...) {
        preview_changes();
    }
    void reset_to_defaults();
    void save_and_close();

    void fetch_latest_announcements_bg();
    void manual_refresh_announcements();
    void on_announcements_fetched(bool received, const tessarine::Json& announcements,
                                  bool from_refresh);
    void update_announcements_ui();
    // What Save calls to bring the logon start entry in line, update_autostart_registry
    // unless tests replace it.
    void set_autostart_updater(std::function<void(bool)> updater);

    PreviewTarget* const manager;
    AppSettings settings;
    // Display key to editor, in screen order.
    std::vector<std::pair<QString, MonitorConfigWidget*>> monitor_widgets;

    QTabWidget* tabs = nullptr;
    QComboBox* monitor_combo = nullptr;
    QCheckBox* autostart_check = nullptr;
    QCheckBox* stay_on_top_check = nullptr;
    QCheckBox* hover_check = nullptr;
    QSlider* h_bg_opacity_slider = nullptr;
    QLabel* h_bg_opacity_lbl = nullptr;
    QSlider* h_text_opacity_slider = nullptr;
    QLabel* h_text_opacity_lbl = nullptr;
    QWidget* announcement_container = nullptr;
    QVBoxLayout* announcement_layout = nullptr;
    QComboBox* target_disp_combo = nullptr;
    QStackedWidget* disp_stacked = nullptr;
    QPushButton* refresh_btn = nullptr;
    QPushButton* reset_btn = nullptr;
    QPushButton* save_btn = nullptr;
    // Fetches, stores and shows the announcements for this dialog.
    AnnouncementsController* const announcements;

  signals:
    void announcements_fetched_signal(bool received, tessarine::Json announcements,
                                      bool from_refresh);

  private:
    QWidget* create_general_tab();
    QWidget* create_display_tab();
    QWidget* create_footer();
    void fill_monitor_combo();
    void select_monitor_entry(const Json* monitor);
    void set_general_controls();

    // Shown under the buttons when Save could not write the settings file.
    QLabel* save_error_lbl = nullptr;
    std::function<void(bool)> autostart_updater;

    // The screens when the dialog was built; the combos and editors keep them.
    const DisplayList displays_;
};

}  // namespace tessarine
