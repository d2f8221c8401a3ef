#pragma once

#include "services/announcement_fetch.h"
#include "settings/settings.h"

#include <QFont>
#include <QLabel>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QPushButton;
class QTextDocument;
class QVBoxLayout;

namespace tessarine {

// Whether an announcement is meant for this installation (the paid audience).
bool announcement_for_audience(const Json& announcement);

// The stored list as the panel shows it: objects only, for this audience, newest
// first, at most MAX_SHOWN_ANNOUNCEMENTS. Empty when the list is absent or no array.
std::vector<Json> announcements_to_show(const Json* stored);

struct AnnouncementBadge {
    QString label_text;  // rich text: badge markup and the message
    QString button_color;
};
// The badge rule. The message goes in unescaped, cut to MAX_SHOWN_MESSAGE_CHARS; only
// markup that would make the label fetch images or style sheets is reduced to its plain
// text.
AnnouncementBadge announcement_badge(const Json& announcement);

// The link target of an item; empty when `url` is false or not a text.
QString announcement_url(const Json& announcement);

// Opens `url` with the desktop's handler when it is an http or https address with a
// host; anything else (file:, UNC paths, smb:, custom schemes) is refused.
bool open_announcement_url(const QString& url);

// An announcement's message: a word-wrapped label whose lines also break inside a word
// longer than a line, so that an unbreakable word wraps within the panel instead of being
// cut at its edge. Shows the label's text as a QLabel would, in the label's font and colour.
class MessageLabel : public QLabel {
  public:
    explicit MessageLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The text laid out at `width`, made again when the text or the font changed.
    QTextDocument& laid_out(int width) const;

    // The label's first child: the document on show is the one a search finds.
    QTextDocument* const document_;
    mutable bool document_ready_ = false;
    mutable QString document_text_;
    mutable QFont document_font_;
};

// True when rich text refers to resources a label would load (images, backgrounds,
// style sheets). Nothing is loaded to find out.
bool markup_refers_to_resources(const QString& text);

// Removes every widget from `layout` and schedules it for deletion, then, when the
// stored list has something to show, adds the panel. Returns the panel's refresh
// button, not connected to anything, or nullptr when there is no panel.
QPushButton* build_announcements_panel(QVBoxLayout* layout, const Json* stored);

// The announcement half of the settings dialog, on the GUI thread. The dialog owns it
// (as its parent) and hands it references to its own members, which outlive it:
// the working record, the panel's layout (may still be null when this is made) and
// the refresh button member, which this keeps up to date.
class AnnouncementsController : public QObject {
    Q_OBJECT

  public:
    AnnouncementsController(QDialog* dialog, AppSettings& settings, QVBoxLayout*& layout,
                            QPushButton*& refresh_btn);
    ~AnnouncementsController() override;

    // The opening fetch: emits `fetched` only on success. Returns at once.
    void fetch_latest_bg();
    // Marks the refresh button busy and starts a refresh, which always emits `fetched`.
    void manual_refresh();
    // A result on the GUI thread: dropped once the dialog has finished; otherwise a
    // received list is stored, a received refresh writes the working record with
    // `save`, and the panel is rebuilt.
    void on_fetched(bool received, const Json& announcements, bool from_refresh);
    // Rebuilds the panel from the stored list, unless the dialog has finished.
    void update_ui();

    // The dialog was accepted or rejected (or this was told so by `finish`).
    bool finished() const { return finished_; }
    // Drops every result from now on; called when the dialog finishes.
    void finish();

    // Read when a fetch starts; tests point it at a local server.
    AnnouncementFetchConfig fetch_config = default_announcement_fetch_config();
    // Writes the whole working record; failures are not reported.
    std::function<bool(const AppSettings&)> save;

  signals:
    // A worker's result, delivered on the GUI thread; the dialog forwards it to
    // `announcements_fetched_signal`.
    void fetched(bool received, const tessarine::Json& announcements, bool from_refresh);
    // The panel's refresh button was clicked; the dialog connects it to
    // `manual_refresh_announcements`.
    void refresh_clicked();

  private:
    AppSettings& settings_;
    QVBoxLayout*& layout_;
    QPushButton*& refresh_btn_;
    std::shared_ptr<AnnouncementSink> sink_;
    bool finished_ = false;
};

}  // namespace tessarine
