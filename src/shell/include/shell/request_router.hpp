#pragma once

// Where one request of the page goes: a plug-in's own command, or the program's command handler. Every
// request gets exactly one reply, whatever the handler does, and the replies come in the order of the
// requests: each request waits on the command worker's queue for the ones before it.

#include <functional>
#include <memory>
#include <string>

#include "shell/command_worker.hpp"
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

// The program's answer to one command request, on the calling thread: its reply, "Command <name> not
// found", "... was not answered" when the handler gave none, or the failure it threw.
CommandReply answer_command(const Application& application, const CommandRequest& request);

// Queues the request on the worker. A command runs on the worker's thread and its reply settles the
// page's promise on the main thread; the dialog opens on the main thread when the request's turn comes,
// and answers once the user has chosen. Called on the main thread; `application` and `open_dialog` must
// outlive the worker's jobs.
void route_request(const Application& application, CommandRequest request, std::shared_ptr<OnceReply> reply,
                   const OpenDialog& open_dialog, CommandWorker& worker);

}  // namespace veltrana::shell
