#include "shell/request_router.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "shell/bridge_protocol.hpp"

namespace veltrana::shell {

OnceReply::OnceReply(std::string command, Deliver deliver)
    : command_(std::move(command)), deliver_(std::move(deliver)) {}

OnceReply::~OnceReply() {
  if (!sent_) deliver_(CommandReply{false, "Command " + command_ + " was not answered"});
}

void OnceReply::send(CommandReply reply) {
  if (sent_) return;
  sent_ = true;
  deliver_(reply);
}

namespace {

bool has_plugin(const Application& application, Plugin plugin) {
  return std::ranges::find(application.plugins, plugin) != application.plugins.end();
}

}  // namespace

void route_request(const Application& application, const CommandRequest& request,
                   const std::shared_ptr<OnceReply>& reply, const OpenDialog& open_dialog) {
  if (request.command == open_dialog_command && has_plugin(application, Plugin::dialog)) {
    Expected<OpenDialogOptions> options = parse_open_dialog_options(request.payload);
    if (!options) {
      reply->send(CommandReply{false, options.error()});
      return;
    }
    open_dialog(options.value(), reply);
    return;
  }

  const ReplyChannel channel = [reply](CommandReply answer) { reply->send(std::move(answer)); };
  bool known = false;
  try {
    known = application.commands && application.commands(request, channel);
  } catch (const std::exception& error) {
    reply->send(CommandReply{false, "Command " + request.command + " failed: " + error.what()});
    return;
  } catch (...) {
    reply->send(CommandReply{false, "Command " + request.command + " failed."});
    return;
  }
  if (!known) reply->send(command_not_found(request.command));
}

}  // namespace veltrana::shell
