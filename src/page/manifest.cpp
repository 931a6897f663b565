#include "page/manifest.hpp"

namespace veltrana {
namespace {

constexpr std::string_view self_only[] = {"'self'"};
// The page's one image is a data: URL. The bridge travels over the web view's message handlers, not
// over a URL, so nothing beyond the page's own origin may be connected to.
constexpr std::string_view image_sources[] = {"'self'", "data:"};
// A hash or nonce added to this list would make browsers ignore 'unsafe-inline'.
constexpr std::string_view style_sources[] = {"'self'", "'unsafe-inline'"};

constexpr CspDirective policy[] = {
    {"default-src", self_only},   {"connect-src", self_only}, {"img-src", image_sources},
    {"style-src", style_sources}, {"script-src", self_only},
};

constexpr Manifest manifest{
    .product_name = VELTRANA_PRODUCT_NAME,
    .version = VELTRANA_VERSION,
    .identifier = "com.veltrana.r7350-config",
    .main_window =
        {
            .page = "index.html",
            .title = VELTRANA_PRODUCT_NAME,
            .width = 960,
            .height = 680,
            .min_width = 840,
            .min_height = 560,
            .resizable = true,
        },
    .content_security_policy = policy,
};

void append_sources(std::string& header, std::span<const std::string_view> sources) {
  for (std::string_view source : sources) {
    header += ' ';
    header += source;
  }
}

}  // namespace

const Manifest& built_in_manifest() { return manifest; }

// With one hash H, the policy above gives "default-src 'self'; connect-src 'self'; img-src 'self'
// data:; style-src 'self' 'unsafe-inline'; script-src 'self' H".
std::string content_security_policy_header(std::span<const CspDirective> directives,
                                           std::span<const std::string_view> script_hashes) {
  std::string header;
  for (const CspDirective& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    append_sources(header, directive.sources);
    // Without a directive of exactly this name, the hashes are left out.
    if (directive.name == "script-src") append_sources(header, script_hashes);
  }
  return header;
}

}  // namespace veltrana
