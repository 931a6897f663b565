// `profiles` and `history`: the profile store and the receipts of writes, as the window lists, imports,
// exports and deletes them.

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/profile_store.hpp"
#include "receipts/receipt_store.hpp"
#include "subcommands.hpp"
#include "support/time_text.hpp"
#include "support/translate.hpp"

namespace veltrana::cli::detail {

namespace {

// The store does not list this entry, so it is made here wherever the built-in is meant. The
// `built_in` flag is what later sends profile_text to the model's default text and makes
// profiles_delete refuse.
profiles::ProfileInfo built_in_default() {
  profiles::ProfileInfo info;
  info.id = "default";
  info.display_name = "Default";
  info.built_in = true;
  return info;
}

// One JSON array in the order of `listed`, "[]" when there are none. Both model calls that need
// the profiles, profilesNamed and importedProfileName, take this text.
std::string listed_json(const std::vector<profiles::ProfileInfo>& listed) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& info : listed) list.push_back(profiles::to_json(info));
  return list.dump();
}

// The entries `name` names, by the model's rule over the list the window shows (Default first).
Expected<std::vector<profiles::ProfileInfo>> profiles_named(std::string_view name,
                                                            const std::vector<profiles::ProfileInfo>& listed,
                                                            const Model& model) {
  const std::string json = listed_json(listed);
  // These are views, so `json` must stay a named variable that outlives the call; the same holds
  // for the other `texts` arrays here.
  const std::string_view texts[] = {json, name};
  auto answer = model.call_text("profilesNamed", texts);
  if (!answer) return answer.failure();
  // With exceptions off, a malformed answer parses to a discarded value. That is no array, so it
  // ends in the same failure as a wrong shape.
  const auto matches = nlohmann::json::parse(answer.value(), nullptr, false);
  const auto unknown = [] { return fail(_("The configuration model answered a name in an unknown shape.")); };
  if (!matches.is_array()) return unknown();
  std::vector<profiles::ProfileInfo> found;
  for (const auto& match : matches) {
    // contains() goes before each [] because reading a missing key of a const JSON object with []
    // is undefined. One bad entry fails the whole answer rather than being left out.
    if (!match.is_object() || !match.contains("builtIn") || !match["builtIn"].is_boolean() ||
        !match.contains("id") || !match["id"].is_string()) {
      return unknown();
    }
    // The built-in has no counterpart in `listed`, so the loop below would never find it.
    if (match["builtIn"].get<bool>()) {
      found.push_back(built_in_default());
      continue;
    }
    // The full entry comes from `listed`, and the result keeps the order of the model's answer. An
    // id that `listed` does not hold adds nothing.
    const auto id = match["id"].get<std::string>();
    for (const auto& info : listed)
      if (info.id == id) found.push_back(info);
  }
  return found;
}

// Folds the entries into one phrase, through a translated pattern so that a language can choose
// its own separator. The built-in and a stored profile with id a1, both named Default, give:
// default (the built-in Default), a1 ("Default").
std::string several_named(std::string_view name, const std::vector<profiles::ProfileInfo>& found,
                          std::string_view id_option) {
  std::string ids;
  for (const auto& info : found) {
    // TRANSLATORS: one profile of a list of those that share a name: {id} is its id, {name} its name.
    std::string item = info.built_in ? _("{id} (the built-in Default)", {{"id", info.id}})
                                     : _("{id} (\"{name}\")", {{"id", info.id}, {"name", info.display_name}});
    // TRANSLATORS: adds one more profile to the list of those that share a name.
    ids = ids.empty() ? std::move(item) : _("{list}, {item}", {{"list", ids}, {"item", item}});
  }
  // TRANSLATORS: {name} is the name asked for; {ids} the list of the profiles that have it; {option} the
  // option that takes an id (--id or --profile-id).
  return _("Several profiles are named \"{name}\": {ids}. Pick one by its id with {option} ID.",
           {{"name", name}, {"ids", ids}, {"option", id_option}});
}

}  // namespace

