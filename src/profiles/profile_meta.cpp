#include "profile_meta.hpp"

#include <nlohmann/json.hpp>

#include "support/text.hpp"

namespace veltrana::profiles::detail {
namespace {

// Follows the parse without building the document: only the top level's "displayName" is kept. When the
// member appears more than once, the last one counts, as in a parsed object.
class DisplayNameReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::string> name() && { return std::move(name_); }

  bool null() override { return scalar(std::nullopt); }
  bool boolean(bool) override { return scalar(std::nullopt); }
  bool number_integer(number_integer_t) override { return scalar(std::nullopt); }
  bool number_unsigned(number_unsigned_t) override { return scalar(std::nullopt); }
  bool number_float(number_float_t, const string_t&) override { return scalar(std::nullopt); }
  bool string(string_t& value) override { return scalar(std::move(value)); }
  bool binary(binary_t&) override { return scalar(std::nullopt); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) top_level_object_ = true;
    return open();
  }
  bool key(string_t& key) override {
    if (depth_ == 1) next_is_name_ = key == "displayName";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    name_.reset();
    return false;
  }

 private:
  // A value of "displayName" that is no string (also an object or array) means there is no name.
  bool scalar(std::optional<std::string> value) {
    if (depth_ == 1 && top_level_object_ && next_is_name_) name_ = std::move(value);
    next_is_name_ = false;
    return true;
  }
  bool open() {
    scalar(std::nullopt);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool top_level_object_ = false;
  bool next_is_name_ = false;
  std::optional<std::string> name_;
};

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

std::string meta_file_text(std::string_view display_name) {
  nlohmann::ordered_json meta = nlohmann::ordered_json::object();
  meta["displayName"] = std::string(display_name);
  // Callers pass UTF-8 only; the replacing handler just keeps an exception from ever leaving here.
  return meta.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> display_name_from_meta(std::string_view bytes) {
  // The JSON reader would skip a byte-order mark; a JSON document in UTF-8 has none.
  if (bytes.starts_with(byte_order_mark) || !is_valid_utf8(bytes)) return std::nullopt;
  DisplayNameReader reader;
  if (!nlohmann::json::sax_parse(bytes, &reader)) return std::nullopt;
  return std::move(reader).name();
}

}  // namespace veltrana::profiles::detail
