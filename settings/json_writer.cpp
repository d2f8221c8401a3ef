#include "settings/json_writer.h"

#include <algorithm>
#include <memory>

namespace tessarine {

namespace {

// Where nlohmann's serializer writes: each line break becomes CR LF (a text's own line
// breaks are escaped, so every '\n' it writes ends a line), and past `limit` bytes nothing
// more is kept. The serializer is what Json::dump runs; it is taken directly only to
// write into this.
class FileText final : public nlohmann::detail::output_adapter_protocol<char> {
  public:
    FileText(std::string& out, std::size_t limit) : out_(out), limit_(limit) {}

    void write_character(char c) override { write_characters(&c, 1); }
    void write_characters(const char* s, std::size_t length) override {
        if (over_) return;
        const char* const end = s + length;
        for (;;) {
            const char* const line_end = std::find(s, end, '\n');
            out_.append(s, line_end);
            if (line_end == end) break;
            out_ += "\r\n";
            s = line_end + 1;
        }
        over_ = out_.size() > limit_;
    }
    bool over() const { return over_; }

  private:
    std::string& out_;
    const std::size_t limit_;
    bool over_ = false;
};

}  // namespace

void append_json_string(std::string& out, const std::string& utf8) {
    out += Json(utf8).dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

std::string write_pretty_json(const Json& value) {
    return *write_pretty_json_within(value, std::string::npos);
}

std::optional<std::string> write_pretty_json_within(const Json& value, std::size_t limit) {
    std::string out;
    const auto text = std::make_shared<FileText>(out, limit);
    nlohmann::detail::serializer<Json> serializer(text, ' ', Json::error_handler_t::replace);
    serializer.dump(value, /*pretty_print=*/true, /*ensure_ascii=*/true, /*indent_step=*/4);
    if (text->over()) return std::nullopt;
    return out;
}

}  // namespace tessarine
