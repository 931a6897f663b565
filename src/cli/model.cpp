/*
 * Runs a JavaScript bundle inside JavaScriptCore and turns its answers into C++ values or
 * failures. Loading fixes the engine, creates a context, installs a host object, evaluates the
 * script and checks that it left its interface object behind; later calls fetch that object again
 * by name. Texts go in as JavaScript strings and come back as one string, which the check parses
 * as JSON and verifies field by field. The context is the shared state: a pending exception stays
 * in it, so each step that can throw is followed by a look for one, which is cleared as it becomes
 * a failure.
 */
#include "cli/model.hpp"

#include <glib-object.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "support/time_text.hpp"
#include "support/translate.hpp"

namespace veltrana::cli {
namespace {

constexpr const char* api_name = "veltranaModel";

// The script's exception as one sentence, `sentence` (marked with N_()) with the script's `{reason}`, and
// the context made ready for the next call.
Failure exception_failure(JSCContext* context, const char* sentence) {
  // The context owns this exception, so its text has to be taken before the clearing below lets it
  // go.
  JSCException* exception = jsc_context_get_exception(context);
  std::string detail = _("no reason given");
  if (exception != nullptr) {
    g_autofree char* text = jsc_exception_to_string(exception);
    if (text != nullptr) detail = text;
  }
  // Left in place, the exception would make the next call's check report a failure that is not its
  // own.
  jsc_context_clear_exception(context);
  // A script's message may end its own sentence; the failure ends it once.
  if (!detail.ends_with('.')) detail += '.';
  return fail(_(sentence, {{"reason", detail}}));
}

// A JavaScript string from UTF-8 bytes, which may hold a NUL: the text of a file, as read.
GRef<JSCValue> string_value(JSCContext* context, std::string_view text) {
  g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
  return GRef<JSCValue>(jsc_value_new_string_from_bytes(context, bytes));
}

std::string string_of(JSCValue* value) {
  // Read with its length rather than as a C string, so a NUL inside the text does not cut it
  // short.
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // GLib may answer null for zero bytes; the empty literal then stands in.
  return std::string(data == nullptr ? "" : data, size);
}

// All or nothing: one item without a string `message` refuses the whole list. An empty array gives
// no findings, while null is refused like any other non-array.
Expected<std::vector<Finding>> findings_of(const nlohmann::json& list) {
  if (!list.is_array()) return fail(_("The configuration model answered a check in an unknown shape."));
  std::vector<Finding> findings;
  for (const auto& item : list) {
    if (!item.is_object() || !item.contains("message") || !item["message"].is_string()) {
      return fail(_("The configuration model answered a check in an unknown shape."));
    }
    findings.push_back(Finding{.message = item["message"].get<std::string>()});
  }
  return findings;
}

// veltranaHost.localTime(seconds): the model's texts show a time as the rest of the program's output
// does. JavaScriptCore takes the returned string over.
char* local_time_for_model(double seconds, gpointer) {
  // Rounding NaN, an infinity or a number too large for the integer gives no defined result, so
  // such input becomes 0, the epoch. Fractions round to the nearest second: 12.6 becomes 13.
  const bool usable = std::isfinite(seconds) && std::abs(seconds) < 1e15;
  const auto at = std::chrono::sys_seconds{std::chrono::seconds{usable ? std::llround(seconds) : 0}};
  return g_strdup(local_time_text(at).c_str());
}

void give_host(JSCContext* context) {
  g_autoptr(JSCValue) host = jsc_value_new_object(context, nullptr, nullptr);
  // The types declared here must match the C function's signature: one double in, one allocated
  // string out.
  g_autoptr(JSCValue) local_time =
      jsc_value_new_function(context, "localTime", G_CALLBACK(local_time_for_model), nullptr, nullptr,
                             G_TYPE_STRING, 1, G_TYPE_DOUBLE);
  jsc_value_object_set_property(host, "localTime", local_time);
  jsc_context_set_value(context, "veltranaHost", host);
}

void choose_engine(Engine engine) {
  // Shared by the whole process: a later load that asks for the other engine runs without error on
  // the first one's choice.
  static std::once_flag chosen;
  std::call_once(chosen, [engine] {
    if (engine == Engine::interpreted) jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, FALSE);
  });
}

}  // namespace

