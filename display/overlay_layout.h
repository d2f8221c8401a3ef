#pragma once

#include "display/clock_text.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tessarine {

// Where the overlay stands: pinned to a corner of its screen's available area; what its
// margins push past that screen shows on the neighbouring ones, so only what falls off the
// whole desktop (the union of the screens' whole areas) is cut.
struct OverlayPlace {
    QRect available;
    QRect desktop;
    QString position;
    int margin_x = 0;
    int margin_y = 0;
};

// The label's looks that decide where its text goes.
struct OverlayText {
    QFont font;
    int padding = 0;
    Qt::Alignment alignment = Qt::AlignCenter;
};

// A line of the label, or the part of a long line that can show, drawn after translating
// the painter by -origin: a line with QPainter::drawText(rect, flags, text); a part with
// its baseline at rect's top-left corner (the whole line's, which its glyphs may not
// reach), QPainter::drawText(point, text).
struct ShownLine {
    QString text;
    QRectF rect;
    int flags = 0;
    bool part = false;
};

// The overlay of one display at one instant. `whole` is the window that the label sized to
// its whole text would make, placed in its corner; `shown` is the part of it on the
// desktop, the only part that is made, and the lines are those that reach it.
struct OverlayFrame {
    QRect whole;
    QRect shown;  // empty when nothing of the window falls on the desktop
    // Where the shown part starts in the coordinates of the lines.
    QPoint origin;
    std::vector<ShownLine> lines;
    // The lines that reach the desktop, joined by line feeds: the whole text whenever the
    // window fits on it.
    QString text;
};

// Lays out what a display's overlay shows: every clock, every text whole, pixel for pixel
// as a QLabel with the whole plain text would draw it, yet only the lines (and of a long
// line, only the part) that can reach the desktop are composed and drawn. The window's size
// needs the width of every line; names and separator lines are measured once per record
// and look, so a tick costs what the desktop holds plus one pass per distinct time zone.
class OverlayLayout {
  public:
    // `revision` changes whenever the settings do; without one everything is measured anew.
    OverlayFrame layout(const MonitorSettings& display, const ShownClocks& clocks,
                        const OverlayText& text, const OverlayPlace& place, const QDateTime& utc,
                        const std::optional<QTimeZone>& local_zone, const WorldZones& zones,
                        std::optional<std::uint64_t> revision);

    struct Metrics {
        qreal width = 0;     // without trailing blanks, as the label counts a line
        qreal advance = -1;  // with them, as part of a longer line (-1: not measured)
        qreal ascent = 0;
        qreal descent = 0;
    };
    // What clocks share: the zone their time comes from and whether they show the date.
    struct Kind {
        std::size_t first_clock = 0;  // one clock of this kind, to compose its parts
        bool used_named = false, used_unnamed = false;
        qreal joined_name_width = -1;  // widest "name line + blank" (line break off)
    };
    // Clocks that make blocks of the same line heights.
    struct Shape {
        std::uint32_t kind = 0;
        bool named = false;
        int name_lines = 0;     // lines of the name that stand alone
        int name_pitch = 0;     // their height, each line's rounded pitch summed
        qreal tail_ascent = 0;  // the name's last line, when it shares a line with the time
        qreal tail_descent = 0;
    };

  private:
    struct Record {
        bool valid = false;
        std::uint64_t revision = 0;
        QString font_key;
        bool line_break = true;
        std::vector<std::uint32_t> shape_of;  // per clock
        std::vector<Shape> shapes;
        std::vector<Kind> kinds;
        QStringList separator_lines;
        int separator_pitch = 0;
        qreal static_width = 0;  // widest name line or separator line standing alone
    };
    Metrics measure(const QString& line, const QFont& font, bool with_advance = false);
    // A long line laid out once and kept while it stays on show, so a tick does not shape
    // it again to find the part that shows.
    struct LongLine;
    LongLine& long_line(const QString& line, const QFont& font);
    Metrics line_metrics(const QString& line, const QFont& font);
    void measure_record(const MonitorSettings& display, const ShownClocks& clocks,
                        const QFont& font, std::optional<std::uint64_t> revision);

    Record record_;
    // Block tops of the last layout, kept while the shapes' heights stay.
    std::vector<int> shape_pitch_;
    std::vector<std::int64_t> block_top_;
    QHash<QString, Metrics> metrics_;
    struct LongLine {
        QString text;
        std::unique_ptr<QTextLayout> layout;
        bool used = false;
        // The part last shown: characters [from, to) for the span [left, right) of the line.
        qreal left = 0, right = -1;
        int from = 0, to = 0;
        qreal from_x = 0;
    };
    std::vector<LongLine> long_lines_;
    QString metrics_font_;
};

}  // namespace tessarine
