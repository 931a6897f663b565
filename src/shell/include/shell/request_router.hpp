#pragma once

// Where one request of the page goes: a plug-in's own command, or the program's command handler, on the
// lane the application names for it. Every request gets exactly one reply, whatever the handler does, and
// the replies of one lane come in the order of its requests: each request waits on its lane's queue for
// the earlier ones of that lane, never for those of the other.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/command_lanes.hpp"
#include "shell/dialog_options.hpp"
#include "shell/menu.hpp"
#include "shell/notification.hpp"
#include "shell/request.hpp"
#include "shell/shell.hpp"

namespace veltrana::shell {

// Delivers the first reply it is given and drops the rest. A request that was never answered is
// answered with a failure when the last holder lets go, so the page's promise always settles.
class OnceReply {
 public:
  // Hands the finished envelope text (reply_envelope) to the page.
  using Deliver = std::function<void(const std::string& envelope)>;

  OnceReply(std::string command, Deliver deliver);
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;
  ~OnceReply();

  // Builds the envelope on the calling thread: for small replies made on the main thread.
  void send(const CommandReply& reply);
  // An envelope built elsewhere, so that a large answer is not serialised on the main thread.
  void send_envelope(const std::string& envelope);

 private:
  std::string command_;
  Deliver deliver_;
  bool sent_ = false;
};

// Show the host's file dialogs and answer through the reply once the user has chosen.
using OpenDialog = std::function<void(const OpenDialogOptions&, std::shared_ptr<OnceReply>)>;
using SaveDialog = std::function<void(const SaveDialogOptions&, std::shared_ptr<OnceReply>)>;
// Enables and disables the menu items the page named; called on the main thread.
using SetMenuEnabled = std::function<void(const std::vector<MenuItemState>&)>;
// Hands a notification to the desktop; called on the main thread.
using SendNotification = std::function<void(const Notification&)>;

// What the host does on the main thread for the plug-ins' requests.
struct NativeHandlers {
  OpenDialog open = {};
  SaveDialog save = {};
  SetMenuEnabled set_menu_enabled = {};
  SendNotification send_notification = {};
};

// The program's answer to one command request, on the calling thread: its reply, "Command <name> not
// found", "... was not answered" when the handler gave none, or the failure it threw.
CommandReply answer_command(const Application& application, const CommandRequest& request);

// The lane a request runs on: the application's choice for its command, CommandLane::other for the
// dialogs and wherever the application has none.
CommandLane lane_for(const Application& application, const std::string& command);

// Queues the request on its lane, or, for a drive-lane request that names one logger
// (Application::logger_of), on that logger's worker. A command runs on that lane's thread, which also writes
// its reply's envelope text; the main thread only hands the text to the page. A dialog opens on the main
// thread when the request's turn comes, and answers once the user has chosen. The menu's enabled items are
// applied, and a notification sent, at once, here, since they wait for nothing the lanes do. Called on the
// main thread; `application` and `handlers` must outlive the lanes' jobs.
void route_request(const Application& application, CommandRequest request, std::shared_ptr<OnceReply> reply,
                   const NativeHandlers& handlers, CommandLanes& lanes);

}  // namespace veltrana::shell
