// `profiles` and `history`: the profile store and the receipts of writes, as the window lists, imports,
// exports and deletes them.

#include <filesystem>
#include <string>
#include <vector>

#include "profiles/profile_store.hpp"
#include "receipts/receipt_store.hpp"
#include "subcommands.hpp"
#include "support/time_text.hpp"

namespace veltrana::cli::detail {

Expected<profiles::ProfileInfo> find_profile(std::string_view name) {
  auto listed = profiles::list_profiles(device_id);
  if (!listed) return listed.failure();
  // An id names one profile exactly; a display name may name several, which the user must tell apart.
  std::vector<const profiles::ProfileInfo*> found;
  for (const auto& info : listed.value()) {
    if (info.id == name) return info;
    if (info.display_name == name) found.push_back(&info);
  }
  if (found.empty()) return fail("No profile is named \"" + std::string(name) + "\".");
  if (found.size() > 1) {
    return fail("Several profiles are named \"" + std::string(name) +
                "\"; name one by its id (see 'profiles list').");
  }
  return *found.front();
}

namespace {

bool names_default(std::string_view name) { return name == "default" || name == "Default"; }

Expected<std::string> profile_text(std::string_view name, const Model& model) {
  if (names_default(name)) return model.default_text();
  auto info = find_profile(name);
  if (!info) return info.failure();
  return profiles::load_profile(device_id, info->id);
}

int profiles_list(const Arguments& read) {
  if (!read.operands.empty()) return usage_error("profiles list takes no operands");
  auto listed = profiles::list_profiles(device_id);
  if (!listed) return failure(listed.error(), invalid);
  std::string text = "default\tDefault\t(built in)\n";
  for (const auto& info : listed.value()) {
    const auto updated = read_epoch_seconds(info.updated_at.value_or(""));
    text += info.id + "\t" + info.display_name + "\t" + (updated ? local_time_text(*updated) : "-") + "\n";
  }
  write(stdout, text);
  return success;
}

int profiles_show(const Arguments& read, Session& session) {
  if (read.operands.size() != 1) return usage_error("profiles show needs exactly one NAME");
  const Model* model = session.model();
  if (model == nullptr) return failure(session.failure(), trouble);
  auto text = profile_text(read.operands.front(), *model);
  if (!text) return failure(text.error(), invalid);
  write(stdout, text.value());
  return success;
}

int profiles_import(const Arguments& read, Session& session) {
  if (read.operands.size() != 1) return usage_error("profiles import needs exactly one FILE");
  const Model* model = session.model();
  if (model == nullptr) return failure(session.failure(), trouble);
  const std::string_view path = read.operands.front();
  auto text = profiles::read_text_file(path);
  if (!text) return failure(std::string(path) + ": " + text.error(), trouble);
  auto checked = model->check(text.value());
  if (!checked) return failure(checked.error(), trouble);
  if (!checked->valid) {
    std::string lines;
    for (const auto& error : checked->errors) lines += std::string(path) + ": error: " + error.message + "\n";
    write(stderr, lines);
    return failure("profiles import: the settings are invalid, so no profile was saved.", invalid);
  }
  auto canonical = model->format(text.value());
  if (!canonical) return failure(canonical.error(), trouble);
  const std::string name =
      read.value("--name") ? std::string(*read.value("--name")) : std::filesystem::path(path).stem().string();
  auto saved = profiles::save_profile(device_id, name, canonical.value(), std::nullopt);
  if (!saved) return failure(saved.error(), invalid);
  write(stdout, saved->id + "\t" + saved->display_name + "\n");
  return success;
}

int profiles_export(const Arguments& read, Session& session) {
  if (read.operands.empty() || read.operands.size() > 2)
    return usage_error("profiles export needs NAME [FILE]");
  const Model* model = session.model();
  if (model == nullptr) return failure(session.failure(), trouble);
  auto text = profile_text(read.operands.front(), *model);
  if (!text) return failure(text.error(), invalid);
  if (read.operands.size() == 1) {
    write(stdout, text.value());
    return success;
  }
  if (auto written = profiles::write_text_file(read.operands[1], text.value()); !written) {
    return failure(std::string(read.operands[1]) + ": " + written.error(), trouble);
  }
  return success;
}

int profiles_delete(const Arguments& read) {
  if (read.operands.size() != 1) return usage_error("profiles delete needs exactly one NAME");
  if (names_default(read.operands.front()))
    return failure("The built-in Default profile cannot be deleted.", invalid);
  auto info = find_profile(read.operands.front());
  if (!info) return failure(info.error(), invalid);
  if (auto deleted = profiles::delete_profile(device_id, info->id); !deleted)
    return failure(deleted.error(), invalid);
  return success;
}

}  // namespace

int run_profiles(std::span<const std::string_view> arguments, Session& session) {
  if (arguments.empty()) return usage_error("profiles needs one of list, show, import, export, delete");
  const std::string_view action = arguments.front();
  constexpr OptionShape import_options[] = {{"--name", true}};
  const Arguments read =
      read_arguments(arguments.subspan(1), action == "import" ? std::span<const OptionShape>(import_options)
                                                              : std::span<const OptionShape>());
  if (!read.problem.empty()) return usage_error("profiles " + std::string(action) + ": " + read.problem);
  if (action == "list") return profiles_list(read);
  if (action == "show") return profiles_show(read, session);
  if (action == "import") return profiles_import(read, session);
  if (action == "export") return profiles_export(read, session);
  if (action == "delete") return profiles_delete(read);
  return usage_error("profiles has no action '" + std::string(action) + "'");
}

int run_history(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--logger", true}, {"--csv"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("history: " + read.problem);
  if (!read.operands.empty()) return usage_error("history takes no operands");
  const auto uuid = read.value("--logger");
  auto list = uuid ? receipts::list_write_receipts(device_id, {std::string(*uuid), std::nullopt})
                   : receipts::list_all_write_receipts(device_id);
  if (!list) return failure(list.error(), invalid);
  if (read.has("--csv")) {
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
  for (const auto& record : list->records) {
    const auto& logger = record["logger"];
    const auto shown = [](const nlohmann::ordered_json& value) {
      return value.is_string() ? value.get<std::string>() : std::string("-");
    };
    const auto time = read_utc_time(shown(record["time"]));
    text += (time ? local_time_text(*time) : shown(record["time"])) + "\t" + shown(logger["mountPoint"]) +
            "\t" + shown(logger["fileSystemUuid"]) + "\t" + shown(record["profile"]["displayName"]) + "\t" +
            shown(record["sha256"]) + "\n";
  }
  if (list->skipped > 0) {
    write(stderr,
          std::to_string(list->skipped) + " line(s) of the history could not be read and were skipped.\n");
  }
  write(stdout, text);
  return success;
}

}  // namespace veltrana::cli::detail
