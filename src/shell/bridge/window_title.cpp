/*
 * Picks the window's title: the page's, untrimmed, or the default when that is empty or blank.
 */
#include "shell/window_title.hpp"

namespace veltrana::shell {

std::string window_title(std::string_view page_title, std::string_view window_default) {
  const bool blank = page_title.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
  return std::string(blank ? window_default : page_title);
}

}  // namespace veltrana::shell
