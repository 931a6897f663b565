#pragma once

// The window's title follows the page's document title, so the page can name what is being edited
// there; a page without a title of its own leaves the window its product name.

#include <string>
#include <string_view>

namespace veltrana::shell {

// The title for the window, given the page's title and the window's own. A page title of nothing but
// white space counts as none.
std::string window_title(std::string_view page_title, std::string_view window_default);

}  // namespace veltrana::shell
