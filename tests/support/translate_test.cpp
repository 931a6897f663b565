/*
 * Checks translated sentences, plural forms, menu labels and language tags against the test
 * catalogues. A test picks its language by setting environment variables and then calling
 * use_translations; the order matters, since that call takes up the locale from them. This state
 * belongs to the whole process, so the Translations fixture puts the C locale back after each
 * test. Filling in arguments and turning locale names into tags work on their parameters alone and
 * are tested without the fixture.
 */
#include "support/translate.hpp"

#include <gtest/gtest.h>
#include <libintl.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/fixtures.hpp"
#include "schema/sentences.hpp"
#include "shell/menu.hpp"

namespace veltrana {
namespace {

// The C library reads LANGUAGE at each lookup, and use_translations takes the locale and the catalogue
// folder again, which also makes gettext forget what it had looked up in the language before.
void speak(const char* locale, const char* language) {
  ::setenv("LC_ALL", locale, 1);
  ::setenv("LANGUAGE", language, 1);
  use_translations(VELTRANA_TEST_CATALOGUES);
}

// In a locale where LANGUAGE chooses (fixtures::messages_locale_environment: LOCPATH and LC_ALL).
void speak_in(const char* language) {
  // Each entry has the form NAME=value and is cut at its first equals sign, so a value may contain
  // further ones: LOCPATH=/a=b sets LOCPATH to /a=b.
  for (const std::string& variable : fixtures::messages_locale_environment()) {
    const auto equals = variable.find('=');
    ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
  }
  ::setenv("LANGUAGE", language, 1);
  use_translations(VELTRANA_TEST_CATALOGUES);
}

class Translations : public ::testing::Test {
 protected:
  // LOCPATH is removed before the locale is taken again, so the next test does not start with the
  // locale folder of this one.
  void TearDown() override {
    ::unsetenv("LOCPATH");
    speak("C", "");
  }
};

constexpr std::string_view english_not_found =
    "R-7350 not found. Plug in the device and wait until a drive named R-7350 appears.";

TEST_F(Translations, ASentenceComesOutInTheLanguageWithItsArgumentsInPlace) {
  const struct {
    const char* language;
    std::string_view expected;
  } cases[] = {
      {"de",
       "R-7350 nicht gefunden. Schließen Sie das Gerät an und warten Sie, bis ein Laufwerk namens R-7350 "
       "erscheint."},
      {"fr", "R-7350 introuvable. Branchez l’appareil et attendez qu’un lecteur nommé R-7350 apparaisse."},
      {"es",
       "No se encontró R-7350. Conecte el dispositivo y espere a que aparezca una unidad llamada R-7350."},
      // A language without a catalogue falls back to the English source.
      {"ja", english_not_found},
  };
  for (const auto& c : cases) {
    speak_in(c.language);
    EXPECT_EQ(schema::sentences::drive_not_found("R-7350"), c.expected) << c.language;
  }
}

TEST_F(Translations, APluralTakesTheFormTheLanguagesRuleGivesEachCount) {
  // French uses the singular for 0 where German and Spanish use the plural, so a count of 0 tells
  // the catalogue's own rule from the English one. A count of 21 shows that the last digit does
  // not decide.
  const struct {
    const char* language;
    unsigned long count;
    std::string_view expected;
  } cases[] = {
      {"de", 0, "0 Dateien von F3 wurden kopiert."},   {"de", 1, "1 Datei von F3 wurde kopiert."},
      {"de", 2, "2 Dateien von F3 wurden kopiert."},   {"de", 5, "5 Dateien von F3 wurden kopiert."},
      {"de", 21, "21 Dateien von F3 wurden kopiert."}, {"fr", 0, "0 fichier de F3 a été copié."},
      {"fr", 1, "1 fichier de F3 a été copié."},       {"fr", 2, "2 fichiers de F3 ont été copiés."},
      {"fr", 5, "5 fichiers de F3 ont été copiés."},   {"fr", 21, "21 fichiers de F3 ont été copiés."},
      {"es", 0, "Se copiaron 0 archivos de F3."},      {"es", 1, "Se copió 1 archivo de F3."},
      {"es", 2, "Se copiaron 2 archivos de F3."},      {"es", 5, "Se copiaron 5 archivos de F3."},
      {"es", 21, "Se copiaron 21 archivos de F3."},
  };
  for (const auto& c : cases) {
    speak_in(c.language);
    EXPECT_EQ(P_("{count} file of {logger} was copied.", "{count} files of {logger} were copied.", c.count,
                 {{"logger", "F3"}}),
              c.expected)
        << c.language << " " << c.count;
  }
}

TEST_F(Translations, TheMenuBarsLabelsComeOutInTheLanguage) {
  speak_in("de");
  const shell::Menu& file = shell::menu_bar().front();
  EXPECT_EQ(shell::translated_label(file.title), "_Datei");
  EXPECT_EQ(shell::translated_label(file.items.front().label), "Fenster schließen");
}

// In the C locale the C library ignores LANGUAGE: every text is its English source, byte for byte.
TEST_F(Translations, TheCLocaleGivesTheEnglishByteForByte) {
  speak("C", "de");
  EXPECT_EQ(schema::sentences::drive_not_found("R-7350"), english_not_found);
  EXPECT_EQ(P_("{count} file of {logger} was copied.", "{count} files of {logger} were copied.", 1,
               {{"logger", "F3"}}),
            "1 file of F3 was copied.");
  EXPECT_EQ(P_("{count} file of {logger} was copied.", "{count} files of {logger} were copied.", 0,
               {{"logger", "F3"}}),
            "0 files of F3 were copied.");
  EXPECT_EQ(shell::translated_label(shell::menu_bar().front().title), "_File");
  EXPECT_EQ(language_tags(), std::vector<std::string>{"en"});
}

TEST(FillIn, PutsEachValueInPlaceOfItsNameAndLeavesAnyOtherBraceAsItIs) {
  // The first value contains the name of the second. Filling in one argument after the other would
  // turn the first pattern into "R-7350 at /media/R-7350".
  const TextArgument arguments[] = {{"path", "/media/{label}"}, {"label", "R-7350"}};
  const struct {
    std::string_view pattern;
    std::string_view expected;
  } cases[] = {
      {"{label} at {path}", "R-7350 at /media/{label}"},  // a value is never filled in again
      {"{label}{label}", "R-7350R-7350"},
      {"{size} of {label}", "{size} of R-7350"},  // a name the caller did not give stays, to be seen
      {"{{label}}", "{R-7350}"},
      {"a { b {label", "a { b {label"},
      {"ends in {", "ends in {"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_in(c.pattern, arguments), c.expected) << c.pattern;
}

TEST(LanguageTags, TurnTheLocaleNamesGLibGivesIntoBcp47Tags) {
  // The encoding after the dot is dropped, and a modifier can become a script (latin), a variant
  // (valencia) or nothing (euro). Names that give the same tag count once: de_DE.UTF-8 and de_DE
  // yield a single de-DE. English closes the list, and is not added a second time when the names
  // already hold it, as with en_XA and en.
  const struct {
    std::vector<std::string_view> names;
    std::vector<std::string> expected;
  } cases[] = {
      {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de", "en"}},
      {{"fr_CA.utf8@euro", "fr"}, {"fr-CA", "fr", "en"}},
      {{"sr_RS@latin", "sr_RS", "sr"}, {"sr-Latn-RS", "sr-RS", "sr", "en"}},
      {{"ca_ES@valencia"}, {"ca-ES-valencia", "en"}},
      {{"es_419.UTF-8", "es"}, {"es-419", "es", "en"}},
      {{"en_XA", "en"}, {"en-XA", "en"}},
      {{"C.UTF-8", "C"}, {"en"}},
      {{"POSIX"}, {"en"}},
      {{"pt_br", "PT"}, {"pt-BR", "pt", "en"}},
      // Not a locale name: left out rather than handed to the web view.
      {{"", "../de", "de_DEU", "d", "deutsch", "de_D1"}, {"en"}},
      {{}, {"en"}},
  };
  for (const auto& c : cases) {
    // The list of names can be empty, and then there is no first name to print.
    EXPECT_EQ(language_tags_of(c.names), c.expected) << (c.names.empty() ? "" : c.names.front());
  }
}

TEST_F(Translations, TheTagsFollowTheEnvironmentUnlessTheMessagesLocaleIsC) {
  speak_in("de_AT:fr");
  const std::vector<std::string> tags = language_tags();
  // The environment names two languages, and English is added behind them, so three is the least
  // there can be. Shorter variants such as plain "de" may stand in between, so only the two ends
  // are compared.
  ASSERT_GE(tags.size(), 3u);
  EXPECT_EQ(tags[0], "de-AT");
  EXPECT_EQ(tags.back(), "en");
  speak("POSIX", "de_AT:fr");
  EXPECT_EQ(language_tags(), std::vector<std::string>{"en"});
}

}  // namespace
}  // namespace veltrana
