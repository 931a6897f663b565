#include "shell/request_router.hpp"

#include <algorithm>
#include <exception>
#include <optional>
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
    return CommandReply{false, "Command " + request.command + " failed: " + error.what()};
  } catch (...) {
    return CommandReply{false, "Command " + request.command + " failed."};
  }
  if (!answer) return CommandReply{false, "Command " + request.command + " was not answered"};
  return std::move(*answer);
}

void route_request(const Application& application, CommandRequest request, std::shared_ptr<OnceReply> reply,
                   const OpenDialog& open_dialog, CommandWorker& worker) {
  if (request.command == open_dialog_command && has_plugin(application, Plugin::dialog)) {
    Expected<OpenDialogOptions> options = parse_open_dialog_options(request.payload);
    worker.submit([options = std::move(options), reply, &open_dialog]() -> CommandWorker::MainStep {
      if (!options) return [reply, failure = options.error()] { reply->send(CommandReply{false, failure}); };
      return [reply, chosen = options.value(), &open_dialog] { open_dialog(chosen, reply); };
    });
    return;
  }
  worker.submit([&application, request = std::move(request), reply]() -> CommandWorker::MainStep {
    return [reply, answer = answer_command(application, request)] { reply->send(answer); };
  });
}

}  // namespace veltrana::shell
