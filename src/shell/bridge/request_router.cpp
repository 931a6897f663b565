#include "shell/request_router.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <ranges>
#include <string_view>
#include <utility>
#include <variant>

#include "shell/bridge_protocol.hpp"
#include "support/translate.hpp"

namespace veltrana::shell {
namespace {

std::string not_answered(std::string_view command) {
  // TRANSLATORS: {command} is the name of the page's command, such as write_config.
  return _("Command {command} was not answered", {{"command", command}});
}

}  // namespace

OnceReply::OnceReply(std::string command, Deliver deliver)
    : command_(std::move(command)), deliver_(std::move(deliver)) {}

OnceReply::~OnceReply() {
  if (!sent_) deliver_(reply_envelope(CommandReply{false, not_answered(command_)}));
}

void OnceReply::send(const CommandReply& reply) {
  if (sent_) return;
  send_envelope(reply_envelope(reply));
}

void OnceReply::send_envelope(const std::string& envelope) {
  if (sent_) return;
  // Set before delivering, so a send made from within the delivery finds it already true and does
  // not deliver twice.
  sent_ = true;
  deliver_(envelope);
}

namespace {

bool has_plugin(const Application& application, Plugin plugin) {
  return std::ranges::find(application.plugins, plugin) != application.plugins.end();
}

// Without the dialog plug-in these names are ordinary commands and go to the application.
bool is_dialog(const Application& application, const std::string& command) {
  return (command == open_dialog_command || command == save_dialog_command) &&
         has_plugin(application, Plugin::dialog);
}

bool is_menu_request(const Application& application, const std::string& command) {
  return command == set_menu_enabled_command && has_plugin(application, Plugin::menu);
}

bool is_notification_request(const Application& application, const std::string& command) {
  return command == send_notification_command && has_plugin(application, Plugin::notification);
}

// A host without notifications leaves the reply unanswered, which tells the page so. The desktop's
// service gives no answer worth waiting for: once handed over, the notification is sent.
void send_notification(const CommandPayload& payload, const std::shared_ptr<OnceReply>& reply,
                       const SendNotification& send) {
  const Expected<Notification> notification = parse_notification(payload);
  if (!notification) {
    reply->send(CommandReply{false, notification.error()});
    return;
  }
  if (!send) return;
  send(notification.value());
  reply->send(CommandReply{true, nullptr});
}

// A host without a menu leaves the reply unanswered, which tells the page so.
void set_menu_enabled(const CommandPayload& payload, const std::shared_ptr<OnceReply>& reply,
                      const SetMenuEnabled& apply) {
  const Expected<std::vector<MenuItemState>> states = parse_menu_enabled(payload);
  if (!states) {
    reply->send(CommandReply{false, states.error()});
    return;
  }
  if (!apply) return;
  // Applied before the reply, so the menu call has returned by the time the page hears of success.
  apply(states.value());
  reply->send(CommandReply{true, nullptr});
}

// The options are read at once, so a bad one is refused in the request's turn without a dialog; a good
// one opens the dialog on the main thread when the turn comes.
template <class Options>
void submit_dialog(CommandWorker& worker, Expected<Options> options, std::shared_ptr<OnceReply> reply,
                   const std::function<void(const Options&, std::shared_ptr<OnceReply>)>& show) {
  // The job only passes the step on, so the lane does not wait for the user and later requests run
  // while the dialog is open. `show` is held by reference: the handlers must outlive both job and
  // step.
  worker.submit([options = std::move(options), reply, &show]() -> CommandWorker::MainStep {
    if (!options) return [reply, failure = options.error()] { reply->send(CommandReply{false, failure}); };
    // A host without this dialog leaves the reply unanswered, which tells the page so.
    return [reply, chosen = options.value(), &show] {
      if (show) show(chosen, reply);
    };
  });
}

}  // namespace

CommandReply answer_command(const Application& application, const CommandRequest& request) {
  std::optional<CommandReply> answer;
  const ReplyChannel channel = [&answer](CommandReply given) {
    if (!answer) answer = std::move(given);
  };
  try {
    if (!application.commands || !application.commands(request, channel)) {
      return command_not_found(request.command);
    }
  } catch (const std::exception& error) {
    // TRANSLATORS: {command} is the name of the page's command, such as write_config; {reason} the
    // program's own reason, in English.
    return CommandReply{false, _("Command {command} failed: {reason}",
                                 {{"command", request.command}, {"reason", error.what()}})};
  } catch (...) {
    return CommandReply{false, _("Command {command} failed.", {{"command", request.command}})};
  }
  if (!answer) return CommandReply{false, not_answered(request.command)};
  return std::move(*answer);
}

namespace {

// The command runs where the job runs, which also writes its reply's envelope text; the main thread only
// hands the text to the page.
CommandWorker::Job answering_job(const Application& application, CommandRequest request,
                                 std::shared_ptr<OnceReply> reply) {
  return [&application, request = std::move(request), reply = std::move(reply)]() -> CommandWorker::MainStep {
    return [reply, envelope = reply_envelope(answer_command(application, request))] {
      reply->send_envelope(envelope);
    };
  };
}

}  // namespace

// Dialogs are settled before the application is asked, so its lane_of cannot move them.
CommandLane lane_for(const Application& application, const std::string& command) {
  if (is_dialog(application, command)) return CommandLane::other;
  return application.lane_of ? application.lane_of(command) : CommandLane::other;
}

void route_request(const Application& application, CommandRequest request, std::shared_ptr<OnceReply> reply,
                   const NativeHandlers& handlers, CommandLanes& lanes) {
  if (is_menu_request(application, request.command)) {
    set_menu_enabled(request.payload, reply, handlers.set_menu_enabled);
    return;
  }
  if (is_notification_request(application, request.command)) {
    send_notification(request.payload, reply, handlers.send_notification);
    return;
  }
  const CommandLane lane = lane_for(application, request.command);
  if (lane == CommandLane::drive && application.logger_of) {
    if (const std::optional<std::string> logger = application.logger_of(request)) {
      lanes.loggers().submit(*logger, answering_job(application, std::move(request), std::move(reply)));
      return;
    }
  }
  CommandWorker& worker = lanes.worker(lane);
  if (is_dialog(application, request.command)) {
    if (request.command == open_dialog_command) {
      submit_dialog(worker, parse_open_dialog_options(request.payload), std::move(reply), handlers.open);
    } else {
      submit_dialog(worker, parse_save_dialog_options(request.payload), std::move(reply), handlers.save);
    }
    return;
  }
  worker.submit(answering_job(application, std::move(request), std::move(reply)));
}

}  // namespace veltrana::shell
