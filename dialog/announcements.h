#pragma once

#include "services/announcement_feed.h"
#include "settings/settings.h"

#include <QFont>
#include <QLabel>
#include <QString>

class QDialog;
class QPushButton;
class QTextDocument;
class QVBoxLayout;

namespace tessarine {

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

// Removes every widget from `layout` and schedules it for deletion, then, when the
// stored list has something to show, adds the panel. Returns the panel's refresh
// button, not connected to anything, or nullptr when there is no panel.
QPushButton* build_announcements_panel(QVBoxLayout* layout, const Json* stored);

// The announcement half of the settings dialog, on the GUI thread: the fetches of its
// feed and the panel they fill. The dialog owns it (as its parent) and hands it
// references to its own members, which outlive it: the working record, the panel's
// layout (may still be null when this is made) and the refresh button member, which
// this keeps up to date.
class AnnouncementsController : public AnnouncementFeed {
    Q_OBJECT

  public:
    AnnouncementsController(QDialog* dialog, AppSettings& settings, QVBoxLayout*& layout,
                            QPushButton*& refresh_btn);

    // Marks the refresh button busy and starts a refresh, which always emits `fetched`.
    void manual_refresh();
    // Rebuilds the panel from the stored list, unless the dialog has finished; follows
    // every result the feed takes in.
    void update_ui();

  signals:
    // The panel's refresh button was clicked; the dialog connects it to
    // `manual_refresh_announcements`.
    void refresh_clicked();

  private:
    QVBoxLayout*& layout_;
    QPushButton*& refresh_btn_;
};

}  // namespace tessarine