Expected<Model> Model::load(std::string_view script, Engine engine) {
  choose_engine(engine);
  GRef<JSCContext> context(jsc_context_new());
  // Installed before the evaluation, so the script can already find the host object while its top
  // level runs.
  give_host(context.get());
  // The bundle's value is of no use: it leaves its interface on the global object.
  GRef<JSCValue> evaluated(
      jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
  if (jsc_context_get_exception(context.get()) != nullptr) {
    return exception_failure(context.get(),
                             // TRANSLATORS: {reason} is the script's own message, in English, ending with
                             // its full stop.
                             N_("The configuration model failed while it was loaded: {reason}"));
  }
  g_autoptr(JSCValue) api = jsc_context_get_value(context.get(), api_name);
  // An absent global arrives as JavaScript's undefined, not as null, so the object test is what
  // catches it. The other methods use the interface object without testing it again and rely on
  // this check.
  if (api == nullptr || !jsc_value_is_object(api)) {
    return fail(_("The configuration model built into the program is damaged: it offers no checks."));
  }
  return Model(std::move(context));
}

Status Model::use_language(std::span<const std::string> tags,
                           std::optional<std::string_view> catalogue) const {
  g_autoptr(JSCValue) api = jsc_context_get_value(context_.get(), api_name);
  g_autoptr(JSCValue) offered = jsc_value_object_get_property(api, "useLanguage");
  if (offered == nullptr || !jsc_value_is_function(offered)) return done;
  std::vector<const char*> names;
  for (const auto& tag : tags) names.push_back(tag.c_str());
  // GLib's string arrays end with a null pointer; with no tags this alone makes an empty
  // JavaScript array. The other pointers borrow from `tags`.
  names.push_back(nullptr);
  GRef<JSCValue> list(jsc_value_new_array_from_strv(context_.get(), names.data()));
  // The copy supplies the terminating NUL that a view does not promise. Without a catalogue, the
  // JSON text `null` hands the script a JavaScript null.
  const std::string json(catalogue.value_or("null"));
  GRef<JSCValue> messages(jsc_value_new_from_json(context_.get(), json.c_str()));
  // Malformed JSON raises an exception in the context, so it is caught here, before the function
  // is invoked with a bad value.
  if (jsc_context_get_exception(context_.get()) != nullptr || messages == nullptr) {
    return exception_failure(context_.get(),
                             N_("The configuration model failed while it read its catalogue: {reason}"));
  }
  JSCValue* arguments[] = {list.get(), messages.get()};
  GRef<JSCValue> result(jsc_value_object_invoke_methodv(api, "useLanguage", 2, arguments));
  if (jsc_context_get_exception(context_.get()) != nullptr) {
    return exception_failure(context_.get(),
                             N_("The configuration model failed while it took the language: {reason}"));
  }
  return done;
}

Expected<GRef<JSCValue>> Model::call(const char* method, std::span<const std::string_view> texts) const {
  g_autoptr(JSCValue) api = jsc_context_get_value(context_.get(), api_name);
  std::vector<GRef<JSCValue>> values;
  // Borrowed pointers for the C call; `values` holds the references and must outlive it. Growth of
  // that vector moves the wrappers, not the JavaScript values they point to.
  std::vector<JSCValue*> arguments;
  for (const auto text : texts) {
    values.push_back(string_value(context_.get(), text));
    arguments.push_back(values.back().get());
  }
  GRef<JSCValue> result(
      jsc_value_object_invoke_methodv(api, method, static_cast<guint>(arguments.size()), arguments.data()));
  // Looked at before the result, since a call that threw has no usable answer and would otherwise
  // be reported as a damaged bundle.
  if (jsc_context_get_exception(context_.get()) != nullptr) {
    return exception_failure(context_.get(),
                             N_("The configuration model failed while it read the text: {reason}"));
  }
  // No other type is accepted: converting to a string would turn undefined into the word
  // "undefined" and pass it on as an answer.
  if (result == nullptr || !jsc_value_is_string(result.get())) {
    // TRANSLATORS: {method} is the name of the model's function that was called, such as check.
    return fail(_("The configuration model built into the program is damaged: {method} gave no text.",
                  {{"method", method}}));
  }
  return result;
}

Expected<std::string> Model::call_text(const char* method, std::span<const std::string_view> texts) const {
  auto answer = call(method, texts);
  if (!answer) return answer.failure();
  return string_of(answer.value().get());
}

Expected<CheckResult> Model::check(std::string_view text) const {
  const std::string_view texts[] = {text};
  auto answer = call("checkText", texts);
  if (!answer) return answer.failure();
  // With exceptions turned off, broken JSON parses to a discarded value, which is no object and so
  // meets the same refusal as a wrong shape.
  const nlohmann::json json = nlohmann::json::parse(string_of(answer.value().get()), nullptr, false);
  if (!json.is_object() || !json.contains("valid") || !json["valid"].is_boolean()) {
    return fail(_("The configuration model answered a check in an unknown shape."));
  }
  // A missing list becomes null, which is refused, so an incomplete answer cannot pass for one
  // without findings.
  auto warnings = findings_of(json.value("warnings", nlohmann::json()));
  if (!warnings) return warnings.failure();
  auto errors = findings_of(json.value("errors", nlohmann::json()));
  if (!errors) return errors.failure();
  std::optional<Finding> not_configuration;
  if (const auto reason = json.find("notConfiguration"); reason != json.end()) {
    // Wrapped in an array of one to reuse the shape check; success therefore guarantees the
    // `front()` below. An absent key leaves the field empty, but a key present with null is
    // refused.
    auto findings = findings_of(nlohmann::json::array({*reason}));
    if (!findings) return findings.failure();
    not_configuration = std::move(findings->front());
  }
  return CheckResult{.warnings = std::move(warnings.value()),
                     .errors = std::move(errors.value()),
                     .valid = json["valid"].get<bool>(),
                     .not_configuration = std::move(not_configuration)};
}

Status Model::select_device(std::string_view id) const {
  const std::string_view texts[] = {id};
  auto answer = call_text("selectDevice", texts);
  if (!answer) return answer.failure();
  // The script answers with an empty text when it accepts the id; any other text is its refusal
  // and becomes the failure's sentence.
  if (!answer.value().empty()) return fail(std::move(answer.value()));
  return done;
}

Expected<std::string> Model::format(std::string_view text) const {
  const std::string_view texts[] = {text};
  return call_text("formatText", texts);
}

Expected<std::string> Model::default_text() const { return call_text("defaultText", {}); }

}  // namespace veltrana::cli
