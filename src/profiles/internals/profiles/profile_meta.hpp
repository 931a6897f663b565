#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrana::profiles::detail {

// The meta file's bytes for a display name that is valid UTF-8: compact JSON, {"displayName":"…"}, with
// non-ASCII characters as their UTF-8 bytes.
std::string meta_file_text(std::string_view display_name);

// The display name a meta file holds: the string member "displayName" of a top-level object (the last
// one when it repeats), when the whole file is one well-formed JSON document in UTF-8 without a
// byte-order mark. Nothing in every other case.
std::optional<std::string> display_name_from_meta(std::string_view bytes);

}  // namespace veltrana::profiles::detail
