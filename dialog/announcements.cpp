/*
 * Turns the stored announcements into a boxed panel with a refresh button and a scrolling list,
 * and rebuilds it when a new result arrives. The list is filtered first, then each entry becomes a
 * message label and, where its address is permitted, a link button. MessageLabel measures and
 * paints through one cached text document, so the height it reports to layouts and the text it
 * draws come from the same wrapping. The controller ties this to the feed: a result replaces the
 * whole panel, and the button kept from the last build is the one a manual refresh disables.
 */
#include "dialog/announcements.h"

#include "dialog/announcement_rules.h"
#include "dialog/link_policy.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessarine {

namespace {

QLabel* message_label(const QString& text) {
    auto* const label = new MessageLabel(text);
    label->setObjectName(QStringLiteral("announcement_msg_lbl"));
    label->setTextFormat(Qt::AutoText);
    label->setWordWrap(true);
    // As wide as the panel, never wider: a word longer than a line wraps inside it, and only
    // what cannot wrap (a wide table) is cut at the panel's edge.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setStyleSheet(
        QStringLiteral("color: #334155; font-size: 12px; line-height: 1.4; border: none;"));
    return label;
}

QPushButton* link_button(const QString& url, const QString& color) {
    auto* const button = new QPushButton(QStringLiteral("詳細はこちら"));
    button->setObjectName(QStringLiteral("announcement_link_btn"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("background-color: ") + color +
                          QStringLiteral("; color: white; border-radius: 4px; padding: 6px; "
                                         "font-weight: bold; margin-top: 5px; border: none;"));
    // The address is captured by value, so the click needs nothing of the announcement it came
    // from.
    QObject::connect(button, &QPushButton::clicked, button, [url] { open_announcement_url(url); });
    return button;
}

// One badge decides both the message markup and the colour of the button below it, so the two
// match.
QWidget* announcement_item(const Json& announcement) {
    auto* const item = new QWidget;
    item->setObjectName(QStringLiteral("announcement_item"));
    auto* const layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 5, 0, 5);
    const AnnouncementBadge badge = announcement_badge(announcement);
    layout->addWidget(message_label(badge.label_text));
    // A button for an address the link policy refuses would do nothing when pressed.
    const QString url = announcement_url(announcement);
    if (!url.isEmpty() && link_allowed(QUrl(url)))
        layout->addWidget(link_button(url, badge.button_color));
    return item;
}

QWidget* line_widget(const char* object_name, const char* style) {
    auto* const line = new QWidget;
    line->setObjectName(QString::fromLatin1(object_name));
    line->setFixedHeight(1);
    line->setStyleSheet(QString::fromLatin1(style));
    return line;
}

QPushButton* refresh_button() {
    auto* const button = new QPushButton(QStringLiteral("↻ 更新"));
    button->setObjectName(QStringLiteral("refresh_btn"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: transparent; color: #64748b; font-size: 11px; "
        "padding: 2px 6px; border: 1px solid #cbd5e1; border-radius: 4px; font-weight: bold; }"
        " QPushButton:hover { background-color: #e2e8f0; color: #334155; }"));
    return button;
}

QScrollArea* announcement_scroll(const std::vector<Json>& shown) {
    auto* const list = new QWidget;
    list->setObjectName(QStringLiteral("announcement_list"));
    list->setStyleSheet(QStringLiteral("background-color: transparent;"));
    auto* const list_layout = new QVBoxLayout(list);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(0);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Lines go only between items: three items get two lines, a single item none.
        if (i > 0)
            list_layout->addWidget(
                line_widget("announcement_separator", "background-color: #bae6fd; margin: 5px 0;"));
        list_layout->addWidget(announcement_item(shown[i]));
    }
    // The scroll area stretches the list to its own height; this takes up the spare space, so a
    // short list stays at the top.
    list_layout->addStretch();

    auto* const scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("announcement_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background-color: transparent; border: none; }"));
    scroll->setMaximumHeight(220);
    scroll->setWidget(list);
    return scroll;
}

}  // namespace

MessageLabel::MessageLabel(const QString& text, QWidget* parent)
    : QLabel(parent), document_(new QTextDocument(this)) {
    setText(text);
}

// Returns the one shared document, wrapped to the given width. The content is parsed again only
// when the text or font has changed; a new width just lays it out anew. Since all callers get the
// same document, a later call changes what an earlier caller sees: read any measure before calling
// again.
QTextDocument& MessageLabel::laid_out(int width) const {
    const QString content = text();
    if (!document_ready_ || content != document_text_ || font() != document_font_) {
        QTextDocument& doc = *document_;
        doc.setDefaultFont(font());
        QTextOption option = doc.defaultTextOption();
        // Breaks between words where it can, inside a word that is longer than a line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(alignment());
        doc.setDefaultTextOption(option);
        // A document has a margin of its own by default, which would add to the label's contents
        // margins.
        doc.setDocumentMargin(0);
        const bool rich = textFormat() == Qt::RichText ||
                          (textFormat() == Qt::AutoText && Qt::mightBeRichText(content));
        if (rich)
            doc.setHtml(content);
        else
            doc.setPlainText(content);
        document_text_ = content;
        document_font_ = font();
        document_ready_ = true;
    }
    // A negative text width would turn wrapping off. With margins of 10 on each side and a width
    // of 0, the caller passes -20, which becomes 1 here.
    document_->setTextWidth(std::max(1, width));
    return *document_;
}

