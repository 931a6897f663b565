// The packaged page's request paths as outside input: whatever path a page (or a link in it) asks for,
// the server answers one of the packaged files (a page with index.html has a file for every path), never
// reads outside its table, and a served document always carries its content security policy.

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.hpp"
#include "page/asset_table.hpp"
#include "page/manifest.hpp"
#include "page/page_server.hpp"

namespace veltrana {
const AssetTable& fixture_asset_table();
}

using namespace veltrana;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* const log = std::fopen("/dev/null", "w");
  static PageServer server(fixture_asset_table(), built_in_manifest().content_security_policy, log);
  const std::string_view path = fuzz::as_text(data, size);

  [[maybe_unused]] const std::string normalized = detail::normalize_request_path(path);
  const shell::SchemeResponse response = server.serve(path);
  fuzz::require(response.status == 200, "the fixture page has index.html, so every path serves a file");
  if (response.content_type == "text/html") {
    fuzz::require(response.headers.size() == 1 && response.headers[0].first == "Content-Security-Policy",
                  "a document went out without its policy");
  }
  return 0;
}
