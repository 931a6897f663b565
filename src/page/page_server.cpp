/*
 * Maps the outcome of serve_asset to a response with status 200, 404 or 500, remembering between
 * calls which damage messages were already logged.
 */
#include "page/page_server.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace veltrana {

PageServer::PageServer(const AssetTable& assets, std::span<const CspDirective> policy, std::FILE* log)
    : assets_(assets), policy_(policy), log_(log) {}

shell::SchemeResponse PageServer::serve(std::string_view request_path) {
  auto served = serve_asset(assets_, policy_, request_path);
  if (!served) {
    const AssetFailure& failure = served.failure();
    if (failure.kind == AssetFailure::Kind::not_found) return {404, "text/plain", failure.message, {}};
    // The insertion succeeds only for a message not yet in the set, so a repeated request skips
    // the log but still gets its 500. The message starts with the file's key, which keeps
    // different files apart.
    if (reported_.insert(failure.message).second) {
      std::fprintf(log_, "error: the packaged page is damaged: %s\n", failure.message.c_str());
      std::fflush(log_);
    }
    return {500, "text/plain", failure.message, {}};
  }
  shell::SchemeResponse response{200, std::move(served->mime_type), std::move(served->body), {}};
  if (served->content_security_policy) {
    response.headers.emplace_back("Content-Security-Policy", std::move(*served->content_security_policy));
  }
  return response;
}

}  // namespace veltrana