// Margins come off before wrapping and go back on after: at width 300 with 10 on every side, the
// text wraps at 280, and a text height of 41.2 gives 42 + 20 = 62. Rounding down could cut the
// last line.
int MessageLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    return static_cast<int>(std::ceil(laid_out(inner).size().height())) + m.top() + m.bottom();
}

QSize MessageLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // At this huge width only the text's own breaks count, so the ideal width is that of its
    // longest line. It must be read before heightForWidth, which wraps the same document again.
    QTextDocument& doc = laid_out(QWIDGETSIZE_MAX);
    const int width = static_cast<int>(std::ceil(doc.idealWidth())) + m.left() + m.right();
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize MessageLabel::minimumSizeHint() const {
    // No minimum width lets a narrow panel shrink the label; the height is what the text needs at
    // the present width.
    return {0, heightForWidth(width())};
}

void MessageLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect inside = contentsRect();
    // A size query may have left the document wrapped to another width, so it is laid out again
    // before drawing.
    QTextDocument& doc = laid_out(inside.width());
    painter.translate(inside.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document layout draws text without a colour of its own in the Text role, while a label's
    // colour is under its foreground role.
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    // The painter has already been moved to the contents corner, so the clip starts at 0, 0.
    context.clip = QRectF(0, 0, inside.width(), inside.height());
    painter.setClipRect(context.clip);
    doc.documentLayout()->draw(&painter, context);
}

QPushButton* build_announcements_panel(QVBoxLayout* layout, const Json* stored) {
    // Runs backwards because taking an item shifts the later indexes. Only widgets are removed;
    // spacers and nested layouts stay.
    for (int i = layout->count() - 1; i >= 0; --i) {
        QWidget* const widget = layout->itemAt(i)->widget();
        if (!widget) continue;
        delete layout->takeAt(i);
        // Deleting the layout item leaves its widget alive. The widget is hidden at once but
        // deleted later, so a rebuild reached from its own button's signal does not destroy the
        // button in mid-call.
        widget->hide();
        widget->deleteLater();
    }
    const std::vector<Json> shown = announcements_to_show(stored);
    // The old panel is already gone here, so an empty list leaves no box and no button.
    if (shown.empty()) return nullptr;

    auto* const box = new QGroupBox;
    box->setObjectName(QStringLiteral("announcement_box"));
    box->setStyleSheet(QStringLiteral(
        "QGroupBox { font-weight: bold; border: 1px solid #bae6fd; border-radius: 6px; "
        "margin-top: 10px; background-color: #f0f9ff; }"));
    auto* const box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(10, 10, 10, 10);

    auto* const header = new QHBoxLayout;
    auto* const title = new QLabel(QStringLiteral("📢 お知らせ"));
    title->setObjectName(QStringLiteral("announcement_title_lbl"));
    title->setStyleSheet(
        QStringLiteral("color: #0284c7; font-weight: bold; font-size: 13px; border: none;"));
    QPushButton* const refresh = refresh_button();
    header->addWidget(title);
    header->addStretch();
    header->addWidget(refresh);
    box_layout->addLayout(header);
    box_layout->addWidget(
        line_widget("announcement_top_line", "background-color: #bae6fd; margin-bottom: 5px;"));
    box_layout->addWidget(announcement_scroll(shown));

    layout->addWidget(box);
    return refresh;
}

AnnouncementsController::AnnouncementsController(QDialog* dialog, AppSettings& settings,
                                                 QVBoxLayout*& layout, QPushButton*& refresh_btn)
    : AnnouncementFeed(dialog, settings), layout_(layout), refresh_btn_(refresh_btn) {
    if (dialog) connect(dialog, &QDialog::finished, this, &AnnouncementFeed::finish);
    connect(this, &AnnouncementFeed::result_taken, this, &AnnouncementsController::update_ui);
}

void AnnouncementsController::manual_refresh() {
    if (finished()) return;
    if (refresh_btn_) {
        refresh_btn_->setText(QStringLiteral("更新中..."));
        // Stops repeated clicks. Nothing here enables it again: the rebuild in update_ui puts a
        // fresh button in its place.
        refresh_btn_->setEnabled(false);
    }
    refresh();
}

void AnnouncementsController::update_ui() {
    if (finished() || !layout_) return;
    // Null when there is nothing to show, which manual_refresh also checks for. Each build makes a
    // new button, so the click is connected anew each time.
    refresh_btn_ = build_announcements_panel(layout_, stored_announcements());
    if (refresh_btn_)
        connect(refresh_btn_, &QPushButton::clicked, this,
                &AnnouncementsController::refresh_clicked);
}

}  // namespace tessarine
