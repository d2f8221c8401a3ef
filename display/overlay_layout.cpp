#include "display/overlay_layout.h"

#include "display/clock_style.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace tessarine {

namespace {

// Lines of a label's plain text: it breaks at line feeds and at U+2028.
QStringList split_lines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n') || text[i] == QChar::LineSeparator) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

// A line as the label lays it out inside its whole text: followed by a line break, so
// that trailing blanks count as they do there.
std::unique_ptr<QTextLayout> lay_out_line(const QString& line, const QFont& font,
                                          bool in_text = true) {
    auto layout = std::make_unique<QTextLayout>(in_text ? line + QChar::LineSeparator : line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine first = layout->createLine();
    first.setLineWidth(1e9);
    while (layout->createLine().isValid()) {
    }
    layout->endLayout();
    return layout;
}

// The painter places line after line on whole pixels: each line's top is the previous
// one's plus its height and the font's leading, rounded up.
int pitch_of(qreal ascent, qreal descent, qreal leading) {
    return static_cast<int>(std::ceil(ascent + descent + leading));
}

// Long lines are cut to what can show; shorter ones are drawn whole, which is cheap.
constexpr qsizetype CUT_FROM_CHARS = 256;

struct KindKey {
    QString zone;
    int offset = 0;
    bool show_date = true;
    bool operator<(const KindKey& o) const {
        return std::tie(zone, offset, show_date) < std::tie(o.zone, o.offset, o.show_date);
    }
};

// The parts of a kind at one instant: its lines with line break on, or the one joined
// line with it off.
struct KindLines {
    QStringList parts;
    std::vector<OverlayLayout::Metrics> metrics;
    OverlayLayout::Metrics joined_tail;  // " " + parts joined, when a name comes before
};

}  // namespace

OverlayLayout::Metrics OverlayLayout::measure(const QString& line, const QFont& font,
                                              bool with_advance) {
    auto it = metrics_.find(line);
    if (it == metrics_.end()) {
        const std::unique_ptr<QTextLayout> layout = lay_out_line(line, font);
        const QTextLine first = layout->lineAt(0);
        it = metrics_.insert(line, {first.naturalTextWidth(), -1, first.ascent(), first.descent()});
    }
    if (with_advance && it->advance < 0) {
        // At the end of a text, trailing blanks count.
        it->advance = lay_out_line(line, font, false)->lineAt(0).naturalTextWidth();
    }
    return *it;
}

OverlayLayout::LongLine& OverlayLayout::long_line(const QString& line, const QFont& font) {
    for (LongLine& kept : long_lines_) {
        if (kept.text.size() == line.size() && kept.text == line) {
            kept.used = true;
            return kept;
        }
    }
    long_lines_.push_back({line, lay_out_line(line, font), true});
    return long_lines_.back();
}

OverlayLayout::Metrics OverlayLayout::line_metrics(const QString& line, const QFont& font) {
    if (line.size() < CUT_FROM_CHARS) return measure(line, font);
    const QTextLine l = long_line(line, font).layout->lineAt(0);
    return {l.naturalTextWidth(), -1, l.ascent(), l.descent()};
}

void OverlayLayout::measure_record(const MonitorSettings& display, const ShownClocks& clocks,
                                   const QFont& font, std::optional<std::uint64_t> revision) {
    const QString font_key = font.key();
    // The revision covers every member; only the look is the window's own.
    if (revision && record_.valid && record_.revision == *revision && record_.font_key == font_key)
        return;
    const bool line_break = display.line_break();
    const QString separator = display.separator();

    if (metrics_font_ != font_key || metrics_.size() > 2 * qsizetype(clocks.size()) + 4096) {
        metrics_.clear();
        long_lines_.clear();
        metrics_font_ = font_key;
    }
    const qreal leading = QFontMetricsF(font).leading();

    Record r;
    r.valid = true;
    r.revision = revision.value_or(0);
    r.font_key = font_key;
    r.line_break = line_break;
    if (!separator.isEmpty()) {
        r.separator_lines = split_lines(separator);
        for (const QString& line : r.separator_lines) {
            const Metrics m = measure(line, font);
            r.separator_pitch += pitch_of(m.ascent, m.descent, leading);
            r.static_width = std::max(r.static_width, m.width);
        }
    }

    std::map<KindKey, std::uint32_t> kind_index;
    std::map<std::tuple<std::uint32_t, bool, int, int, qreal, qreal>, std::uint32_t> shape_index;
    r.shape_of.reserve(clocks.size());
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        const Json& entry = clocks.entry(i);
        KindKey key;
        key.zone = json_string(entry, clock_fields::TIMEZONE.key,
                               QString::fromUtf8(clock_fields::TIMEZONE.fallback));
        if (key.zone == QLatin1String("custom"))
            key.offset = json_int(entry, clock_fields::OFFSET_HOURS.key,
                                  clock_fields::OFFSET_HOURS.fallback);
        key.show_date =
            json_bool(entry, clock_fields::SHOW_DATE.key, clock_fields::SHOW_DATE.fallback);
        auto [kind_it, new_kind] = kind_index.try_emplace(key, std::uint32_t(r.kinds.size()));
        if (new_kind) r.kinds.push_back(Kind{i});
        Kind& kind = r.kinds[kind_it->second];

        Shape shape;
        shape.kind = kind_it->second;
        const QString name = json_string(entry, clock_fields::LABEL.key, QString()).trimmed();
        shape.named = !name.isEmpty();
        if (shape.named) {
            const QStringList lines = split_lines(name);
            const qsizetype alone = line_break ? lines.size() : lines.size() - 1;
            for (qsizetype j = 0; j < alone; ++j) {
                const Metrics m = measure(lines[j], font);
                shape.name_pitch += pitch_of(m.ascent, m.descent, leading);
                r.static_width = std::max(r.static_width, m.width);
            }
            shape.name_lines = int(alone);
            if (!line_break) {
                const Metrics tail = measure(lines.last() + QLatin1Char(' '), font, true);
                shape.tail_ascent = tail.ascent;
                shape.tail_descent = tail.descent;
                kind.joined_name_width = std::max(kind.joined_name_width, tail.advance);
            }
            kind.used_named = true;
        } else {
            kind.used_unnamed = true;
        }
        const auto shape_key =
            std::make_tuple(shape.kind, shape.named, shape.name_lines, shape.name_pitch,
                            shape.tail_ascent, shape.tail_descent);
        auto [shape_it, new_shape] = shape_index.try_emplace(shape_key, r.shapes.size());
        if (new_shape) r.shapes.push_back(shape);
        r.shape_of.push_back(shape_it->second);
    }
    record_ = std::move(r);
    shape_pitch_.clear();  // the block tops are measured anew
}

