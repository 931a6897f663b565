#pragma once

#include <cstdio>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "page/asset_table.hpp"
#include "page/manifest.hpp"
#include "shell/shell.hpp"

namespace veltrana {

// Answers the application scheme from the packaged page. A path with nothing to serve is answered 404.
// A stored file that does not decompress means the program itself is damaged: it is answered 500 and
// written to the log once, however often the page asks for it again.
class PageServer {
 public:
  PageServer(const AssetTable& assets, std::span<const CspDirective> policy, std::FILE* log = stderr);

  shell::SchemeResponse serve(std::string_view request_path);

 private:
  AssetTable assets_;  // two views: the files they show outlive the server
  std::span<const CspDirective> policy_;
  std::FILE* log_;
  std::set<std::string> reported_;  // damaged files already in the log
};

}  // namespace veltrana
