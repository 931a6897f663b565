#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/gref.hpp"
#include "support/result.hpp"

namespace veltrana::cli {

// One thing the model tells about a text.
struct Finding {
  std::string message;
};

struct CheckResult {
  std::vector<Finding> warnings;  // the reader's, in line order, then the rules' notes
  std::vector<Finding> errors;    // what makes the window refuse to write the text
  bool valid = false;             // by the rules: no error
  // Why the text is no configuration at all: the reader finds none of the settings in it, so its
  // settings would be the defaults. `check` reports it as an error; `write` and `profiles import` refuse
  // such a text unless told to go on.
  std::optional<Finding> not_configuration;
};

// How JavaScriptCore runs a bundle. `interpreted` leaves its compilers off: starting them (the region
// for their code, the stubs they generate first) costs a run that reads one small text more than they
// save it. They pay off on long work, such as the history's thousands of receipts. JavaScriptCore takes
// this once per process, before its first context: the first load of a process decides.
enum class Engine { compiling, interpreted };

// The page's own model (its catalogue, reader, writer and rules), evaluated from a model bundle in a
// JavaScript context of its own. Used on the thread that loaded it only, as JavaScriptCore asks.
class Model {
 public:
  // Evaluates the bundle. A script that throws, or that leaves no `veltranaModel` behind, is refused
  // with a sentence.
  static Expected<Model> load(std::string_view script, Engine engine = Engine::compiling);

  // Hands the model the user's languages (BCP 47 tags, most wanted first) and the page's catalogue of
  // the one chosen (its compiled JSON; none for English), before any other call: the texts it gives
  // from then on are in that language, its dates and numbers in that locale. A bundle without
  // `useLanguage` speaks English and is left as it is.
  Status use_language(std::span<const std::string> tags, std::optional<std::string_view> catalogue) const;
  // Chooses the logger model whose reader, writer and rules the calls about a text use from now on;
  // until then the bundle's first. A bundle without a model of this id is refused with a sentence.
  Status select_device(std::string_view id) const;
  // What the window would say of the text: the reader's warnings and the rules' findings.
  Expected<CheckResult> check(std::string_view text) const;
  // The text as the window would write it after opening it.
  Expected<std::string> format(std::string_view text) const;
  // The built-in Default profile's text, as the window writes it.
  Expected<std::string> default_text() const;
  // Any other function of the bundle's API that takes texts and answers one (JSON where it is a record).
  Expected<std::string> call_text(const char* method, std::span<const std::string_view> texts) const;

 private:
  explicit Model(GRef<JSCContext> context) : context_(std::move(context)) {}
  Expected<GRef<JSCValue>> call(const char* method, std::span<const std::string_view> texts) const;

  GRef<JSCContext> context_;
};

}  // namespace veltrana::cli