OverlayFrame OverlayLayout::layout(const MonitorSettings& display, const ShownClocks& clocks,
                                   const OverlayText& text, const OverlayPlace& place,
                                   const QDateTime& utc, const std::optional<QTimeZone>& local_zone,
                                   const WorldZones& zones, std::optional<std::uint64_t> revision) {
    const QFont& font = text.font;
    measure_record(display, clocks, font, revision);
    const Record& r = record_;
    for (LongLine& kept : long_lines_) kept.used = false;
    // Times change every tick; what they measured is dropped once it outgrows the record.
    if (metrics_.size() > 2 * qsizetype(clocks.size()) + 8192) metrics_.clear();
    const qreal leading = QFontMetricsF(font).leading();
    const bool line_break = r.line_break;

    // The parts of every kind at this instant.
    std::vector<KindLines> kinds(r.kinds.size());
    for (std::size_t k = 0; k < r.kinds.size(); ++k) {
        // The kind's clock without its name gives the parts alone.
        ClockEntry clock = clocks.at(r.kinds[k].first_clock);
        clock.data.erase(clock_fields::LABEL.key);
        const QString block = compose_clock_block(clock, display, utc, local_zone, zones);
        kinds[k].parts = line_break ? split_lines(block) : QStringList{block};
        for (const QString& part : kinds[k].parts) kinds[k].metrics.push_back(measure(part, font));
        if (!line_break && r.kinds[k].used_named)
            kinds[k].joined_tail = measure(QLatin1Char(' ') + block, font);
    }
    const Metrics blank = measure(QStringLiteral(" "), font, true);
    const Metrics blanks = measure(QStringLiteral("  "), font, true);
    // Kerning between the two blanks that join a name and its time.
    const qreal blank_pair = blanks.advance - 2 * blank.advance;

    // Each shape's height and the part of it that its last line's rounding adds.
    std::vector<int> shape_pitch(r.shapes.size());
    std::vector<qreal> last_slack(r.shapes.size());
    for (std::size_t s = 0; s < r.shapes.size(); ++s) {
        const Shape& shape = r.shapes[s];
        const KindLines& kind = kinds[shape.kind];
        int pitch = shape.name_pitch;
        qreal ascent = 0, descent = 0;
        if (line_break || !shape.named) {
            for (const Metrics& m : kind.metrics) {
                pitch += pitch_of(m.ascent, m.descent, leading);
                ascent = m.ascent, descent = m.descent;
            }
        } else {
            ascent = std::max(shape.tail_ascent, kind.joined_tail.ascent);
            descent = std::max(shape.tail_descent, kind.joined_tail.descent);
            pitch += pitch_of(ascent, descent, leading);
        }
        shape_pitch[s] = pitch;
        last_slack[s] = pitch_of(ascent, descent, leading) - (ascent + descent);
    }
    const std::size_t n = clocks.size();
    if (shape_pitch != shape_pitch_) {
        shape_pitch_ = shape_pitch;
        block_top_.assign(n + 1, 0);
        for (std::size_t i = 0; i < n; ++i)
            block_top_[i + 1] = block_top_[i] + shape_pitch[r.shape_of[i]] + r.separator_pitch;
    }
    const std::uint32_t last_shape = r.shape_of[n - 1];
    const qreal text_height = qreal(block_top_[n] - r.separator_pitch) - last_slack[last_shape];

    qreal widest = r.static_width;
    for (std::size_t k = 0; k < r.kinds.size(); ++k) {
        const KindLines& kind = kinds[k];
        if (line_break || r.kinds[k].used_unnamed)
            for (const Metrics& m : kind.metrics) widest = std::max(widest, m.width);
        if (!line_break && r.kinds[k].used_named)
            widest = std::max(widest,
                              r.kinds[k].joined_name_width + kind.joined_tail.width + blank_pair);
    }

    // The label sized to its text: its content box, then the padding around it. A label
    // with a frame (the style sheet's padding is one) indents text aligned to a side: its
    // size hint adds the width of an "x", its painting moves the text in by half of it.
    const int h_flags = int(text.alignment & Qt::AlignHorizontal_Mask);
    const bool sided = (h_flags & (Qt::AlignLeft | Qt::AlignRight)) && text.padding > 0;
    const int x_width = sided ? QFontMetrics(font).horizontalAdvance(QLatin1Char('x')) : 0;
    const int indent = std::max(x_width / 2, 0);
    const qint64 content_w = qint64(std::ceil(widest)) + std::max(x_width, 0);
    const qint64 content_h = qint64(std::ceil(text_height));
    const int pad = text.padding;
    const auto in_int = [](qint64 v) {
        return int(std::clamp<qint64>(v, 1, std::numeric_limits<int>::max() / 4));
    };
    const QSize whole_size(in_int(content_w + 2 * pad), in_int(content_h + 2 * pad));
    OverlayFrame frame;
    frame.whole = QRect(window_position(place.available, whole_size, place.position, place.margin_x,
                                        place.margin_y),
                        whole_size);
    frame.shown = frame.whole.intersected(place.desktop);
    if (frame.shown.isEmpty()) return frame;

    // Lines are placed in the whole window's coordinates and drawn through a translation,
    // as the whole label would draw them: glyphs then round to the same pixels. Only a
    // window millions of pixels large is rebased (a multiple of 2^20 keeps every fraction).
    const QPoint offset = frame.shown.topLeft() - frame.whole.topLeft();
    const QPoint base((offset.x() >> 20) << 20, (offset.y() >> 20) << 20);
    frame.origin = offset - base;

    // Every alignment centres vertically; the content box is the text's height rounded up.
    const qreal y_offset = (qreal(content_h) - text_height) / 2;
    const QPointF content_origin(pad + ((h_flags & Qt::AlignLeft) ? indent : 0) - base.x(),
                                 pad + y_offset - base.y());
    // The box the lines align in.
    const qreal box_w = qreal(content_w - (sided ? indent : 0));
    // Ink may stand out of its line's box; a line a font size off the desktop cannot reach it.
    const qreal reach = QFontMetricsF(font).height() * 2;
    const qreal top = frame.origin.y() - content_origin.y() - reach;
    const qreal bottom = frame.origin.y() + frame.shown.height() - content_origin.y() + reach;
    const qreal left = frame.origin.x() - content_origin.x() - reach;
    const qreal right = frame.origin.x() + frame.shown.width() - content_origin.x() + reach;

    QStringList on_desktop;
    auto add_line = [&](const QString& line, qreal line_top, int pitch) {
        if (line_top + pitch < top || line_top > bottom) return;
        on_desktop << line;
        const qreal y = content_origin.y() + line_top;
        const qreal h = std::max(pitch, 1) * 4.0;
        if (line.size() >= CUT_FROM_CHARS) {
            LongLine& kept = long_line(line, font);
            const QTextLayout& laid = *kept.layout;
            const QTextLine l = laid.lineAt(0);
            const qreal advance = l.horizontalAdvance();
            qreal x = 0;
            if (h_flags & Qt::AlignRight) x = box_w - advance;
            if (h_flags & Qt::AlignHCenter) x = (box_w - advance) / 2;
            if (x < left || x + advance > right) {
                // Finding the part scans the whole line; it stays while the line stays put.
                if (kept.left != left - x || kept.right != right - x) {
                    kept.left = left - x;
                    kept.right = right - x;
                    kept.from = std::clamp(laid.previousCursorPosition(l.xToCursor(kept.left)), 0,
                                           int(line.size()));
                    kept.to = std::clamp(laid.nextCursorPosition(l.xToCursor(kept.right)),
                                         kept.from, int(line.size()));
                    kept.from_x = l.cursorToX(kept.from);
                }
                const int from = kept.from, to = kept.to;
                const qreal at = content_origin.x() + x + kept.from_x;
                frame.lines.push_back(
                    {line.mid(from, to - from), QRectF(at, y + l.ascent(), 0, 0), 0, true});
                return;
            }
        }
        frame.lines.push_back({line + QChar::LineSeparator,
                               QRectF(content_origin.x(), y, std::max(box_w, 1.0), h),
                               h_flags | int(Qt::AlignTop)});
    };
    // Lines one below the other from `line_top`, each at its own pitch.
    auto add_lines = [&](const QStringList& lines, qreal& line_top) {
        for (const QString& line : lines) {
            const Metrics m = line_metrics(line, font);
            const int pitch = pitch_of(m.ascent, m.descent, leading);
            add_line(line, line_top, pitch);
            line_top += pitch;
        }
    };

    // The first block that can reach the desktop, then block after block while they do.
    const auto first =
        std::upper_bound(block_top_.begin(), block_top_.end(), std::int64_t(std::floor(top))) -
        block_top_.begin() - 1;
    for (std::size_t i = std::size_t(std::max<std::ptrdiff_t>(first, 0));
         i < n && qreal(block_top_[i]) <= bottom; ++i) {
        qreal line_top = qreal(block_top_[i]);
        const QString block = compose_clock_block(clocks.at(i), display, utc, local_zone, zones);
        add_lines(split_lines(block), line_top);
        if (i + 1 == n) break;
        add_lines(r.separator_lines, line_top);
    }
    frame.text = on_desktop.join(QLatin1Char('\n'));
    long_lines_.erase(std::remove_if(long_lines_.begin(), long_lines_.end(),
                                     [](const LongLine& kept) { return !kept.used; }),
                      long_lines_.end());
    return frame;
}

}  // namespace tessarine
