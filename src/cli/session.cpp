#include "session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"

namespace veltrana::cli::detail {
namespace {

// Why the first write to stdout failed (its errno), 0 while none has. stdout is the process's own, so
// this is too; the failure is reported once, on the way out (finish_output).
int output_error = 0;

void note_output_error(int error_number) {
  if (output_error == 0) output_error = error_number != 0 ? error_number : EIO;
}

}  // namespace

void write(std::FILE* stream, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if (stream != stdout) return;
  // Each text is flushed whole, so that the reason of a failure is known here, where errno holds it;
  // a later fflush of a stream in error would only say that it failed. The subcommands build each
  // text before they write it, so this costs a system call per text, not per line.
  if (!written || std::fflush(stdout) != 0) note_output_error(errno);
}

void hold_standard_streams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Read-only, so that a write to a closed stdout still fails (EBADF) as it would have, while no file
    // the program opens can take its number and receive its output.
    const int held = ::open("/dev/null", O_RDONLY);
    if (held != fd && held >= 0) ::close(held);
  }
}

int finish_output(int status) {
  // As coreutils' close_stdout: the flush and the close are where a full disk or a closed stream shows.
  // A closed stdout that was never written to (EBADF with nothing pending) has lost nothing.
  if (std::fflush(stdout) != 0) note_output_error(errno);
  if (std::ferror(stdout) != 0) note_output_error(EIO);
  if (std::fclose(stdout) != 0 && errno != EBADF) note_output_error(errno);
  if (output_error == 0) return status;
  write(stderr, _("{program}: cannot write the output: {reason}\n",
                  {{"program", program}, {"reason", system_error_text(output_error)}}));
  return trouble;
}

std::string escape_controls(std::string_view text, Breaks breaks) {
  constexpr char digits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = decode_utf8(text);
    if (!decoded) {
      const auto byte = static_cast<unsigned char>(text.front());
      shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 0xf];
      text.remove_prefix(1);
      continue;
    }
    const char32_t code_point = decoded->code_point;
    const bool line_break =
        code_point == '\n' || code_point == '\t' || (code_point == '\r' && text.substr(1, 1) == "\n");
    if (line_break && breaks == Breaks::kept) {
      shown += static_cast<char>(code_point);
    } else if (code_point == '\n' || code_point == '\t' || code_point == '\r') {
      shown += code_point == '\n' ? "\\n" : code_point == '\t' ? "\\t" : "\\r";
    } else if (code_point < 0x20 || code_point == 0x7f) {
      shown += std::string("\\x") + digits[code_point >> 4] + digits[code_point & 0xf];
    } else if (code_point >= 0x80 && code_point < 0xa0) {
      shown += std::string("\\u00") + digits[code_point >> 4] + digits[code_point & 0xf];
    } else {
      shown += text.substr(0, decoded->length);
    }
    text.remove_prefix(decoded->length);
  }
  return shown;
}

bool wants_colour(std::FILE* stream) {
  const char* no_color = std::getenv("NO_COLOR");
  // NO_COLOR counts only when it is not empty.
  if (no_color != nullptr && *no_color != '\0') return false;
  return ::isatty(::fileno(stream)) == 1;
}

int usage_error(const std::string& sentence) {
  write(stderr, _("{program}: {sentence} (see '{program} --help')\n",
                  {{"program", program}, {"sentence", sentence}}));
  return trouble;
}

int failure(std::string_view sentence, int status) {
  // Flushed first, so that results already printed come before the sentence when both streams
  // share a terminal.
  std::fflush(stdout);
  write(stderr, std::string(program) + ": " + std::string(sentence) + "\n");
  return status;
}

std::optional<int> refusal(std::string_view name, const CheckResult& checked, bool force,
                           const Refusals& refusals) {
  const auto refuse = [&](const std::vector<Finding>& findings, const std::string& sentence) {
    std::string lines;
    for (const auto& finding : findings) lines += std::string(name) + ": error: " + finding.message + "\n";
    std::fflush(stdout);
    write(stderr, lines);
    return failure(sentence, invalid);
  };
  // Such a text reads as the defaults: written to every logger of a fleet, a stray file would reset them.
  if (checked.not_configuration && !force) {
    return refuse({*checked.not_configuration}, _(refusals.not_configuration, {{"file", name}}));
  }
  if (!checked.valid) return refuse(checked.errors, _(refusals.invalid));
  return std::nullopt;
}

