#pragma once

// What every subcommand shares: the program's name and exit statuses, the streams, and the model,
// loaded on first use. Private to the command line.

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/model.hpp"
#include "page/asset_table.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::cli::detail {

inline constexpr std::string_view program = "veltrana-config";

enum Exit : int { success = 0, invalid = 1, trouble = 2 };

// A failed write to stdout is kept for finish_output; stderr has nowhere to report its own failures.
void write(std::FILE* stream, std::string_view text);
// A standard stream that was closed gets /dev/null read-only in its place, before anything is opened:
// otherwise the next file opened would take its number and the program's output would land in it.
void hold_standard_streams();
// On the way out of the command line: flushes and closes stdout and answers `status`, or `trouble` with
// "veltrana-config: cannot write the output: <reason>" on stderr when any of the output was lost.
int finish_output(int status);
// Text from a logger's files, a store or a file, made safe to show: each control character a terminal
// would act on (one that clears the screen, sets the title or the clipboard) becomes an escape such as
// \x1b or \u009b, as does each byte that is not UTF-8. With `kept`, newlines, tabs and the CR of a CRLF
// stay as they are (a file's text); with `escaped` they become \n, \t and \r (a field of a listing
// whose lines and tabs are its structure). A backslash stays as it is, so the result is only for reading.
enum class Breaks { kept, escaped };
std::string escape_controls(std::string_view text, Breaks breaks);
// Colour only for a person at a terminal, and never when they asked for none (https://no-color.org).
bool wants_colour(std::FILE* stream);
// "veltrana-config: <sentence> (see 'veltrana-config --help')" on stderr; answers `trouble`.
int usage_error(const std::string& sentence);
// "veltrana-config: <sentence>" on stderr; answers `status`.
int failure(std::string_view sentence, int status);

// The command's two refusals of a checked text, whole sentences marked with N_(): of a text that is not
// a configuration, naming its `{file}`, and of invalid settings.
struct Refusals {
  const char* not_configuration;
  const char* invalid;
};

// What `write` and `profiles import` refuse in a checked text before they do anything, as their error lines
// ("NAME: error: ..." on stderr) and one of `refusals` ("veltrana-config: write: ..., so nothing was
// written."): invalid settings, and unless `force` a text that is not a configuration. None when the text
// is taken.
std::optional<int> refusal(std::string_view name, const CheckResult& checked, bool force,
                           const Refusals& refusals);

// What of the model a subcommand evaluates: the reader, writer and rules alone (check and format need
// no more), or the whole model.
enum class ModelPart { texts, whole };

class Session {
 public:
  // `device`: the logger model the run works on; the stores and the drive search are keyed by its id.
  Session(const AssetTable& bundle, const Device& device) : bundle_(bundle), device_(device) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Leaves the model to the end of the process: see session.cpp.
  ~Session();

  // None when the bundle cannot be evaluated; failure() then says why. The whole model serves the texts'
  // part too.
  const Model* model(ModelPart part = ModelPart::whole);
  const std::string& failure() const { return failure_; }
  // The page's track reader (tracks.js), a bundle of its own: `tracks` needs none of the settings model.
  // None when it cannot be evaluated; failure() then says why.
  const Model* track_reader();
  const Device& device() const { return device_; }

  // This computer's host for the run, made on first use. A disk service that did not answer once is not
  // asked again in this run: a stalled system bus then costs its bound once, not at every step.
  const volume::VolumeHost& host();

 private:
  // Tells a loaded bundle the user's languages and the catalogue of the one chosen, found once a run.
  Status speak_the_users_language(const Model& model);

  const AssetTable& bundle_;
  const Device& device_;
  std::optional<volume::VolumeHost> host_;
  std::optional<Model> model_;
  std::optional<Model> track_reader_;
  ModelPart loaded_part_ = ModelPart::texts;
  std::string failure_;
  std::optional<std::vector<std::string>> tags_;
  std::optional<std::string> catalogue_;
};

// The flags a subcommand allows, and its other arguments in order. Options come before "--"; after it
// every argument is an operand, even one that starts with "-". A flag that takes a value is written
// "--name VALUE". A flag given twice is a problem, as is one the subcommand does not allow.
struct Arguments {
  std::vector<std::string_view> operands;
  std::vector<std::pair<std::string_view, std::optional<std::string_view>>> options;
  std::string problem;

  bool has(std::string_view flag) const;
  std::optional<std::string_view> value(std::string_view flag) const;
};

struct OptionShape {
  std::string_view name;
  bool takes_value = false;
};

Arguments read_arguments(std::span<const std::string_view> arguments, std::span<const OptionShape> allowed);

}  // namespace veltrana::cli::detail