// An id is compared exactly, here; a name goes through the model's rule and must match just one
// entry. `id_option` serves only the message about several matches, so that it names the option
// the calling command really takes.
Expected<profiles::ProfileInfo> chosen_profile(std::string_view device_id, ProfileChoice choice,
                                               const Model& model, std::string_view id_option) {
  // The built-in entry is listed as "default"; the store never makes that id.
  if (choice.is_id && choice.text == "default") return built_in_default();
  // Read only after the built-in's id is dealt with, so asking for the id "default" works even
  // when the store cannot be listed. The name Default still needs the list, since other profiles
  // may share it.
  auto listed = profiles::list_profiles(device_id);
  if (!listed) return listed.failure();
  if (choice.is_id) {
    for (const auto& info : listed.value())
      if (info.id == choice.text) return info;
    return fail(_("No profile has the id \"{id}\" (see 'profiles list').", {{"id", choice.text}}));
  }
  auto found = profiles_named(choice.text, listed.value(), model);
  if (!found) return found.failure();
  if (found->empty()) return fail(_("No profile is named \"{name}\".", {{"name", choice.text}}));
  // Several matches are refused, not settled by taking the first: the caller may be about to
  // delete the one chosen.
  if (found->size() > 1) return fail(several_named(choice.text, found.value(), id_option));
  return found->front();
}

// The built-in has no stored text to load, so its text is the model's default; any other is loaded
// by its id, never by its name, which several profiles can share.
Expected<std::string> profile_text(std::string_view device_id, const profiles::ProfileInfo& info,
                                   const Model& model) {
  if (info.built_in) return model.default_text();
  return profiles::load_profile(device_id, info.id);
}