namespace {

// The page's catalogue for the first of the user's languages it has one for, by the whole tag, then by
// the language alone, as the page picks it in the window; English, the source, needs none.
std::optional<std::string> chosen_catalogue(const AssetTable& bundle, std::span<const std::string> tags) {
  for (const auto& tag : tags) {
    const std::string language = tag.substr(0, tag.find('-'));
    for (const auto& name : {tag, language}) {
      if (name == "en") return std::nullopt;
      // The table serves some document for any path; only the catalogue's own key is the catalogue.
      const std::string key = "/messages-" + name + ".json";
      if (auto found = serve_asset(bundle, {}, key); found && found->path == key)
        return std::move(found.value().body);
    }
  }
  return std::nullopt;
}

}  // namespace

Status Session::speak_the_users_language(const Model& model) {
  if (!tags_) {
    tags_ = language_tags();
    catalogue_ = chosen_catalogue(bundle_, *tags_);
  }
  // Plain English is what a model speaks until told otherwise: the C locale's runs (scripts, the checks
  // of a build) do not pay for telling it so.
  if (!catalogue_ && tags_->size() == 1 && tags_->front() == "en") return Done{};
  return model.use_language(*tags_, catalogue_);
}

const Model* Session::model(ModelPart part) {
  const bool enough = model_ && (part == ModelPart::texts || loaded_part_ == ModelPart::whole);
  if (!enough && failure_.empty()) {
    const bool texts = part == ModelPart::texts;
    auto script = serve_asset(bundle_, {}, texts ? "/text-model.js" : "/model.js");
    if (!script) {
      failure_ =
          _("The configuration model is missing from the program: {reason}", {{"reason", script.error()}});
    } else if (auto loaded =
                   Model::load(script.value().body, texts ? Engine::interpreted : Engine::compiling);
               !loaded) {
      failure_ = loaded.error();
    } else if (auto spoken = speak_the_users_language(loaded.value()); !spoken) {
      failure_ = spoken.error();
    } else if (auto selected = loaded.value().select_device(device_.id); !selected) {
      failure_ = selected.error();
    } else {
      model_.emplace(std::move(loaded.value()));
      loaded_part_ = part;
    }
  }
  return failure_.empty() ? &*model_ : nullptr;
}

const Model* Session::track_reader() {
  if (!track_reader_ && failure_.empty()) {
    auto script = serve_asset(bundle_, {}, "/tracks.js");
    if (!script) {
      failure_ = _("The track reader is missing from the program: {reason}", {{"reason", script.error()}});
    } else if (auto loaded = Model::load(script.value().body); !loaded) {
      failure_ = loaded.error();
    } else if (auto spoken = speak_the_users_language(loaded.value()); !spoken) {
      failure_ = spoken.error();
    } else {
      track_reader_.emplace(std::move(loaded.value()));
    }
  }
  return failure_.empty() ? &*track_reader_ : nullptr;
}

// A command line's run is the whole of its process, which ends right after it; the system then takes
// the memory back at once. JavaScriptCore would first take the context and its heap down, about a
// millisecond, a tenth of a whole check. So the model stays until the process ends, held from here,
// where a leak checker still finds it.
Session::~Session() {
  static auto* const kept_to_the_end = new std::vector<Model>();
  if (model_) kept_to_the_end->push_back(std::move(*model_));
  if (track_reader_) kept_to_the_end->push_back(std::move(*track_reader_));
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

// A repeated flag answers with its last value.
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
      read.problem = _("unknown option '{option}'", {{"option", argument}});
      return read;
    }
    // Taking the last of two values would act on one the user may not have meant.
    if (read.has(argument)) {
      read.problem = _("option '{option}' is given twice", {{"option", argument}});
      return read;
    }
    if (!shape->takes_value) {
      read.options.emplace_back(argument, std::nullopt);
    } else if (index + 1 == arguments.size()) {
      read.problem = _("option '{option}' needs a value", {{"option", argument}});
      return read;
    } else {
      read.options.emplace_back(argument, arguments[++index]);
    }
  }
  return read;
}

}  // namespace veltrana::cli::detail
