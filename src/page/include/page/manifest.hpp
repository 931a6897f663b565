#pragma once

#include <span>
#include <string>
#include <string_view>

namespace veltrana {

// The settings of the one window.
struct WindowSettings {
  std::string_view page;  // request path of the asset table that the window opens
  std::string_view title;
  int width;  // inner size at start, logical pixels
  int height;
  int min_width;
  int min_height;
  bool resizable;
};

// One directive of the content security policy and its sources, as configured.
struct CspDirective {
  std::string_view name;
  std::span<const std::string_view> sources;
};

// Everything the program knows about itself, compiled in: nothing is read from a file at run time.
struct Manifest {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  WindowSettings main_window;
  std::span<const CspDirective> content_security_policy;
};

const Manifest& built_in_manifest();

// The Content-Security-Policy header for an HTML document: the configured directives in their order,
// with every script hash of the asset table added to script-src.
std::string content_security_policy_header(std::span<const CspDirective> directives,
                                           std::span<const std::string_view> script_hashes);

}  // namespace veltrana