namespace {

// NAME, or the id after --id: exactly one of the two, among `operands` arguments.
std::optional<ProfileChoice> choice_of(const Arguments& read, std::size_t operands) {
  // `operands` counts the choice itself, and --id takes its value out of the operands, so one
  // fewer is expected then. For 1: NAME leaves one operand, --id ID leaves none. For 2, with a
  // FILE: NAME FILE leaves two, --id ID FILE one. `operands` must be at least 1, or front() below
  // could meet an empty list.
  const auto id = read.value("--id");
  if (read.operands.size() != operands - (id ? 1 : 0)) return std::nullopt;
  if (id) return ProfileChoice{*id, true};
  return ProfileChoice{read.operands.front(), false};
}

int profiles_list(std::string_view device_id, const Arguments& read) {
  if (!read.operands.empty()) return usage_error(_("profiles list takes no operands"));
  auto listed = profiles::list_profiles(device_id);
  if (!listed) return failure(listed.error(), invalid);
  // The built-in's row is written by hand, ahead of the stored ones, with a fixed note where the
  // others have their time.
  std::string text = "default\tDefault\t(built in)\n";
  for (const auto& info : listed.value()) {
    // A time that is absent or cannot be read shows as "-", so each row keeps three columns. Names
    // are escaped for the same reason: a tab or line break inside one would split its row.
    const auto updated = read_epoch_seconds(info.updated_at.value_or(""));
    text += info.id + "\t" + escape_controls(info.display_name, Breaks::escaped) + "\t" +
            (updated ? local_time_text(*updated) : "-") + "\n";
  }
  write(stdout, text);
  return success;
}

int profiles_show(const Arguments& read, Session& session) {
  const auto choice = choice_of(read, 1);
  if (!choice) return usage_error(_("profiles show needs exactly one NAME or --id ID"));
  const Model* model = session.model();
  if (model == nullptr) return failure(session.failure(), trouble);
  auto info = chosen_profile(session.device().id, *choice, *model, "--id");
  if (!info) return failure(info.error(), invalid);
  auto text = profile_text(session.device().id, info.value(), *model);
  if (!text) return failure(text.error(), invalid);
  // Written as it is, without escaping or an added line break, so that redirected output holds the
  // profile's own text.
  write(stdout, text.value());
  return success;
}

// The name --name gives, which must name no other profile (Default included), or else the name the
// window's Load… gives the file: its own, or with the day and a number where that is taken.
Expected<std::string> import_name(std::string_view device_id, const Arguments& read, std::string_view path,
                                  const Model& model) {
  auto listed = profiles::list_profiles(device_id);
  if (!listed) return listed.failure();
  const auto requested = read.value("--name");
  if (!requested) {
    const std::string json = listed_json(listed.value());
    const std::string_view texts[] = {json, path};
    // Without --name the model gets the whole list along with the path, since it has to see which
    // names are taken.
    return model.call_text("importedProfileName", texts);
  }
  auto found = profiles_named(*requested, listed.value(), model);
  if (!found) return found.failure();
  if (found->empty()) return std::string(*requested);
  // One match is enough to refuse, so only the first is told even if several profiles share the
  // name.
  const auto& taken = found->front();
  if (taken.built_in) {
    return fail(
        _("\"{name}\" is the built-in Default's name, so no profile was saved. Give another with --name "
          "NAME.",
          {{"name", *requested}}));
  }
  // TRANSLATORS: {name} is the name asked for; {id} the id of the profile that has it.
  return fail(
      _("A profile is already named \"{name}\" ({id}), so no profile was saved. Give another name with "
        "--name NAME.",
        {{"name", taken.display_name}, {"id", taken.id}}));
}

// Saving comes last: the file is read, checked, formatted and given a name first, so a failure in
// any of these leaves the store as it was.
int profiles_import(const Arguments& read, Session& session) {
  if (read.operands.size() != 1) return usage_error(_("profiles import needs exactly one FILE"));
  const Model* model = session.model();
  if (model == nullptr) return failure(session.failure(), trouble);
  const std::string_view path = read.operands.front();
  auto text = profiles::read_text_file(path);
  if (!text) return failure(std::string(path) + ": " + text.error(), trouble);
  auto checked = model->check(text.value());
  if (!checked) return failure(checked.error(), trouble);
  // TRANSLATORS: {file} is the file to import.
  constexpr Refusals refusals{
      N_("profiles import: {file} is not a configuration, so no profile was saved; add "
         "--force to take it anyway, as the default settings."),
      N_("profiles import: the settings are invalid, so no profile was saved.")};
  // refusal() has already printed the findings when it returns a status, so that status is passed
  // on without another message. --force lifts only the refusal of a text that is no configuration;
  // invalid settings are refused with it too.
  if (const auto refused = refusal(path, checked.value(), read.has("--force"), refusals)) {
    return *refused;
  }
  // The model's formatted text is what gets saved, not the bytes of the file.
  auto canonical = model->format(text.value());
  if (!canonical) return failure(canonical.error(), trouble);
  auto name = import_name(session.device().id, read, path, *model);
  if (!name) return failure(name.error(), invalid);
  auto saved = profiles::save_profile(session.device().id, name.value(), canonical.value(), std::nullopt);
  if (!saved) return failure(saved.error(), invalid);
  // The id is needed for a later --id, and the name may be one the model picked, so both are told.
  write(stdout, saved->id + "\t" + escape_controls(saved->display_name, Breaks::escaped) + "\n");
  return success;
}

int profiles_export(const Arguments& read, Session& session) {
  // Tried first without a FILE, then with one. "A" fits the first try as a name; "A out" fails it
  // and fits the second, as does "--id X out". Two operands beside --id fit neither.
  auto choice = choice_of(read, 1);
  if (!choice) choice = choice_of(read, 2);
  if (!choice) return usage_error(_("profiles export needs NAME or --id ID, then FILE if any"));
  const Model* model = session.model();
  if (model == nullptr) return failure(session.failure(), trouble);
  auto info = chosen_profile(session.device().id, *choice, *model, "--id");
  if (!info) return failure(info.error(), invalid);
  auto text = profile_text(session.device().id, info.value(), *model);
  if (!text) return failure(text.error(), invalid);
  // The index of FILE is the number of operands the choice used up. choice_of let through either
  // that many operands or one more, so `file_at` is a valid index once the two are known to
  // differ.
  const std::size_t file_at = choice->is_id ? 0 : 1;
  if (read.operands.size() == file_at) {
    write(stdout, text.value());
    return success;
  }
  const std::string_view file = read.operands[file_at];
  // The file is touched only now, with the text in hand, so a wrong name or a failed load leaves
  // an existing file alone.
  if (auto written = profiles::write_text_file(file, text.value()); !written) {
    return failure(std::string(file) + ": " + written.error(), trouble);
  }
  return success;
}

int profiles_delete(const Arguments& read, Session& session) {
  const auto choice = choice_of(read, 1);
  if (!choice) return usage_error(_("profiles delete needs exactly one NAME or --id ID"));
  const Model* model = session.model();
  if (model == nullptr) return failure(session.failure(), trouble);
  auto info = chosen_profile(session.device().id, *choice, *model, "--id");
  if (!info) return failure(info.error(), invalid);
  // The built-in can be reached by its id and by its name, so the check is made on the entry
  // found, not on the words given. It has to precede the delete, as the store has no such profile.
  if (info->built_in) return failure(_("The built-in Default profile cannot be deleted."), invalid);
  if (auto deleted = profiles::delete_profile(session.device().id, info->id); !deleted)
    return failure(deleted.error(), invalid);
  return success;
}

}  // namespace

