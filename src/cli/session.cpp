#include "session.hpp"

#include <unistd.h>

#include <cstdlib>

namespace veltrana::cli::detail {

void write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

bool wants_colour(std::FILE* stream) {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') return false;
  return ::isatty(::fileno(stream)) == 1;
}

int usage_error(const std::string& sentence) {
  write(stderr, std::string(program) + ": " + sentence + " (see '" + std::string(program) + " --help')\n");
  return trouble;
}

int failure(std::string_view sentence, int status) {
  std::fflush(stdout);
  write(stderr, std::string(program) + ": " + std::string(sentence) + "\n");
  return status;
}

const Model* Session::model() {
  if (!model_ && failure_.empty()) {
    auto script = serve_asset(bundle_, {}, "/model.js");
    if (!script) {
      failure_ = "The configuration model is missing from the program: " + script.error();
    } else if (auto loaded = Model::load(script.value().body); !loaded) {
      failure_ = loaded.error();
    } else {
      model_.emplace(std::move(loaded.value()));
    }
  }
  return model_ ? &*model_ : nullptr;
}

const volume::VolumeHost& Session::host() {
  if (!host_) host_.emplace(volume::this_host(volume::DiskServiceTries::until_unanswered));
  return *host_;
}

bool Arguments::has(std::string_view flag) const {
  for (const auto& [name, value] : options)
    if (name == flag) return true;
  return false;
}

std::optional<std::string_view> Arguments::value(std::string_view flag) const {
  std::optional<std::string_view> found;
  for (const auto& [name, value] : options)
    if (name == flag) found = value;
  return found;
}

Arguments read_arguments(std::span<const std::string_view> arguments, std::span<const OptionShape> allowed) {
  Arguments read;
  bool options_over = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (options_over || argument.size() < 2 || !argument.starts_with('-')) {
      read.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_over = true;
      continue;
    }
    const OptionShape* shape = nullptr;
    for (const auto& option : allowed)
      if (option.name == argument) shape = &option;
    if (shape == nullptr) {
      read.problem = "unknown option '" + std::string(argument) + "'";
      return read;
    }
    if (!shape->takes_value) {
      read.options.emplace_back(argument, std::nullopt);
    } else if (index + 1 == arguments.size()) {
      read.problem = "option '" + std::string(argument) + "' needs a value";
      return read;
    } else {
      read.options.emplace_back(argument, arguments[++index]);
    }
  }
  return read;
}

}  // namespace veltrana::cli::detail
