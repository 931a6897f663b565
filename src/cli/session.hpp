#pragma once

// What every subcommand shares: the program's name and exit statuses, the streams, and the model,
// loaded on first use. Private to the command line.

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/model.hpp"
#include "page/asset_table.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::cli::detail {

inline constexpr std::string_view program = "veltrana-config";
// The one device the program knows; the stores and the drive search are keyed by it.
inline constexpr std::string_view device_id = "r7350";

enum Exit : int { success = 0, invalid = 1, trouble = 2 };

void write(std::FILE* stream, std::string_view text);
// Colour only for a person at a terminal, and never when they asked for none (https://no-color.org).
bool wants_colour(std::FILE* stream);
// "veltrana-config: <sentence> (see 'veltrana-config --help')" on stderr; answers `trouble`.
int usage_error(const std::string& sentence);
// "veltrana-config: <sentence>" on stderr; answers `status`.
int failure(std::string_view sentence, int status);

class Session {
 public:
  explicit Session(const AssetTable& bundle) : bundle_(bundle) {}

  // None when the bundle cannot be evaluated; failure() then says why.
  const Model* model();
  const std::string& failure() const { return failure_; }

  // This computer's host for the run, made on first use. A disk service that did not answer once is not
  // asked again in this run: a stalled system bus then costs its bound once, not at every step.
  const volume::VolumeHost& host();

 private:
  const AssetTable& bundle_;
  std::optional<volume::VolumeHost> host_;
  std::optional<Model> model_;
  std::string failure_;
};

// The flags a subcommand allows, and its other arguments in order. Options come before "--"; after it
// every argument is an operand, even one that starts with "-". A flag that takes a value is written
// "--name VALUE".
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