int run_profiles(std::span<const std::string_view> arguments, Session& session) {
  if (arguments.empty()) return usage_error(_("profiles needs one of list, show, import, export, delete"));
  const std::string_view action = arguments.front();
  constexpr OptionShape import_options[] = {{"--name", true}, {"--force"}};
  constexpr OptionShape id_options[] = {{"--id", true}};
  // Stays empty for list and for an unknown action, so an option given there is reported as
  // unknown before the action is looked at. The action's own error, at the end, shows only when
  // the arguments read well.
  std::span<const OptionShape> options;
  if (action == "import") options = import_options;
  if (action == "show" || action == "export" || action == "delete") options = id_options;
  const Arguments read = read_arguments(arguments.subspan(1), options);
  if (!read.problem.empty()) return usage_error("profiles " + std::string(action) + ": " + read.problem);
  if (action == "list") return profiles_list(session.device().id, read);
  if (action == "show") return profiles_show(read, session);
  if (action == "import") return profiles_import(read, session);
  if (action == "export") return profiles_export(read, session);
  if (action == "delete") return profiles_delete(read, session);
  return usage_error(_("profiles has no action '{action}'", {{"action", action}}));
}

// Goes to stderr, so that the listing on stdout stays readable by other programs, and leaves the
// exit status alone.
void tell_skipped_receipts(std::size_t skipped) {
  if (skipped == 0) return;
  write(stderr, P_("{count} line(s) of the history could not be read and were skipped.",
                   "{count} line(s) of the history could not be read and were skipped.", skipped) +
                    "\n");
}

int run_history(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--logger", true}, {"--csv"}, {"--jsonl"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("history: " + read.problem);
  if (!read.operands.empty()) return usage_error(_("history takes no operands"));
  if (read.has("--csv") && read.has("--jsonl"))
    return usage_error(_("history takes --csv or --jsonl, not both"));
  // The value goes to the store as given and no drive is looked up, so the history of a logger
  // that is not mounted can be asked for.
  const auto uuid = read.value("--logger");
  auto list = uuid ? receipts::list_write_receipts(session.device().id, {std::string(*uuid), std::nullopt})
                   : receipts::list_all_write_receipts(session.device().id);
  if (!list) return failure(list.error(), invalid);
  tell_skipped_receipts(list->skipped);
  if (read.has("--csv")) {
    // Only the CSV form needs the model, so the other two work without loading it.
    const Model* model = session.model();
    if (model == nullptr) return failure(session.failure(), trouble);
    const std::string json = receipts::to_json(list.value()).dump();
    const std::string_view texts[] = {json};
    auto csv = model->call_text("historyCsv", texts);
    if (!csv) return failure(csv.error(), trouble);
    write(stdout, csv.value());
    return success;
  }
  std::string text;
  if (read.has("--jsonl")) {
    // Each record as the store keeps it, its exact text with it; newest first, as the other listings.
    for (const auto& record : list->records) {
      // Indent -1 keeps each record on one line, as JSONL needs. Text beyond ASCII stays
      // unescaped, and bytes that are not UTF-8 are replaced, where the default handler would
      // throw and lose the listing.
      text += record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
    write(stdout, text);
    return success;
  }
  for (const auto& record : list->records) {
    // `record` is const, so each key read with [] must be present: time, logger, profile, sha256
    // and the ones read inside them. Keys that older records may lack go through value() with a
    // default instead.
    const auto& logger = record["logger"];
    // Whatever is not a string, such as the null default of a missing tag or failure, becomes "-",
    // so the columns keep their places.
    const auto shown = [](const nlohmann::ordered_json& value) {
      return value.is_string() ? escape_controls(value.get<std::string>(), Breaks::escaped)
                               : std::string("-");
    };
    const auto time = read_utc_time(shown(record["time"]));
    // A record from before writes had an outcome was written.
    const auto outcome = record.value("outcome", std::string("written"));
    // A failed write carries its reason in the same column; one recorded without a reason reads
    // "failed: -".
    const std::string ended =
        outcome == "failed" ? "failed: " + shown(record.value("failure", nlohmann::ordered_json())) : outcome;
    // A receipt from before loggers had tags has none.
    const auto tag = logger.value("tag", nlohmann::ordered_json());
    // Seven columns parted by tabs, without a heading row. A time that cannot be parsed is shown
    // as the record has it, so the row is not lost.
    text += (time ? local_time_text(*time) : shown(record["time"])) + "\t" + shown(logger["mountPoint"]) +
            "\t" + shown(tag) + "\t" + shown(logger["fileSystemUuid"]) + "\t" +
            shown(record["profile"]["displayName"]) + "\t" + shown(record["sha256"]) + "\t" + ended + "\n";
  }
  write(stdout, text);
  return success;
}

}  // namespace veltrana::cli::detail
