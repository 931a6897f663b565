#pragma once

// Where one request of the page goes: a plug-in's own command, or the program's command handler. Every
// request gets exactly one reply, whatever the handler does.

#include <functional>
#include <memory>
#include <string>

#include "shell/dialog_options.hpp"
#include "shell/request.hpp"
#include "shell/shell.hpp"

namespace veltrana::shell {

// Delivers the first reply it is given and drops the rest. A request that was never answered is
// answered with a failure when the last holder lets go, so the page's promise always settles.
class OnceReply {
 public:
  using Deliver = std::function<void(const CommandReply&)>;

  OnceReply(std::string command, Deliver deliver);
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;
  ~OnceReply();

  void send(CommandReply reply);
  bool sent() const { return sent_; }

 private:
  std::string command_;
  Deliver deliver_;
  bool sent_ = false;
};

// Shows the host's file-open dialog and answers through the reply once the user has chosen.
using OpenDialog = std::function<void(const OpenDialogOptions&, std::shared_ptr<OnceReply>)>;

void route_request(const Application& application, const CommandRequest& request,
                   const std::shared_ptr<OnceReply>& reply, const OpenDialog& open_dialog);

}  // namespace veltrana::shell
