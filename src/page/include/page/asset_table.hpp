#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "page/manifest.hpp"
#include "support/result.hpp"

namespace veltrana {

// How a packed file's bytes are kept: the page's files in the Brotli format (RFC 7932), which halves the
// program's size; the command line's model scripts as they are, since every run of the command line
// reads one and decompressing it would cost each run more than the few kilobytes it saves.
enum class AssetEncoding { brotli, stored };

// One file of the packaged page under its request path.
struct PackedAsset {
  std::string_view path;  // with a leading "/", e.g. "/index.html"
  std::span<const std::uint8_t> bytes;
  AssetEncoding encoding = AssetEncoding::brotli;
};

// The packaged page: its files, and the "'sha256-<base64>'" hash source of each script file,
// computed when the table was built.
struct AssetTable {
  std::span<const PackedAsset> files;
  std::span<const std::string_view> script_hashes;
};

// The program's own page, packed from its build output by veltrana_add_asset_table: defined by the
// target veltrana_packaged_page (src/lib/app.cmake), which only the program and its tests link.
const AssetTable& packaged_asset_table();

// The page's model alone, "/model.js", for the command line: defined by the target veltrana_model_bundle
// (src/lib/app.cmake), built by the same step as the page.
const AssetTable& model_bundle_table();

// What the application scheme answers for one request.
struct ServedAsset {
  std::string path;  // the table key that was served
  std::string mime_type;
  std::string body;
  std::optional<std::string> content_security_policy;  // HTML documents only
};

// Why a request got no file. Nothing to serve is the request's fault; a stored file that does not
// decompress means the program's own package is damaged.
struct AssetFailure {
  enum class Kind { not_found, damaged };
  Kind kind;
  std::string message;
};

// Looks a request path up, with the fallbacks that make every path serve some document, and
// decompresses the file. Fails only when not even "index.html" is in the table (not_found: "asset not
// found: " and the path) or when a stored file is not valid Brotli data (damaged).
Expected<ServedAsset, AssetFailure> serve_asset(const AssetTable& table, std::span<const CspDirective> policy,
                                                std::string_view request_path);

namespace detail {

// The request path as a table lookup starts from: one trailing "/" removed, percent-decoded (invalid
// UTF-8 becomes U+FFFD), "index.html" when empty, otherwise without one leading "/".
std::string normalize_request_path(std::string_view request_path);

Expected<std::string> brotli_decompress(std::span<const std::uint8_t> packed);

}  // namespace detail
}  // namespace veltrana
