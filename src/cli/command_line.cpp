/*
 * Turns the words after the program's name into one command-line run and its exit status, or into
 * no status at all when there are no words. The arguments pass down a chain: the logger model is
 * settled first and its option cut off, then help and version requests are answered, and only then
 * is a Session made for that model and the first word matched to a handler. Checking, formatting
 * and help are carried out here, while the other handlers get the same remaining words and
 * session. The table of subcommands feeds the help, but dispatch is a separate chain of
 * comparisons, so a new subcommand needs an entry in both.
 */
#include "cli/command_line.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/model.hpp"
#include "page/manifest.hpp"
#include "profiles/profile_store.hpp"
#include "session.hpp"
#include "subcommands.hpp"
#include "support/translate.hpp"

namespace veltrana::cli {
namespace {

using namespace detail;

// One row of the help. The usage text starts with the subcommand's own name and leaves out the
// program's, because both places that print it put the program's name in front.
struct Subcommand {
  std::string_view name;
  std::string_view usage;
  const char* help;  // in English, translated where it is shown
};

// The rows appear in the general help in this order. N_ only marks a help text, so the table can
// stay constexpr with the English literal in it; the lookup of the translation happens in
// run_help. The usage strings are not marked and are printed as they stand in every language.
constexpr Subcommand subcommands[] = {
    {"check", "check FILE...",
     N_("Reads each FILE as the window reads CONFIG.TXT and prints every warning and every error of its\n"
        "settings, one a line, as FILE: warning: ... or FILE: error: ... A file that names none of the\n"
        "settings is not a configuration, which is an error.\n"
        "Exit status: 0 when every file is valid, 1 when one is not, 2 when a file cannot be read.\n")},
    {"format", "format FILE [--in-place]",
     N_("Prints FILE as the window writes it after opening it: the canonical CONFIG.TXT text.\n"
        "With --in-place the file is replaced by that text in one step instead, keeping its mode and owner;\n"
        "a read-only file and one with other hard links are left as they are.\n"
        "Exit status: 0 when done, 2 when the file cannot be read or replaced.\n")},
    {"write", "write (FILE | --profile NAME | --profile-id ID | --default) [--all] [--yes] [--force]",
     N_("Checks the settings as the window does, then writes them as CONFIG.TXT to the one mounted logger,\n"
        "or with --all to every mounted logger in turn, one failure never stopping the others. Invalid\n"
        "settings write nothing, nor does a file that names none of the settings, unless --force takes it\n"
        "as the default settings. Prints \"MOUNT POINT: written\" or \"MOUNT POINT: failed: ...\" per "
        "logger\n"
        "and keeps a receipt of each write for the history. On a terminal it asks first; otherwise --yes\n"
        "is required. --profile NAME and --profile-id ID name a profile as 'profiles' does.\n"
        "Exit status: 0 when every logger was written, 1 when one was not, the settings are invalid or the\n"
        "file is not a configuration, 2 for bad usage, an unreadable file or a missing --yes.\n")},
    {"status", "status [--json]",
     N_("Lists the loggers found, mounted or not, each with its tag. With one logger mounted, prints its\n"
        "waiting CONFIG.TXT, its report (INFO.TXT) and whether it took the newest write, as the drive\n"
        "section says it.\n"
        "With --json the same as one JSON document, its times in UTC (ISO 8601).\n"
        "Exit status: 0 when done, 1 when the loggers or their files cannot be read.\n")},
    {"mount", "mount",
     N_("Mounts the one logger that is connected but not mounted, and prints its mount point.\n"
        "Exit status: 0 when mounted, 1 otherwise.\n")},
    {"eject", "eject [--all]",
     N_("Ejects the one mounted logger, or with --all each mounted logger in turn.\n"
        "Exit status: 0 when every logger was ejected, 1 otherwise.\n")},
    {"profiles",
     "profiles (list | show PROFILE | import FILE [--name NAME] [--force] | export PROFILE [FILE] | delete "
     "PROFILE)",
     N_("Lists, prints, imports, exports and deletes the stored profiles, as the window does. PROFILE is\n"
        "NAME or --id ID. A NAME is matched as the window tells names apart (in any letter case, spaces\n"
        "around it ignored), and \"Default\" is the built-in Default; a name several profiles share is\n"
        "refused, and --id ID (the first column of 'profiles list') picks one. An import is checked first\n"
        "and saved as the window writes it, under the name the window's Load... gives the file (with the\n"
        "day where that name is taken) or under --name NAME, which no other profile may have. A file that\n"
        "names none of the settings is not imported, unless --force takes it as the default settings.\n"
        "Exit status: 0 when done, 1 when the profile is unknown or invalid or the file is not a\n"
        "configuration, 2 for bad usage or files.\n")},
    {"history", "history [--logger UUID] [--csv | --jsonl]",
     N_("Lists the writes kept as receipts, written or failed, newest first, each with the tag its logger\n"
        "had then, or those to the logger with that file system UUID; with --csv as the window's history\n"
        "exports them (one line per write, each setting in its column), with --jsonl as the receipts are\n"
        "kept (one JSON record a line, with the exact text).\n"
        "Exit status: 0 when done, 1 when the history cannot be read.\n")},
    {"tag", "tag MOUNT-POINT [TAG | --clear]",
     N_("Prints the tag of the logger mounted at MOUNT-POINT, gives it TAG, or with --clear takes its tag\n"
        "away. A tag (a collar, animal or site id) is kept on this computer, never on the logger, by the\n"
        "logger's file system UUID, else its serial, so it follows the logger wherever it is mounted and "
        "goes\n"
        "into the receipt of each write to it. It is trimmed, at most 64 characters and one line; an empty\n"
        "TAG takes the tag away too. A logger that tells neither its UUID nor its serial cannot be tagged.\n"
        "Exit status: 0 when done, 1 when no logger is mounted there, it has no tag to print, or the tag\n"
        "is refused or cannot be kept, 2 for bad usage.\n")},
    {"tags", "tags",
     N_("Lists the tags kept on this computer, one a line: TAG, file system UUID and serial, tab-separated,\n"
        "\"-\" where the logger did not tell one.\n"
        "Exit status: 0 when done, 1 when the tags cannot be read.\n")},
    {"tracks", "tracks FILE... [--json]",
     N_("Prints what each FILE recorded, read as the window reads a logger's tracks: GPX, NMEA 0183 (RMC\n"
        "and GGA sentences; a line with a wrong checksum is skipped and counted) or a CSV whose header "
        "names\n"
        "latitude and longitude columns, known by their content, not their name. One line per track: the\n"
        "kind, start and end, duration, points, distance and top speed. FUSION files are listed with their\n"
        "size and time; any other file is said not to be a track. With --json one JSON document, its times\n"
        "in UTC (ISO 8601). Files larger than 256 MiB are refused.\n"
        "Exit status: 0 when every file was read, 2 for bad usage or a file that cannot be read.\n")},
    {"offload", "offload DEST [--all | --logger MOUNT-POINT] [--clear-after-verify] [--verbose]",
     N_("Copies every recording off the loggers (all but CONFIG.TXT and the file systems' own folders) into\n"
        "DEST/<tag or identity>/<date>/, each file verified by reading both sides back, with manifest.csv "
        "and\n"
        "manifest.jsonl beside them; files already there with the same bytes are kept. One line per logger;\n"
        "--verbose adds one per file. --clear-after-verify removes the copied files from a logger whose "
        "every\n"
        "file verified (never CONFIG.TXT or INFO.TXT). Without --all or --logger, the one logger mounted.\n"
        "Exit status: 0 when every file verified, 1 when some file or logger failed, 2 when nothing could "
        "be\n"
        "done.\n")},
    {"help", "help [SUBCOMMAND]", N_("Prints how to use the program, or one subcommand.\n")},
};

// Matches the whole name exactly, letter case included. The pointer leads into the constexpr
// table, so it stays valid for the whole run; an unknown name gives nullptr, which callers use
// both to refuse a word and to tell whether it is a subcommand at all.
const Subcommand* find_subcommand(std::string_view name) {
  for (const auto& subcommand : subcommands) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

// With several logger models the run must name one, so only then does the help say how.
void print_help(std::span<const Device> devices) {
  std::string text =
      _("Usage: {program} [SUBCOMMAND ...]\n\nWithout a subcommand the window opens. Subcommands:\n",
        {{"program", program}});
  // Only the usage lines are listed here; the longer help of a row is shown when that subcommand
  // is asked for by name.
  for (const auto& subcommand : subcommands)
    text += "  " + std::string(program) + " " + std::string(subcommand.usage) + "\n";
  text += "  " + std::string(program) + " --version\n";
  if (devices.size() > 1) {
    text += _("\nBefore the subcommand, --device ID names the logger model, one of {models}.\n",
              {{"models", device_ids_text(devices)}});
  }
  write(stdout, text);
}

// Starts with the file's path rather than the program's name, so that in a run over several files
// each failure can be matched to its file. Failures that concern no single file, such as a model
// that cannot be had, carry the program's name instead.
void report_file_failure(std::string_view path, std::string_view sentence) {
  write(stderr, std::string(path) + ": " + std::string(sentence) + "\n");
}

// Builds one line of the check's output. For the path a.txt and the level "warning" the plain form
// is "a.txt: warning: " followed by the message and a line break.
std::string finding_line(std::string_view path, const Finding& finding, std::string_view level,
                         std::string_view colour, bool coloured) {
  std::string line(path);
  line += ": ";
  if (coloured) {
    // The colour is a terminal attribute list such as "1;33" (bold yellow) and covers just the
    // level and its colon. The closing reset keeps the message and the lines after it in the
    // terminal's normal style.
    line += "\x1b[" + std::string(colour) + "m" + std::string(level) + ":\x1b[0m ";
  } else {
    line += std::string(level) + ": ";
  }
  return line + finding.message + "\n";
}

// Goes through every file even after one fails, and returns the gravest outcome met: trouble for a
// file that could not be read or checked, else invalid, else success. The model is fetched once,
// before the first file, so without it no file is read.
int run_check(std::span<const std::string_view> arguments, Session& session) {
  const Arguments operands = read_arguments(arguments, {});
  if (!operands.problem.empty()) return usage_error("check: " + operands.problem);
  if (operands.operands.empty()) return usage_error(_("check needs at least one FILE"));
  const Model* model = session.model(ModelPart::texts);
  if (model == nullptr) {
    write(stderr, std::string(program) + ": " + session.failure() + "\n");
    return trouble;
  }
  // Decided from stdout because the findings go there; failures on stderr are never coloured.
  const bool coloured = wants_colour(stdout);
  int status = success;
  for (const auto path : operands.operands) {
    auto text = profiles::read_text_file(path);
    if (!text) {
      // What earlier files printed may still sit in stdout's buffer. Flushing it first keeps the
      // failure after those lines when both streams end up in the same terminal or log.
      std::fflush(stdout);
      report_file_failure(path, text.error());
      // Overwrites an earlier invalid, since trouble outranks it.
      status = trouble;
      continue;
    }
    auto checked = model->check(text.value());
    if (!checked) {
      std::fflush(stdout);
      report_file_failure(path, checked.error());
      status = trouble;
      continue;
    }
    // The findings of one file are gathered and written together: warnings first, then the remark
    // that it is no configuration, then the errors.
    std::string lines;
    for (const auto& warning : checked->warnings)
      lines += finding_line(path, warning, "warning", "1;33", coloured);
    if (checked->not_configuration)
      lines += finding_line(path, *checked->not_configuration, "error", "1;31", coloured);
    for (const auto& error : checked->errors) lines += finding_line(path, error, "error", "1;31", coloured);
    write(stdout, lines);
    // A file that names none of the settings is reported apart from the errors, so valid alone
    // does not settle the matter; both conditions must hold.
    const bool takes = checked->valid && !checked->not_configuration;
    // Only a success is lowered to invalid. With an unreadable file followed by an invalid one the
    // status stays trouble, and in the opposite order it ends as trouble too.
    if (!takes && status == success) status = invalid;
  }
  return status;
}

// Reads, formats and measures the text before anything is put out, so a failure in any of these
// steps leaves stdout empty and the file untouched. The result then goes either to stdout or back
// into the file, never to both.
int run_format(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--in-place"}};
  const Arguments operands = read_arguments(arguments, options);
  if (!operands.problem.empty()) return usage_error("format: " + operands.problem);
  if (operands.operands.size() != 1) return usage_error(_("format needs exactly one FILE"));
  const Model* model = session.model(ModelPart::texts);
  if (model == nullptr) {
    write(stderr, std::string(program) + ": " + session.failure() + "\n");
    return trouble;
  }
  const std::string_view path = operands.operands.front();
  auto text = profiles::read_text_file(path);
  if (!text) {
    report_file_failure(path, text.error());
    return trouble;
  }
  auto formatted = model->format(text.value());
  if (!formatted) {
    report_file_failure(path, formatted.error());
    return trouble;
  }
  // Case mapping can make the text longer than what it came from ("ΐ" becomes three letters); what the
  // reader would refuse to open again is no configuration file, on stdout or in place.
  if (formatted->size() > profiles::configuration_file_bound) {
    report_file_failure(path, _("As the window writes it, the text would be larger than 1 MiB, more than a "
                                "configuration file may hold, so it was not written."));
    return trouble;
  }
  // Stdout gets the formatted text and nothing else, so it can be redirected into a file as it is.
  if (!operands.has("--in-place")) {
    write(stdout, formatted.value());
    return success;
  }
  if (auto written = profiles::rewrite_text_file(path, formatted.value()); !written) {
    report_file_failure(path, written.error());
    return trouble;
  }
  return success;
}

// Takes the words after "help": none prints the general list, one prints that subcommand's help,
// and more are refused. The --help forms also end up here, with either an empty list or just the
// subcommand's name.
int run_help(std::span<const std::string_view> arguments, std::span<const Device> devices) {
  if (arguments.empty()) {
    print_help(devices);
    return success;
  }
  if (arguments.size() > 1) return usage_error(_("help takes one SUBCOMMAND"));
  const Subcommand* subcommand = find_subcommand(arguments.front());
  if (subcommand == nullptr) return usage_error(_("no subcommand '{name}'", {{"name", arguments.front()}}));
  write(stdout, _("Usage: {program} {usage}\n\n", {{"program", program}, {"usage", subcommand->usage}}) +
                    _(subcommand->help));
  return success;
}

// The logger model `--device ID` names before the subcommand, or without it the table's one model. With
// several models in the table the option is needed; with one it may be given.
struct DeviceChoice {
  // Null means the choice failed; then the problem holds the sentence to show and the rest is
  // empty. When it is set, the rest is a view into the caller's arguments, which must outlive it.
  const Device* device = nullptr;
  std::span<const std::string_view> rest;
  std::string problem;
};

// Needs at least one argument, as it looks at the first without checking. The option counts only
// in first place: "--device r7350 check a.txt" gives the model r7350 and the rest "check a.txt",
// while a --device further on is left for the subcommand to judge.
DeviceChoice choose_device(std::span<const std::string_view> arguments, std::span<const Device> devices) {
  if (arguments.front() != "--device") {
    // The help and the version are the same for every model.
    const std::string_view first = arguments.front();
    // With several models "check a.txt" is refused for want of a model, but "help" goes through
    // with the table's first model standing in, which is harmless because help and version are
    // answered before the model is used.
    const bool any_model =
        devices.size() == 1 || first == "--help" || first == "-h" || first == "help" || first == "--version";
    if (any_model) return {&devices.front(), arguments, {}};
    return {
        nullptr,
        {},
        _("name the logger model with --device ID, one of {models}", {{"models", device_ids_text(devices)}})};
  }
  if (arguments.size() < 2)
    return {nullptr, {}, _("--device needs an ID, one of {models}", {{"models", device_ids_text(devices)}})};
  const std::string_view id = arguments[1];
  const Device* device = find_device(devices, id);
  if (device == nullptr) {
    // The unknown ID is whatever was typed, so its control characters and line breaks are escaped
    // before it is shown. The next message can print the ID as it is, because by then it has
    // matched a model in the table.
    return {nullptr,
            {},
            _("no logger model '{id}'; the known ones are {models}",
              {{"id", escape_controls(id, Breaks::escaped)}, {"models", device_ids_text(devices)}})};
  }
  // Refusing a bare "--device ID" also guarantees that the rest is never empty, which
  // run_device_subcommand relies on when it takes the first word.
  if (arguments.size() == 2) return {nullptr, {}, _("--device {id} needs a SUBCOMMAND", {{"id", id}})};
  return {device, arguments.subspan(2), {}};
}

// The order matters: help and version come first, then a --help among a subcommand's own words,
// and the handlers last, so asking for help never starts the work itself.
int run_device_subcommand(std::span<const std::string_view> arguments, const AssetTable& model_bundle,
                          const Device& device, std::span<const Device> devices) {
  const std::string_view first = arguments.front();
  const auto rest = arguments.subspan(1);
  if (first == "--help" || first == "-h") return run_help({}, devices);
  if (first == "--version") {
    if (!rest.empty()) return usage_error(_("--version takes no arguments"));
    write(stdout, std::string(program) + " " + std::string(built_in_manifest().version) + "\n");
    return success;
  }
  if (first == "help") return run_help(rest, devices);
  // "SUBCOMMAND --help" anywhere before "--" asks for that subcommand's help and does nothing else.
  if (find_subcommand(first) != nullptr) {
    // In "check a.txt --help" only "check" is passed on to the help. In "check -- --help" the scan
    // stops at "--", and the word reaches run_check as one of its arguments. An unknown first word
    // skips the scan and gets the error at the end.
    for (const auto argument : rest) {
      if (argument == "--") break;
      if (argument == "--help" || argument == "-h") return run_help(arguments.first(1), devices);
    }
  }
  // Made only after the help and version requests have returned, so those need no session. It
  // lives until the handler returns, and every handler borrows it by reference.
  Session session(model_bundle, device);
  if (first == "check") return run_check(rest, session);
  if (first == "format") return run_format(rest, session);
  if (first == "write") return run_write(rest, session);
  if (first == "status") return run_status(rest, session);
  if (first == "mount") return run_mount(rest, session);
  if (first == "eject") return run_eject(rest, session);
  if (first == "profiles") return run_profiles(rest, session);
  if (first == "history") return run_history(rest, session);
  if (first == "tag") return run_tag(rest, session);
  if (first == "tags") return run_tags(rest, session);
  if (first == "tracks") return run_tracks(rest, session);
  if (first == "offload") return run_offload(rest, session);
  // Reached when no handler matched; a leading dash only selects whether the word is called an
  // option or a subcommand in the message.
  if (first.starts_with('-')) return usage_error(_("unknown option '{option}'", {{"option", first}}));
  return usage_error(_("unknown subcommand '{name}'", {{"name", first}}));
}

int run_subcommand(std::span<const std::string_view> arguments, const AssetTable& model_bundle,
                   std::span<const Device> devices) {
  const DeviceChoice chosen = choose_device(arguments, devices);
  if (chosen.device == nullptr) return usage_error(chosen.problem);
  return run_device_subcommand(chosen.rest, model_bundle, *chosen.device, devices);
}

}  // namespace

// No arguments give nullopt rather than a status, which is how the caller learns that no
// subcommand was asked for. This check also provides the non-empty list that choose_device needs.
std::optional<int> run_command_line(std::span<const std::string_view> arguments,
                                    const AssetTable& model_bundle, std::span<const Device> devices) {
  if (arguments.empty()) return std::nullopt;
  // Comes before anything is read or printed, while finish_output runs after the last output. The
  // status handed to the caller is the one finish_output returns, not the subcommand's directly.
  hold_standard_streams();
  return finish_output(run_subcommand(arguments, model_bundle, devices));
}

}  // namespace veltrana::cli
