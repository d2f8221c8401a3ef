#include "settings/json_reader.h"

#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace tessarine {

namespace {

constexpr std::size_t NO_OVERFLOW = std::string_view::npos;

// What the parser reads: `head`, then `tail`, neither copied.
class JoinedText {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    JoinedText(std::string_view head, std::string_view tail)
        : at_(head.data()), end_(head.data() + head.size()), tail_(tail) {
        if (at_ == end_) enter_tail();
    }
    static JoinedText end_of(std::string_view tail) {
        JoinedText end({}, tail);
        end.at_ = end.end_;
        return end;
    }

    reference operator*() const { return *at_; }
    JoinedText& operator++() {
        if (++at_ == end_ && !in_tail_) enter_tail();
        return *this;
    }
    JoinedText operator++(int) {
        JoinedText before = *this;
        ++*this;
        return before;
    }
    bool operator==(const JoinedText& other) const {
        return at_ == other.at_ && in_tail_ == other.in_tail_;
    }
    bool operator!=(const JoinedText& other) const { return !(*this == other); }

  private:
    void enter_tail() {
        in_tail_ = true;
        at_ = tail_.data();
        end_ = tail_.data() + tail_.size();
    }

    const char* at_;
    const char* end_;
    std::string_view tail_;
    bool in_tail_ = false;
};

// nlohmann's parser reports each value here; the builder counts them and the depth of
// nesting, stops at either bound, and builds the value.
//
// A number beyond a double's range stops nlohmann's parser. The builder puts the largest
// double of its sign in its place, and the parse resumes after the number: the parser is
// handed the containers open at that point, written as a short text ahead of the rest
// ("{"":" for each object, "[" for each array, then null for the value just read, which
// no character after the number can lengthen into another token), whose values the
// builder then passes over.
class BoundedBuilder {
  public:
    // Without `build`, only counts and checks: the parser's verdict comes without the value.
    BoundedBuilder(std::size_t max_values, bool build) : max_values_(max_values), build_(build) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
    bool string(Json::string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t&) { return false; }  // never in a text
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        if (passed_over()) return true;
        if (!counted()) return false;
        if (build_) member_ = &(*open_.back())[std::move(name)];
        return true;
    }
    bool parse_error(std::size_t position, const std::string& token, const Json::exception& error) {
        overflow_end_ = NO_OVERFLOW;
        if (error.id == 406) {
            const double largest = std::numeric_limits<double>::max();
            if (value(!token.empty() && token[0] == '-' ? -largest : largest))
                overflow_end_ = position;
        }
        return false;
    }

    // Where the number that stopped the parser ended in its input, or NO_OVERFLOW when
    // the parse failed for good.
    std::size_t overflow_end() const { return overflow_end_; }

    // The text that brings a new parser to where the last one stopped. The next parse has
    // no overflow yet: one that a bound stops (no parse error) must not seem to have one.
    std::string resume() {
        overflow_end_ = NO_OVERFLOW;
        std::string head;
        pass_over_ = 1;
        for (const bool object : open_objects_) {
            head += object ? "{\"\":" : "[";
            pass_over_ += object ? 2 : 1;
        }
        return head + "null";
    }

    Json take() { return std::move(root_); }
    bool top_is_object() const { return top_is_object_; }

  private:
    bool passed_over() {
        if (pass_over_ == 0) return false;
        --pass_over_;
        return true;
    }
    bool counted() { return ++values_ <= max_values_; }

    template <class V>
    bool value(V&& v) {
        if (passed_over()) return true;
        if (!counted()) return false;
        place(Json(std::forward<V>(v)));
        return true;
    }
    bool open(Json::value_t type) {
        if (passed_over()) return true;
        if (!counted() || open_.size() == std::size_t(MAX_JSON_DEPTH)) return false;
        open_.push_back(place(Json(type)));
        open_objects_.push_back(type == Json::value_t::object);
        return true;
    }
    bool close() {
        open_.pop_back();
        open_objects_.pop_back();
        return true;
    }

    // A value's place: the top, the open array's end, or the member just named. What
    // `open_` points to stays put meanwhile: only the innermost open container grows.
    Json* place(Json&& v) {
        if (open_.empty()) top_is_object_ = v.is_object();
        if (!build_) return nullptr;
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        *member_ = std::move(v);
        return member_;
    }

    const std::size_t max_values_;
    const bool build_;
    std::size_t values_ = 0;
    std::size_t pass_over_ = 0;
    std::size_t overflow_end_ = NO_OVERFLOW;
    Json root_;
    std::vector<Json*> open_;  // null entries when not building
    std::vector<bool> open_objects_;
    Json* member_ = nullptr;
    bool top_is_object_ = false;
};

}  // namespace

std::size_t json_value_count(const Json& value) {
    std::size_t count = 1;
    if (value.is_object()) {
        for (const auto& member : value.items()) count += 1 + json_value_count(member.value());
    } else if (value.is_array()) {
        for (const Json& element : value) count += json_value_count(element);
    }
    return count;
}

namespace {

bool read_text(BoundedBuilder& builder, std::string_view text) {
    std::string head;
    for (;;) {
        if (Json::sax_parse(JoinedText(head, text), JoinedText::end_of(text), &builder))
            return true;
        const std::size_t end = builder.overflow_end();
        // The number lies in `text`, after the head that resumed the parse.
        if (end == NO_OVERFLOW || end < head.size() || end - head.size() > text.size())
            return false;
        text.remove_prefix(end - head.size());
        head = builder.resume();
    }
}

}  // namespace

std::optional<Json> parse_json_text(std::string_view text, std::size_t max_values) {
    BoundedBuilder builder(max_values, /*build=*/true);
    if (!read_text(builder, text)) return std::nullopt;
    return builder.take();
}

bool is_json_object_text(std::string_view text, std::size_t max_values) {
    BoundedBuilder builder(max_values, /*build=*/false);
    return read_text(builder, text) && builder.top_is_object();
}

}  // namespace tessarine
