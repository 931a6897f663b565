#include "profiles/profile_meta.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "support/text.hpp"

namespace veltrana::profiles::detail {
namespace {

using nlohmann::json;

// Keeps the top-level object and its "displayName" member only: the values of other members, and a
// top level that is no object, are skipped as they are read, so a meta file of odd content builds
// nothing. A member that repeats replaces the earlier one, so the last "displayName" counts.
bool keep_only_the_name(int depth, json::parse_event_t event, json& parsed) {
  switch (event) {
    case json::parse_event_t::key:
      return depth != 1 || parsed == "displayName";
    case json::parse_event_t::array_start:
      return depth != 0;
    default:
      return true;
  }
}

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
  // Without exceptions, malformed JSON or text after the document gives a discarded value.
  const json meta = json::parse(bytes, keep_only_the_name, /*allow_exceptions=*/false);
  if (!meta.is_object()) return std::nullopt;
  const auto name = meta.find("displayName");
  // A name that is no string (also null, an object or an array) means there is none.
  if (name == meta.end() || !name->is_string()) return std::nullopt;
  return name->get<std::string>();
}

}  // namespace veltrana::profiles::detail
