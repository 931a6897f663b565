/*
 * Runs the profile store against real files under a temporary home and compares its answers, error
 * sentences included, with what is on disk afterwards. A profile is a text file named by its id,
 * with a meta file beside it that holds the display name. Most tests put files in place or save
 * through the store, then list, load or delete, and look at the folder for leftovers. HOME and the
 * working folder are shared by the whole process, so tests that change the working folder put it
 * back. Full and read-only disks are made by mounting a small tmpfs over the profile folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fixtures.hpp"
#include "profiles/profile_files.hpp"
#include "profiles/profile_id.hpp"
#include "profiles/profile_meta.hpp"
#include "profiles/profile_store.hpp"

namespace veltrana::profiles {
namespace {

using fixtures::exists;
using fixtures::folder_entries;
using fixtures::read_file;
using fixtures::TempHome;
using fixtures::write_file;

constexpr std::string_view device = "r7350";

// Whole seconds, the unit of the ids and of updated_at. Two calls around a save therefore bracket
// its time, with both ends included.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Takes a copy and sorts it by bytes, so capitals come before small letters. The order in which a
// folder gives its entries is not fixed, so comparisons with a literal list go through here.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the order of the listing, so comparing the result checks the sorting as well as the names.
std::vector<std::string> display_names(const std::vector<ProfileInfo>& profiles) {
  std::vector<std::string> names;
  for (const auto& profile : profiles) names.push_back(profile.display_name);
  return names;
}

// A failed listing is recorded without ending the test and gives an empty vector. Tests that index
// into the result assert its size first or use at().
std::vector<ProfileInfo> list_ok() {
  auto listed = list_profiles(device);
  EXPECT_TRUE(listed.has_value()) << (listed ? "" : listed.error());
  return listed ? listed.value() : std::vector<ProfileInfo>{};
}

// Puts a profile on disk the way another copy of the program (or the user) would have left it.
void put_profile(const TempHome& home, const std::string& file_name, std::optional<std::string> meta = {}) {
  // The text is the word "Text" for each profile made here, which later loads compare against.
  write_file(home.folder() + "/" + file_name, "Text");
  if (meta) {
    // The stem ends at the last dot: "f7.txt" gets "f7.meta.json". A name without a dot is kept
    // whole, because substr accepts npos as the length.
    const std::string stem = file_name.substr(0, file_name.rfind('.'));
    write_file(home.folder() + "/" + stem + ".meta.json", *meta);
  }
}

// ---- the folder ----------------------------------------------------------------------------------------

TEST(ProfileStoreFolder, FirstListingCreatesTheWholeTreeAndIsEmpty) {
  TempHome home;
  auto listed = list_profiles(device);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->empty());
  struct stat status {};
  ASSERT_EQ(::stat(home.folder().c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // The root the store reports is the folder the fixture computes; the other tests rely on the two
  // being the same.
  EXPECT_EQ(profiles_root(device).value(), home.folder());
}

TEST(ProfileStoreFolder, HomeComesBeforeUserProfile) {
  TempHome home;
  const std::string other = home.make_scratch_folder();
  ::setenv("USERPROFILE", other.c_str(), 1);
  EXPECT_EQ(profiles_root(device).value(), home.folder());
  // While HOME is usable, the other home must not even receive an empty folder tree.
  EXPECT_TRUE(folder_entries(other).empty());

  ::unsetenv("HOME");
  const auto root = profiles_root(device);
  ASSERT_TRUE(root) << root.error();
  // The same tree is built below whichever variable gave the home; only the beginning of the path
  // differs.
  EXPECT_EQ(root.value(), other + "/Library/Application Support/VeltranaConfig/profiles/r7350");
  EXPECT_TRUE(exists(root.value()));
}

TEST(ProfileStoreFolder, WithoutHomeEveryProfileOperationFailsAndCreatesNothing) {
  TempHome home;
  // The first pass removes HOME alone, and the second sets both variables to the empty string, so
  // that neither form falls through to a usable home.
  for (const char* empty_or_unset : {"unset", ""}) {
    if (std::string(empty_or_unset) == "unset") {
      ::unsetenv("HOME");
    } else {
      // An empty HOME would put the profiles under the working directory; it counts as not set.
      ::setenv("HOME", "", 1);
      ::setenv("USERPROFILE", "", 1);
    }
    const std::string message = "Cannot resolve home directory.";
    EXPECT_EQ(list_profiles(device).error(), message);
    EXPECT_EQ(count_unlisted_profiles(device).error(), message);
    EXPECT_EQ(save_profile(device, "A", "Text", std::nullopt).error(), message);
    EXPECT_EQ(load_profile(device, "a").error(), message);
    EXPECT_EQ(delete_profile(device, "a").error(), message);
    EXPECT_EQ(profiles_root(device).error(), message);
  }
  EXPECT_TRUE(folder_entries(home.path()).empty());
}

// The store makes its own folders under an existing home, and never the home itself nor anything in the
// working folder, where a relative home would put them.
TEST(ProfileStoreFolder, OnlyAnExistingAbsoluteHomeGetsTheStoresFolders) {
  TempHome home;
  const std::string outside = home.make_scratch_folder();
  const std::string working = home.make_scratch_folder();
  write_file(outside + "/file", "not a folder");
  const auto quoted = [](const std::string& path) { return "\u201C" + path + "\u201D"; };
  // The last component does not have to be the obstacle: for file/x the parent is a plain file,
  // yet the answer is that the home does not exist. The two relative values get the sentence about
  // absolute paths, and the empty one counts as no home.
  const std::pair<std::string, std::string> cases[] = {
      {outside + "/missing/x", "The home folder " + quoted(outside + "/missing/x") + " does not exist."},
      {outside + "/file", "The home folder " + quoted(outside + "/file") + " is not a folder."},
      {outside + "/file/x", "The home folder " + quoted(outside + "/file/x") + " does not exist."},
      {"relative/home",
       "HOME is \u201Crelative/home\u201D, which is not an absolute path. Set it to the full path of the "
       "home "
       "folder, then try again."},
      {".",
       "HOME is \u201C.\u201D, which is not an absolute path. Set it to the full path of the home folder, "
       "then "
       "try again."},
      {"", "Cannot resolve home directory."},
  };
  const auto before = std::filesystem::current_path();
  // A relative home would be resolved against the working folder, so the test moves into an empty
  // one where any folder made by mistake would show.
  std::filesystem::current_path(working);
  for (const auto& [value, message] : cases) {
    SCOPED_TRACE(value);
    ::setenv("HOME", value.c_str(), 1);
    EXPECT_EQ(list_profiles(device).error(), message);
    EXPECT_EQ(save_profile(device, "A", "Text", std::nullopt).error(), message);
    EXPECT_EQ(load_profile(device, "a").error(), message);
    EXPECT_EQ(profiles_root(device).error(), message);
  }
  std::filesystem::current_path(before);
  // The missing home was not created on the way, and the plain file is still the one entry.
  EXPECT_EQ(folder_entries(outside), std::vector<std::string>{"file"});
  EXPECT_TRUE(folder_entries(working).empty());

  ::setenv("HOME", (outside + "/").c_str(), 1);
  ASSERT_TRUE(list_profiles(device)) << list_profiles(device).error();
  // A home with a trailing slash is accepted. "Library" comes first because a capital L sorts
  // before a small f.
  EXPECT_EQ(sorted(folder_entries(outside)), (std::vector<std::string>{"Library", "file"}));
}

TEST(ProfileStoreFolder, DeviceIdMustBeOnePlainComponentAndIsRefusedBeforeTouchingDisk) {
  TempHome home;
  struct Case {
    std::string id;
    std::string message;
  };
  // The string with a NUL is built with its length, 7, since a plain literal would end at the NUL
  // and pass as the valid "r7350". A backslash is refused in a device id, although a profile id
  // may hold one outside Windows.
  const Case cases[] = {
      {"", "Invalid device id: "},
      {".", "Invalid device id: ."},
      {"..", "Invalid device id: .."},
      {"../r7350", "Invalid device id: ../r7350"},
      {"a/b", "Invalid device id: a/b"},
      {"a\\b", "Invalid device id: a\\b"},
      {std::string("r7350\0x", 7), "The device id contains a NUL character."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(profiles_root(c.id).error(), c.message);
    EXPECT_EQ(list_profiles(c.id).error(), c.message);
    EXPECT_EQ(count_unlisted_profiles(c.id).error(), c.message);
    // Both kinds of save are tried, with and without an id, because they reach the disk
    // differently: one claims a new name, the other writes over a given one.
    EXPECT_EQ(save_profile(c.id, "A", "Text", std::nullopt).error(), c.message);
    EXPECT_EQ(save_profile(c.id, "A", "Text", "a").error(), c.message);
    EXPECT_EQ(load_profile(c.id, "a").error(), c.message);
    EXPECT_EQ(delete_profile(c.id, "a").error(), c.message);
  }
  // Even the Library folder is absent, so the device id was refused before the store made its
  // tree.
  EXPECT_TRUE(folder_entries(home.path()).empty());
}

TEST(ProfileStoreFolder, FolderThatCannotBeCreatedGivesTheSystemError) {
  TempHome home;
  // The obstacle is a parent of the profile folder here, so the system's own error is passed on. A
  // file in place of the profile folder itself gets a sentence of its own in the next test.
  write_file(home.path() + "/Library", "a file where a folder should be");
  EXPECT_EQ(list_profiles(device).error(), "Not a directory (os error 20)");
  EXPECT_EQ(save_profile(device, "A", "Text", std::nullopt).error(), "Not a directory (os error 20)");
}

// The system's "File exists" would not tell the user which file is in the way, nor what to do.
TEST(ProfileStoreFolder, FileWhereTheProfileFolderShouldBeIsNamed) {
  TempHome home;
  // Asking for another device's root creates the shared parent folders, so that a plain file can
  // then be written where this device's folder belongs.
  ASSERT_TRUE(profiles_root("other"));
  write_file(home.folder(), "file");
  const std::string message =
      "The profile folder " + home.folder() + " is not a folder. Move that file away, then try again.";
  EXPECT_EQ(profiles_root(device).error(), message);
  EXPECT_EQ(list_profiles(device).error(), message);
  EXPECT_EQ(count_unlisted_profiles(device).error(), message);
  EXPECT_EQ(save_profile(device, "A", "Text", std::nullopt).error(), message);
  EXPECT_EQ(save_profile(device, "A", "Text", "a").error(), message);
  EXPECT_EQ(load_profile(device, "a").error(), message);
  EXPECT_EQ(delete_profile(device, "a").error(), message);
  // No operation removed or overwrote the file in the way; moving it is left to the user.
  EXPECT_EQ(read_file(home.folder()), "file");
}

// ---- ids ---------------------------------------------------------------------------------------------

TEST(ProfileStoreIds, SlugKeepsOneCharacterPerCharacterWithoutTrimming) {
  // White space becomes one hyphen per character, runs included, and what is neither an ASCII
  // letter, a digit, "-" nor "_" is dropped. In "rev 1.2/beta" the dot and the slash vanish,
  // giving "rev-12beta". If nothing is left, the slug is "profile". The literal with U+3000 is
  // split before "c" and "d" because these are hex digits and would be read as part of the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"My Profile 2", "my-profile-2"},
      {"  a  b ", "--a--b-"},
      {"Gate_5-North", "gate_5-north"},
      {"rev 1.2/beta", "rev-12beta"},
      {"\xC3\x84rger!", "rger"},  // Ärger!: non-ASCII letters are dropped
      {"!!!", "profile"},
      {"", "profile"},
      {"a\tb\xE3\x80\x80"
       "c\xC2\xA0"
       "d",
       "a-b-c-d"},                          // tab, U+3000, U+00A0 are white space
      {"x\xE2\x80\x8By", "xy"},             // U+200B is not
      {"\xEF\xBC\xA1\xD9\xA3", "profile"},  // fullwidth A, Arabic-Indic three
      {"a\xE9z", "az"},                     // a stray byte is dropped
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(profile_slug(name), slug) << name;
}

// That a new profile takes the clock's seconds now: ProfileStoreSave.WithoutIdMakesANewProfileFromTheName.
TEST(ProfileStoreIds, NewIdIsConfigSlugSeconds) {
  EXPECT_EQ(new_profile_id("My Profile 2", 1700000000), "config-my-profile-2-1700000000");
  EXPECT_EQ(new_profile_id("", 0), "config-profile-0");
}

// A taken id gets "-2", "-3", …, and the profile that holds it is left alone.
TEST(ProfileStoreIds, ClaimingANewIdNeverTakesOneThatExists) {
  TempHome home;
  const std::string folder = profiles_root(device).value();
  write_file(folder + "/config-route-a-100.txt", "first");
  write_file(folder + "/config-route-a-100-2.txt", "second");
  // The claim works on an open folder descriptor, not a path; fd owns it and lends it through
  // get().
  auto fd = detail::open_folder(folder);
  ASSERT_TRUE(fd);

  const auto claimed = detail::claim_new_profile_id(fd->get(), "Route A", 100);
  ASSERT_TRUE(claimed) << claimed.error();
  EXPECT_EQ(claimed.value(), "config-route-a-100-3");
  // The claim creates the text file, empty, and that file is what holds the id until the real text
  // is saved.
  EXPECT_EQ(read_file(folder + "/config-route-a-100-3.txt"), "");
  EXPECT_EQ(read_file(folder + "/config-route-a-100.txt"), "first");
  EXPECT_EQ(read_file(folder + "/config-route-a-100-2.txt"), "second");

  // Another second makes another base name, so no count is added. Back at second 100, the file
  // left by the first claim makes -3 taken and the next free one is -4.
  EXPECT_EQ(detail::claim_new_profile_id(fd->get(), "Route A", 101).value(), "config-route-a-101");
  EXPECT_EQ(detail::claim_new_profile_id(fd->get(), "Route A", 100).value(), "config-route-a-100-4");
}

// The profile's text, or the sentence it failed with.
std::string loaded(const std::string& id) {
  // The prefix keeps a failure from being mistaken for a profile whose text happens to equal the
  // message.
  auto text = load_profile(device, id);
  return text ? text.value() : "failed: " + text.error();
}

std::string repeated(const std::string& piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// Names whose slug would outgrow a file name: each keeps one slug character per character.
const std::string ideographic_space = "\xE3\x80\x80";
// The first name is 34 times 7 characters plus 2, which is 240. The second is 80 times 3
// characters, also 240, but 5 bytes each time, so it shows whether the room is counted in
// characters or bytes. The last is 3,000 bytes whose slug is 1,000 hyphens.
const std::pair<std::string, std::string> long_names[] = {
    {"240 ASCII", repeated("Alpine ", 34) + "ab"},
    {"240 multi-byte", repeated("ab" + ideographic_space, 80)},  // 400 bytes
    {"1000 characters", std::string(1000, 'x')},
    {"1000 white spaces of 3 bytes", repeated(ideographic_space, 1000)},
};

// However long the name and whatever the clock says, the longest name a new id ends up in (its meta file,
// after the largest count the claim can append) fits in a file name, and the id begins with as much of
// the slug as fits.
TEST(ProfileStoreIds, NewIdOfAnyNameFitsInAFileNameWithEverySuffix) {
  // The smallest value is the longest in decimal: 20 characters with its sign, so the tail is 21
  // with the hyphen in front. It also puts two hyphens in a row before the digits.
  const std::int64_t clock_readings[] = {0, 1700000000, std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min()};
  for (const auto& [title, name] : long_names) {
    for (const auto seconds : clock_readings) {
      const std::string id = new_profile_id(name, seconds);
      const std::string tail = "-" + std::to_string(seconds);
      // A claim may add a hyphen and up to 10 digits, and the meta ending adds 10 more bytes. An
      // id therefore has to stay within 255 - 21 = 234 bytes for each of its files to be
      // creatable.
      const std::string longest =
          id + "-" + std::to_string(std::numeric_limits<unsigned>::max()) + ".meta.json";
      EXPECT_LE(longest.size(), 255u) << title << " at " << seconds;
      ASSERT_TRUE(id.ends_with(tail)) << id;
      // Drops the 7 bytes of "config-" and the tail, leaving the part of the slug that was kept.
      // With the longest tail, 234 - 7 - 21 leaves 206 bytes for it, well above the 150 asked for
      // below.
      const std::string kept = id.substr(7, id.size() - 7 - tail.size());
      EXPECT_TRUE(id.starts_with("config-")) << id;
      EXPECT_GE(kept.size(), 150u) << title << ": the name should keep most of the room";
      // The slug is cut at its end and not altered otherwise, so the kept part must be a prefix of
      // the full one.
      EXPECT_TRUE(profile_slug(name).starts_with(kept)) << title;
    }
  }
}

// ---- listing -----------------------------------------------------------------------------------------

TEST(ProfileStoreList, SortsByFullLowerCaseInCodePointOrder) {
  TempHome home;
  ASSERT_TRUE(profiles_root(device));
  // The names are compared in lower case, so "beta" falls between "Alpha" and "emile". É
  // lower-cases to é, U+00E9, which lies above every ASCII letter, so "Émile" comes after "Zebra"
  // instead of beside "emile".
  put_profile(home, "a.txt", R"({"displayName":"beta"})");
  put_profile(home, "b.txt", R"({"displayName":"Alpha"})");
  put_profile(home, "c.txt", "{\"displayName\":\"\xC3\x89mile\"}");  // Émile
  put_profile(home, "d.txt", R"({"displayName":"emile"})");
  put_profile(home, "e.txt", R"({"displayName":"Zebra"})");
  put_profile(home, "f.txt", R"({"displayName":"Alp"})");  // a prefix sorts first
  EXPECT_EQ(display_names(list_ok()),
            (std::vector<std::string>{"Alp", "Alpha", "beta", "emile", "Zebra", "\xC3\x89mile"}));
}

TEST(ProfileStoreList, ManyProfilesComeOutInOrderWithTheirOwnRecords) {
  TempHome home;
  const std::string folder = profiles_root(device).value();
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    // 37 and 60 have no common factor, so each number from 0 to 59 comes up once: 0, 37, 14, 51
    // and so on.
    const int n = (i * 37) % 60;  // written in a scrambled order
    // The zero in front makes the order of the names that of the numbers, as in "Name 09" before
    // "name 10". The change of capital at 10 would put the groups apart the same way in either
    // case, but the shown name must keep its own spelling.
    const std::string name = (n < 10 ? "Name 0" : "name ") + std::to_string(n);
    put_profile(home, "f" + std::to_string(n) + ".txt", R"({"displayName":")" + name + R"("})");
    fixtures::set_mtime(folder + "/f" + std::to_string(n) + ".txt", 1000 + n);
  }
  const auto listed = list_ok();
  ASSERT_EQ(listed.size(), 60u);
  for (int n = 0; n < 60; ++n) {
    // Name, path and time all derive from n, so a record that was sorted without its other fields
    // would be caught.
    const auto& profile = listed[static_cast<std::size_t>(n)];
    EXPECT_EQ(profile.id, "f" + std::to_string(n));
    EXPECT_EQ(profile.display_name, (n < 10 ? "Name 0" : "name ") + std::to_string(n));
    EXPECT_EQ(profile.path, folder + "/f" + std::to_string(n) + ".txt");
    EXPECT_EQ(profile.updated_at, std::to_string(1000 + n));
  }
}

TEST(ProfileStoreList, NamesEqualAfterLowerCasingKeepTheFolderOrder) {
  TempHome home;
  ASSERT_TRUE(profiles_root(device));
  // "İ" lower-cases to "i̇" in full, so it differs from "i"; "SAME", "same" and "Same" are equal.
  for (const std::string id : {"p1", "p2", "p3", "p4", "p5", "p6"}) {
    // Three ids share one name up to case, and the others are named after their ids.
    const std::string name = id == "p1" ? "SAME" : id == "p2" ? "same" : id == "p3" ? "Same" : id;
    put_profile(home, id + ".txt", R"({"displayName":")" + name + R"("})");
  }
  std::vector<std::string> same_in_folder_order;
  // Nothing is written between this reading of the folder and the listing, so both see the entries
  // in the same order.
  for (const auto& entry : folder_entries(home.folder())) {
    if (entry == "p1.txt" || entry == "p2.txt" || entry == "p3.txt") {
      same_in_folder_order.push_back(entry.substr(0, 2));
    }
  }
  const auto listed = list_ok();
  ASSERT_EQ(listed.size(), 6u);
  std::vector<std::string> ids;
  for (const auto& profile : listed) ids.push_back(profile.id);
  // "p4", "p5" and "p6" sort before "same", so the three equal names fill the places from index 3
  // on. They must stand there as the folder gave them, which takes a stable sort.
  EXPECT_EQ(std::vector<std::string>(ids.begin() + 3, ids.end()), same_in_folder_order);
}

TEST(ProfileStoreList, OnlyLowerCaseTxtEndingsAreProfiles) {
  TempHome home;
  const std::string folder = profiles_root(device).value();
  put_profile(home, "notes.txt");
  put_profile(home, "NOTES.TXT");
  put_profile(home, "notes.txt.bak");
  // The stem of this name is empty, and an empty id is refused by load, save and delete, so it
  // must not be listed.
  put_profile(home, ".txt");
  put_profile(home, "x.Txt");
  put_profile(home, "plain");
  write_file(folder + "/orphan.meta.json", R"({"displayName":"Orphan"})");
  write_file(folder + "/.save-1-1.tmp", "a temporary file of a save");
  ASSERT_EQ(::mkdir((folder + "/folder.txt").c_str(), 0755), 0);  // the kind of entry is not looked at
  ASSERT_EQ(::symlink("missing-target", (folder + "/ghost.txt").c_str()), 0);
  put_profile(home, ".hidden.txt");

  auto listed = list_ok();
  std::vector<std::string> ids;
  for (const auto& profile : listed) ids.push_back(profile.id);
  // Neither a folder nor a dangling link is filtered out. ".hidden" comes first because a dot
  // sorts before letters.
  EXPECT_EQ(sorted(ids), (std::vector<std::string>{".hidden", "folder", "ghost", "notes"}));
  for (const auto& profile : listed) {
    // None of these has a meta file, so the id is shown as the name.
    EXPECT_EQ(profile.display_name, profile.id);
    EXPECT_EQ(profile.path, folder + "/" + profile.id + ".txt");
    EXPECT_FALSE(profile.built_in);
    // The dangling link has no time to read.
    EXPECT_EQ(profile.updated_at.has_value(), profile.id != "ghost") << profile.id;
  }
}

TEST(ProfileStoreList, UpdatedAtIsTheTextFileModificationTime) {
  TempHome home;
  const std::string folder = profiles_root(device).value();
  put_profile(home, "old.txt", R"({"displayName":"Old"})");
  put_profile(home, "early.txt", R"({"displayName":"Pre-epoch"})");
  fixtures::set_mtime(folder + "/old.txt", 1234567890);
  fixtures::set_mtime(folder + "/old.meta.json", 42);  // the meta file's time does not count
  // A time before the epoch is given as no time at all, not as a negative number.
  fixtures::set_mtime(folder + "/early.txt", -5);
  const auto listed = list_ok();
  // "Old" sorts before "Pre-epoch", so index 0 is old.txt and index 1 is early.txt.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].updated_at, "1234567890");
  EXPECT_EQ(listed[1].updated_at, std::nullopt);
}

// The JSON text followed by white space up to `size` bytes.
std::string padded(std::string json, std::size_t size) {
  // The text must not be longer than size, since resize would then cut it instead of padding.
  json.resize(size, ' ');
  return json;
}

TEST(ProfileStoreList, MetaFilesThatHoldNoStringNameShowTheId) {
  TempHome home;
  ASSERT_TRUE(profiles_root(device));
  struct Case {
    std::string meta;
    std::string shown;
  };
  // In the second column "id" is a marker: the profile's own id is expected there. An empty name
  // is a valid name and is shown as such. When the key is repeated the last value counts, even if
  // it is no string, so "x" followed by false shows the id. A name inside a nested object is not
  // taken, and anything after the closing brace other than white space spoils the file.
  const Case cases[] = {
      {R"({"displayName":"Field test"})", "Field test"},
      {R"({"displayName":""})", ""},
      {" \n\t{\"other\":[1,{\"displayName\":\"nested\"}],\"displayName\":\"Spaced\"}\r\n", "Spaced"},
      {R"({"displayName":"first","displayName":"last"})", "last"},
      {"{\"displayName\":\"\\u00c9t\\u00e9 \\ud83d\\ude00\"}", "\xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80"},
      {R"(["displayName","Array"])", "id"},
      {"42", "id"},
      {R"("displayName")", "id"},
      {R"({"displayName":7})", "id"},
      {R"({"displayName":null})", "id"},
      {R"({"displayName":{"value":"x"}})", "id"},
      {R"({"displayName":"x","displayName":false})", "id"},
      {R"({"name":"Other"})", "id"},
      {R"({"displayName":"Broken")", "id"},
      {R"({"displayName":"Two"}{})", "id"},
      {R"({"displayName":"Trailing"} x)", "id"},
      {"\xEF\xBB\xBF{\"displayName\":\"With BOM\"}", "id"},
      {"{\"displayName\":\"Caf\xE9\"}", "id"},    // Latin-1, not UTF-8
      {"{\"displayName\":\"a\\ud800\"}", "id"},   // lone surrogate
      {"{\"displayName\":\"tab\there\"}", "id"},  // raw control character
      {"", "id"},
      {std::string(100000, '[') + std::string(100000, ']'), "id"},
      // Up to 64 KiB is read; a larger file counts as unreadable, however well-formed.
      {padded(R"({"displayName":"Just fits"})", 65536), "Just fits"},
      {padded(R"({"displayName":"One byte over"})", 65537), "id"},
  };
  int n = 0;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    const std::string id = "m" + std::to_string(n++);
    put_profile(home, id + ".txt", c.meta);
  }
  const auto listed = list_ok();
  ASSERT_EQ(listed.size(), std::size(cases));
  for (const auto& profile : listed) {
    // The listing is sorted by name, not by case, so the number after the "m" leads back to the
    // case: "m12" is cases[12].
    const auto& c = cases[std::stoul(profile.id.substr(1))];
    EXPECT_EQ(profile.display_name, c.shown == "id" ? profile.id : c.shown) << c.meta.substr(0, 80);
  }
}

// A name whose stem is not UTF-8 has no id that names it: it is not listed (an id standing in for it
// would load or delete another profile), only counted, so the page can say that some are hidden.
TEST(ProfileStoreList, NamesThatAreNotUtf8AreCountedNotListed) {
  TempHome home;
  const std::string folder = profiles_root(device).value();
  put_profile(home, "profile.txt", R"({"displayName":"The real one"})");
  put_profile(home, "\xFF\xFE.txt");
  put_profile(home, "caf\xE9.txt", R"({"displayName":"Latin-1 stem"})");
  ASSERT_EQ(::mkdir((folder + "/dir\xE9.txt").c_str(), 0755), 0);  // counted whatever its kind
  put_profile(home, "ok.t\xE9xt");                                 // no ".txt" ending: neither
  put_profile(home, "\xE9.TXT");
  write_file(folder + "/\xE9.meta.json", R"({"displayName":"Orphan"})");

  const auto listed = list_ok();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "profile");
  EXPECT_EQ(listed[0].display_name, "The real one");
  EXPECT_EQ(listed[0].path, folder + "/profile.txt");

  const auto unlisted = count_unlisted_profiles(device);
  ASSERT_TRUE(unlisted) << unlisted.error();
  // The three are \xFF\xFE.txt, caf\xE9.txt and the folder dir\xE9.txt. The names without a
  // lower-case ".txt" ending and the lone meta file do not count.
  EXPECT_EQ(unlisted->count, 3u);
  EXPECT_EQ(unlisted->folder, folder);

  // The listed id reaches its own file and no other.
  EXPECT_EQ(load_profile(device, "profile").value(), "Text");
  ASSERT_TRUE(delete_profile(device, "profile"));
  // The delete took profile.txt and its meta file and left the names that are not UTF-8 untouched,
  // together with their meta files.
  EXPECT_EQ(sorted(folder_entries(folder)),
            sorted({"\xFF\xFE.txt", "caf\xE9.txt", "caf\xE9.meta.json", "dir\xE9.txt", "ok.t\xE9xt",
                    "\xE9.TXT", "\xE9.meta.json"}));
  EXPECT_TRUE(list_ok().empty());
  EXPECT_EQ(count_unlisted_profiles(device)->count, 3u);
}

TEST(ProfileStoreList, CountOfUnlistedNamesShowsTheFolderAsText) {
  TempHome home;
  // 0xFF occurs nowhere in UTF-8, so this home can be used as a path but not shown as it is.
  const std::string odd_home = home.make_scratch_folder() + "/h\xFF";
  ASSERT_EQ(::mkdir(odd_home.c_str(), 0755), 0);
  ::setenv("HOME", odd_home.c_str(), 1);
  const auto empty = count_unlisted_profiles(device);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->count, 0u);
  // The last byte of the home, 0xFF, is taken off and U+FFFD stands in its place. The folder is
  // thus text for display and need not be a path that opens.
  EXPECT_EQ(empty->folder, odd_home.substr(0, odd_home.size() - 1) +
                               "\xEF\xBF\xBD/Library/Application Support/VeltranaConfig/profiles/r7350");
  EXPECT_EQ(to_json(empty.value()).dump(), R"({"count":0,"folder":")" + empty->folder + R"("})");
}

// A name longer than 1,000 characters is cut after its 1,000th character, never inside one.
TEST(ProfileStoreList, LongDisplayNamesAreCutAtACharacter) {
  TempHome home;
  ASSERT_TRUE(profiles_root(device));
  const std::string e_acute = "\xC3\xA9";
  const std::string euro = "\xE2\x82\xAC";
  const std::string smile = "\xF0\x9F\x98\x80";
  const std::string ellipsis = "\xE2\x80\xA6";
  auto times = [](const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  // A name of exactly 1,000 characters stays as it is; one more and it is cut, with the ellipsis
  // added after the 1,000th. With 999 letters and two four-byte characters, the first of these is
  // number 1,000 and stays whole, and the second gives way to the ellipsis.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(1000, 'a'), std::string(1000, 'a')},
      {std::string(1001, 'a'), std::string(1000, 'a') + ellipsis},
      {times(euro, 1000), times(euro, 1000)},  // 3,000 bytes, 1,000 characters
      {times(e_acute, 1001), times(e_acute, 1000) + ellipsis},
      {std::string(999, 'b') + smile + smile, std::string(999, 'b') + smile + ellipsis},
      {std::string(999, 'c') + e_acute + times(euro, 5000), std::string(999, 'c') + e_acute + ellipsis},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The file is given the full name; the cut belongs to the listing, not to what is stored.
    put_profile(home, "n" + std::to_string(i) + ".txt", detail::meta_file_text(cases[i].first));
  }
  const auto listed = list_ok();
  ASSERT_EQ(listed.size(), std::size(cases));
  for (const auto& profile : listed) {
    const auto& [stored, shown] = cases[std::stoul(profile.id.substr(1))];
    EXPECT_EQ(profile.display_name, shown) << profile.id;
  }
}

TEST(ProfileStoreList, JsonFormHasFiveKeysInOrder) {
  ProfileInfo info{"notes", "Notes", "/h/notes.txt", false, std::nullopt};
  EXPECT_EQ(to_json(info).dump(),
            R"({"id":"notes","displayName":"Notes","path":"/h/notes.txt","builtIn":false,"updatedAt":null})");
  // An empty time and a missing one stay apart in the JSON: "" here, null above.
  info.updated_at = "";
  EXPECT_EQ(to_json(info).dump(),
            R"({"id":"notes","displayName":"Notes","path":"/h/notes.txt","builtIn":false,"updatedAt":""})");
}

// ---- save, import, load, delete ----------------------------------------------------------------------

TEST(ProfileStoreSave, WithoutIdMakesANewProfileFromTheName) {
  TempHome home;
  const auto before = now_seconds();
  const auto saved = save_profile(device, "Route A", "[SETTINGS]\r\nA=1", std::nullopt);
  const auto after = now_seconds();
  ASSERT_TRUE(saved) << saved.error();

  const std::string& id = saved->id;
  ASSERT_TRUE(id.starts_with("config-route-a-")) << id;
  // What follows the slug is the clock's reading, with no count after it, since the folder was
  // empty.
  const auto seconds = std::stoll(id.substr(std::string("config-route-a-").size()));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_EQ(saved->display_name, "Route A");
  EXPECT_EQ(saved->path, home.folder() + "/" + id + ".txt");
  EXPECT_FALSE(saved->built_in);
  ASSERT_TRUE(saved->updated_at.has_value());
  EXPECT_GE(std::stoll(*saved->updated_at), seconds);
  EXPECT_LE(std::stoll(*saved->updated_at), after);

  // ".meta.json" sorts before ".txt", so the meta file is first. A temporary or claimed file left
  // over would make a third entry.
  EXPECT_EQ(sorted(folder_entries(home.folder())),
            (std::vector<std::string>{id + ".meta.json", id + ".txt"}));
  EXPECT_EQ(read_file(home.folder() + "/" + id + ".txt"), "[SETTINGS]\r\nA=1");
  EXPECT_EQ(read_file(home.folder() + "/" + id + ".meta.json"), R"({"displayName":"Route A"})");
}

TEST(ProfileStoreSave, MetaFileIsCompactJsonWithUtf8Bytes) {
  TempHome home;
  const std::pair<std::string, std::string> cases[] = {
      {"Field test", R"({"displayName":"Field test"})"},
      {"", R"({"displayName":""})"},
      {"\xC3\x89mile \xE2\x80\x93 \xF0\x9F\x9A\xB2",
       "{\"displayName\":\"\xC3\x89mile \xE2\x80\x93 \xF0\x9F\x9A\xB2\"}"},
      {"q\"b\\s/\n\t\x01\x1F\x7F", R"({"displayName":"q\"b\\s/\n\t\u0001\u001f)"
                                   "\x7F\"}"},
  };
  for (const auto& [name, meta] : cases) {
    // Each name is saved under the same id, so each pass also replaces the meta file of the one
    // before, and the listing has one entry to look at.
    const auto saved = save_profile(device, name, "Text", "p");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_file(home.folder() + "/p.meta.json"), meta);
    EXPECT_EQ(list_ok().at(0).display_name, name);
  }
}

TEST(ProfileStoreSave, UnderAnExistingIdReplacesBothFilesAndKeepsTheId) {
  TempHome home;
  const auto first = save_profile(device, "Old name", "old text that is longer", std::nullopt);
  ASSERT_TRUE(first) << first.error();
  // The old time is moved far back, so that the check on updated_at below fails if the save keeps
  // it.
  fixtures::set_mtime(first->path, 1000);

  const auto before = now_seconds();
  // The new text is shorter than the old one; a save that wrote into the old file without cutting
  // it would leave the end of the old text.
  const auto second = save_profile(device, "New name", "new", first->id);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->path, first->path);
  EXPECT_EQ(read_file(first->path), "new");

  const auto listed = list_ok();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].display_name, "New name");
  EXPECT_GE(std::stoll(listed[0].updated_at.value()), before);
  // Nothing but the profile's two files: no temporary file left behind.
  EXPECT_EQ(folder_entries(home.folder()).size(), 2u);
}

TEST(ProfileStoreSave, UnderAnUnknownIdCreatesExactlyThatProfile) {
  TempHome home;
  // The ending is added to the id as it stands, so ".." gives the plain file name "...txt" and
  // leads to no parent folder. As a device id the same two dots are refused, since they would be a
  // path component of their own.
  for (const std::string id : {"my-own id", "\xC3\xA9t\xC3\xA9", ".."}) {
    const auto saved = save_profile(device, "Name", "Text", id);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->id, id);
    EXPECT_EQ(read_file(home.folder() + "/" + id + ".txt"), "Text");
    EXPECT_EQ(read_file(home.folder() + "/" + id + ".meta.json"), R"({"displayName":"Name"})");
  }
  EXPECT_EQ(folder_entries(home.folder()).size(), 6u);
  EXPECT_EQ(list_ok().size(), 3u);
}

TEST(ProfileStoreSave, NewProfilesWithTheSameNameNeverOverwriteEachOther) {
  TempHome home;
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    // One of these could fall in the next second; either way each gets its own files.
    const auto imported = save_profile(device, "Track", "text " + std::to_string(i), std::nullopt);
    ASSERT_TRUE(imported) << imported.error();
    ids.push_back(imported->id);
  }
  // A set drops duplicates, so a size of 4 shows that the four ids differ even when the saves fall
  // in the same second.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(load_profile(device, ids[i]).value(), "text " + std::to_string(i));
  EXPECT_EQ(list_ok().size(), 4u);
}

TEST(ProfileStoreSave, ImportsInDifferentSecondsGiveTwoProfiles) {
  TempHome home;
  const auto first = save_profile(device, "CONFIG", "one", std::nullopt);
  ASSERT_TRUE(first);
  while (now_seconds() <= std::stoll(*first->updated_at)) ::usleep(20'000);
  // The wait has brought the clock past the second in which the first file was written, and so
  // past the one in its id.
  const auto second = save_profile(device, "CONFIG", "two", std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_NE(first->id, second->id);
  // The new second makes a free base name, so no count was needed. Equal display names are no
  // conflict.
  EXPECT_FALSE(second->id.ends_with("-2"));
  EXPECT_EQ(display_names(list_ok()), (std::vector<std::string>{"CONFIG", "CONFIG"}));
}

// A long display name once failed with "File name too long": every one saves, loads and lists whole.
TEST(ProfileStoreSave, LongNamesSaveAndListWhole) {
  TempHome home;
  std::map<std::string, std::string> name_of_id;
  for (const auto& [title, name] : long_names) {
    const auto saved = save_profile(device, name, "text of " + title, std::nullopt);
    ASSERT_TRUE(saved) << title << ": " << saved.error();
    EXPECT_EQ(saved->display_name, name);
    EXPECT_EQ(loaded(saved->id), "text of " + title);
    name_of_id[saved->id] = name;
  }
  // Ids are the keys of the map, so two names that shared an id would leave it one entry short.
  ASSERT_EQ(name_of_id.size(), std::size(long_names));
  const auto listed = list_ok();
  ASSERT_EQ(listed.size(), std::size(long_names));
  for (const auto& profile : listed) EXPECT_EQ(profile.display_name, name_of_id[profile.id]) << profile.id;
}

// Two names alike in their first 300 characters make the same cut slug: in the same second the second
// one is counted on, and both keep their own files and names.
TEST(ProfileStoreSave, LongNamesAlikeInTheirBeginningGetTwoProfiles) {
  TempHome home;
  const std::string shared(300, 'k');
  const std::string names[] = {shared + " north", shared + " south"};
  auto folder = detail::open_folder(profiles_root(device).value());
  ASSERT_TRUE(folder);
  std::vector<std::string> ids;
  for (const auto& name : names) {
    // A fixed clock value puts both claims in the same second, which the real clock could not
    // promise.
    const auto claimed =
        detail::claim_new_profile_id(folder->get(), name, std::numeric_limits<std::int64_t>::max());
    ASSERT_TRUE(claimed) << claimed.error();
    // 300 letters and a space are skipped, which leaves "north" or "south" as the text. Saving
    // under the claimed id fills the empty file that the claim left.
    const auto saved = save_profile(device, name, name.substr(301), claimed.value());
    ASSERT_TRUE(saved) << saved.error();
    ids.push_back(saved->id);
  }
  EXPECT_EQ(ids[1], ids[0] + "-2");
  EXPECT_EQ(loaded(ids[0]), "north");
  EXPECT_EQ(loaded(ids[1]), "south");
  EXPECT_EQ(display_names(list_ok()), (std::vector<std::string>{names[0], names[1]}));

  // And through the save of new profiles, whatever second each falls in.
  const auto first = save_profile(device, names[0], "a", std::nullopt);
  const auto second = save_profile(device, names[1], "b", std::nullopt);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(first->id, second->id);
  // Two profiles from the claims and two from the saves without an id.
  EXPECT_EQ(list_ok().size(), 4u);
}

// An id made before ids were cut, as long as a file name allows beside ".meta.json", stays usable.
TEST(ProfileStore, StoredLongIdIsListedLoadedSavedOverAndDeleted) {
  TempHome home;
  // 7 + 227 + 11 bytes make an id of 245, and ".meta.json" brings the file name to 255, the
  // longest allowed. One more byte added to this name, such as a temporary ending, would make the
  // save fail.
  const std::string id = "config-" + std::string(227, 'r') + "-1700000000";
  ASSERT_EQ((id + ".meta.json").size(), 255u);
  ASSERT_TRUE(profiles_root(device));
  put_profile(home, id + ".txt", detail::meta_file_text("Old long one"));
  ASSERT_EQ(list_ok().size(), 1u);
  EXPECT_EQ(list_ok()[0].id, id);
  EXPECT_EQ(loaded(id), "Text");

  const auto saved = save_profile(device, "Renamed", "New text", id);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->id, id);
  EXPECT_EQ(loaded(id), "New text");
  EXPECT_EQ(display_names(list_ok()), (std::vector<std::string>{"Renamed"}));

  EXPECT_TRUE(delete_profile(device, id));
  EXPECT_TRUE(folder_entries(home.folder()).empty());
}

TEST(ProfileStoreSave, RefusedArgumentsTouchNothing) {
  TempHome home;
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> id;
    std::string message;
  };
  // The NUL cases carry their length, or the literal would end early and the argument would be
  // valid. Where the id is not UTF-8, the message shows U+FFFD for the bad byte so that the
  // message itself stays valid text.
  const Case cases[] = {
      {"a/b", "Text", "a/b", "Invalid profile id: a/b"},
      {"A", "Text", "../outside", "Invalid profile id: ../outside"},
      {"A", "Text", "ab\xE9", "Invalid profile id: ab\xEF\xBF\xBD"},
      // It would name ".txt", which no listing shows.
      {"A", "Text", "", "Invalid profile id: "},
      {"A", "Text", std::string("a\0b", 3), "The profile id contains a NUL character."},
      {std::string("A\0B", 3), "Text", std::nullopt, "The display name contains a NUL character."},
      {"Caf\xE9", "Text", std::nullopt, "The display name is not valid UTF-8."},
      {"A", std::string("T\0", 2), std::nullopt, "The text contains a NUL character."},
  };
  for (const auto& c : cases) {
    // The view points into the case, which outlives the call. Without an id the store is given
    // nullopt, which is not the same as an empty id: the one asks for a new profile, the other is
    // refused.
    const auto saved =
        save_profile(device, c.name, c.text, c.id ? std::optional<std::string_view>(*c.id) : std::nullopt);
    EXPECT_EQ(saved ? "saved" : saved.error(), c.message);
  }
  for (const std::string& id :
       {std::string("a/b"), std::string("../x"), std::string("a\0b", 3), std::string()}) {
    EXPECT_FALSE(load_profile(device, id));
    EXPECT_FALSE(delete_profile(device, id));
  }
  EXPECT_EQ(load_profile(device, "x/y").error(), "Invalid profile id: x/y");
  EXPECT_EQ(delete_profile(device, "x/y").error(), "Invalid profile id: x/y");
  EXPECT_EQ(load_profile(device, "").error(), "Invalid profile id: ");
  EXPECT_EQ(delete_profile(device, "").error(), "Invalid profile id: ");
  // Not even the store's own folders exist, so these checks come before the folder is made, for
  // load and delete as well.
  EXPECT_TRUE(folder_entries(home.path()).empty());
}

#if !defined(_WIN32)
// "\" separates nothing here: a profile made outside the program under such a name is listed, and the
// id it is listed with opens, saves and deletes it.
TEST(ProfileStore, ListedIdWithABackslashIsUsable) {
  TempHome home;
  ASSERT_TRUE(profiles_root(device));
  write_file(home.folder() + "/Route\\1.txt", "first");
  const auto listed = list_profiles(device);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  // The id is copied out of the listing and used unchanged below, as a page that shows the list
  // would do.
  const std::string id = listed->front().id;
  EXPECT_EQ(id, "Route\\1");

  const auto loaded = load_profile(device, id);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value(), "first");

  const auto saved = save_profile(device, "Route 1", "second", id);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->id, id);
  EXPECT_EQ(read_file(home.folder() + "/Route\\1.txt"), "second");
  EXPECT_EQ(display_names(list_ok()), std::vector<std::string>{"Route 1"});

  const Status deleted = delete_profile(device, id);
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_TRUE(folder_entries(home.folder()).empty());
}
#endif

TEST(ProfileStoreLoad, ReturnsTheTextByteForByte) {
  TempHome home;
  // Carriage returns, a missing final newline, a byte order mark and an empty text must all
  // survive. The texts share one id, so each also replaces the one before.
  for (const std::string text : {"", "[SETTINGS]\r\nTimeZone=+01:00", "no final newline",
                                 "\xEF\xBB\xBFwith BOM\n", "\xC3\x89mile\n\n"}) {
    const auto saved = save_profile(device, "T", text, "t");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_file(home.folder() + "/t.txt"), text);
    const auto loaded = load_profile(device, "t");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded.value(), text);
  }
}

TEST(ProfileStoreLoad, FailuresAndTheMetaFileIsNotRead) {
  TempHome home;
  EXPECT_EQ(load_profile(device, "missing").error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(exists(home.folder()));  // loading also creates the folder

  // 0xE9 opens a three-byte character in UTF-8, and "z" cannot continue it. Such a text is refused
  // instead of being returned with replacement characters.
  write_file(home.folder() + "/latin1.txt", "a\xE9z");
  EXPECT_EQ(load_profile(device, "latin1").error(), "stream did not contain valid UTF-8");

  write_file(home.folder() + "/no-meta.txt", "Text");
  write_file(home.folder() + "/broken.txt", "Text");
  write_file(home.folder() + "/broken.meta.json", "\xFF not json");
  // The display name plays no part in loading, so a missing or unreadable meta file does not keep
  // the text from being read.
  EXPECT_EQ(load_profile(device, "no-meta").value(), "Text");
  EXPECT_EQ(load_profile(device, "broken").value(), "Text");

  // Listing does not look at the kind of an entry, so an id that names a folder can reach a load
  // and has to fail there with an error.
  ASSERT_EQ(::mkdir((home.folder() + "/dir.txt").c_str(), 0755), 0);
  EXPECT_EQ(load_profile(device, "dir").error(), "Is a directory (os error 21)");
}

TEST(ProfileStoreDelete, RemovesBothFilesAndAMissingIdSucceeds) {
  TempHome home;
  ASSERT_TRUE(save_profile(device, "Keep", "k", "keep"));
  ASSERT_TRUE(save_profile(device, "Gone", "g", "gone"));
  write_file(home.folder() + "/orphan.meta.json", "{}");

  write_file(home.folder() + "/no-meta.txt", "Text");

  EXPECT_TRUE(delete_profile(device, "gone"));
  // Either file may be missing: "orphan" has a meta file alone and "no-meta" a text alone. Both
  // are cleared away, and an id with neither counts as deleted already.
  EXPECT_TRUE(delete_profile(device, "orphan"));
  EXPECT_TRUE(delete_profile(device, "never-was"));
  EXPECT_TRUE(delete_profile(device, "no-meta"));
  EXPECT_EQ(sorted(folder_entries(home.folder())), (std::vector<std::string>{"keep.meta.json", "keep.txt"}));
}

TEST(ProfileStoreDelete, AFolderNamedLikeAProfileIsNotDeletedAndSaysSo) {
  TempHome home;
  ASSERT_TRUE(profiles_root(device));
  ASSERT_EQ(::mkdir((home.folder() + "/dir.txt").c_str(), 0755), 0);
  write_file(home.folder() + "/dir.meta.json", R"({"displayName":"Dir"})");
  const Status deleted = delete_profile(device, "dir");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), "\u201Cdir\u201D is a folder, not a profile file, so it was not deleted.");
  // The meta file is still there, so the refusal came before anything was removed; otherwise the
  // folder would have lost its display name.
  EXPECT_EQ(sorted(folder_entries(home.folder())), (std::vector<std::string>{"dir.meta.json", "dir.txt"}));
  EXPECT_EQ(display_names(list_ok()), std::vector<std::string>{"Dir"});
}

TEST(ProfileStoreReadTextFile, ReadsAnyFileUnchanged) {
  TempHome home;
  const std::string folder = home.make_scratch_folder();
  write_file(folder + "/with bom.txt", "\xEF\xBB\xBF[SETTINGS]\r\n");
  write_file(folder + "/empty", "");
  write_file(folder + "/latin1.txt", "a\xE9z");
  // The text ends after two bytes of a three-byte character, so the check has to cover the very
  // end of the file as well.
  write_file(folder + "/cut.txt", "ok\xE2\x82");

  EXPECT_EQ(read_text_file(folder + "/with bom.txt").value(), "\xEF\xBB\xBF[SETTINGS]\r\n");
  EXPECT_EQ(read_text_file(folder + "/empty").value(), "");
  EXPECT_EQ(read_text_file(folder + "/latin1.txt").error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_text_file(folder + "/cut.txt").error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_text_file(folder + "/missing.txt").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file("").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file(folder).error(), "Is a directory (os error 21)");
  // Up to the NUL this names the existing file "empty", which a system call would open without
  // complaint. The refusal has to come before the path is handed over as a C string.
  EXPECT_EQ(read_text_file(folder + std::string("/empty\0.txt", 10)).error(),
            "The path contains a NUL character.");

  // No home is needed to read a file.
  ::unsetenv("HOME");
  EXPECT_EQ(read_text_file(folder + "/empty").value(), "");
}

// ---- saving a file the user chose ------------------------------------------------------------------

TEST(ProfileStoreWriteTextFile, WritesANewFileAndReplacesAnOldOneByteForByte) {
  TempHome home;
  const std::string folder = home.make_scratch_folder();
  const std::string path = folder + "/Route A.txt";
  // A byte order mark, carriage returns and a two-byte character, so that any conversion on the
  // way to disk would show.
  const std::string text = "\xEF\xBB\xBF[LOG]\r\nRATE=10\r\n\xC3\xA9";

  ASSERT_TRUE(write_text_file(path, text));
  EXPECT_EQ(read_file(path), text);
  // A shorter text leaves nothing of the longer one behind it.
  ASSERT_TRUE(write_text_file(path, "x"));
  EXPECT_EQ(read_file(path), "x");
  ASSERT_TRUE(write_text_file(path, ""));
  EXPECT_EQ(read_file(path), "");
  // No temporary file is left beside it.
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"Route A.txt"});

  // A name with no folder is in the working folder; no home is needed.
  ::unsetenv("HOME");
  const std::string working = std::filesystem::current_path().string();
  std::filesystem::current_path(folder);
  const Status relative = write_text_file("relative.txt", "r");
  // The working folder is put back before the assertion, which may leave the test at once and
  // would otherwise strand later tests in a scratch folder.
  std::filesystem::current_path(working);
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_EQ(read_file(folder + "/relative.txt"), "r");
}

TEST(ProfileStoreWriteTextFile, SixteenMebibytesAreWrittenAndOneByteMoreIsRefused) {
  TempHome home;
  const std::string folder = home.make_scratch_folder();
  // 16,777,216 bytes. Writing allows more than read_text_file does, which stops at 1 MiB, so the
  // result is read back with the fixture's own function.
  const std::string limit(16 * 1048576, 'a');
  ASSERT_TRUE(write_text_file(folder + "/exact.txt", limit));
  EXPECT_EQ(read_file(folder + "/exact.txt").size(), limit.size());

  write_file(folder + "/kept.txt", "kept");
  // One byte too many over an existing file: the length has to be checked before the old content
  // is touched.
  const Status over = write_text_file(folder + "/kept.txt", limit + "b");
  EXPECT_EQ(over ? "written" : over.error(), "The text is larger than 16 MiB, so it was not saved.");
  EXPECT_EQ(read_file(folder + "/kept.txt"), "kept");
  EXPECT_EQ(sorted(folder_entries(folder)), (std::vector<std::string>{"exact.txt", "kept.txt"}));
}

// A refused save writes nothing: not the chosen name, not what a link points at, no temporary file.
TEST(ProfileStoreWriteTextFile, RefusesWhatItMustNotReplaceAndWritesNothing) {
  TempHome home;
  const std::string folder = home.make_scratch_folder();
  const std::string outside = home.make_scratch_folder();
  write_file(outside + "/target.txt", "target");
  ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((outside + "/target.txt").c_str(), (folder + "/link.txt").c_str()), 0);
  // Its target does not exist, so a save that followed the link would create none.txt in the
  // outside folder; the last checks look for that.
  ASSERT_EQ(::symlink((outside + "/none.txt").c_str(), (folder + "/dangling.txt").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/linked-folder").c_str()), 0);
  // A save that opened this for writing would wait for a reader that never comes.
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0644), 0);
  write_file(folder + "/plain.txt", "plain");
  const auto entries_before = sorted(folder_entries(folder));

  const auto quoted = [](const std::string& path) { return "\u201C" + path + "\u201D"; };
  struct Case {
    std::string path;
    std::string text;
    std::string answer;
  };
  // A folder is recognised with and without a trailing slash, and a link is refused by its own
  // kind, even when it leads to a folder. Up to its NUL, the path with length 12 names plain.txt,
  // so a cut path would overwrite that file.
  const Case cases[] = {
      {folder + "/sub", "t",
       quoted(folder + "/sub") + " is a folder, so nothing was saved. Choose a file name, then try again."},
      {folder + "/sub/", "t",
       quoted(folder + "/sub/") + " is a folder, so nothing was saved. Choose a file name, then try again."},
      {"/", "t", quoted("/") + " is a folder, so nothing was saved. Choose a file name, then try again."},
      {folder + "/link.txt", "t",
       quoted(folder + "/link.txt") +
           " is a symbolic link, so nothing was saved. Choose another name, then try again."},
      {folder + "/dangling.txt", "t",
       quoted(folder + "/dangling.txt") +
           " is a symbolic link, so nothing was saved. Choose another name, then try again."},
      {folder + "/linked-folder", "t",
       quoted(folder + "/linked-folder") +
           " is a symbolic link, so nothing was saved. Choose another name, then try again."},
      {folder + "/fifo", "t",
       quoted(folder + "/fifo") +
           " is not a plain file, so nothing was saved. Choose another name, then try again."},
      {folder + "/plain.txt", std::string("a\0b", 3), "The text contains a NUL character."},
      {folder + std::string("/plain.txt\0x", 12), "t", "The path contains a NUL character."},
      {folder + "/missing/new.txt", "t", "No such file or directory (os error 2)"},
      {folder + "/plain.txt/new.txt", "t", "Not a directory (os error 20)"},
      {"", "t", "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Status written = write_text_file(c.path, c.text);
    EXPECT_EQ(written ? "written" : written.error(), c.answer);
  }
  EXPECT_EQ(sorted(folder_entries(folder)), entries_before);
  // The text was not put inside the folder that was named as the target either.
  EXPECT_EQ(sorted(folder_entries(folder + "/sub")), std::vector<std::string>{});
  EXPECT_EQ(read_file(folder + "/plain.txt"), "plain");
  EXPECT_EQ(sorted(folder_entries(outside)), std::vector<std::string>{"target.txt"});
  EXPECT_EQ(read_file(outside + "/target.txt"), "target");
}

// Sparse files, whose size costs no disk. They stay a few MiB, so that a store that reads them whole
// fails the test instead of the machine.
void make_sparse(const std::string& path, off_t size) {
  write_file(path, "");
  // ASSERT_EQ needs a function that returns void, and it leaves this helper alone, not the test
  // that called it.
  ASSERT_EQ(::truncate(path.c_str(), size), 0) << std::strerror(errno);
}

TEST(ProfileStoreReadTextFile, FilesOverOneMebibyteAreRefused) {
  TempHome home;
  const std::string folder = home.make_scratch_folder();
  struct Case {
    std::string name;
    off_t size;
    std::string shown;  // empty when the file is read
  };
  // The bound itself is still read, and one byte more is refused although the message rounds it to
  // the same 1.0 MiB. The file that is read consists of zero bytes, which are valid UTF-8: reading
  // accepts the NULs that saving refuses.
  const Case cases[] = {
      {"exact.txt", 1048576, ""},
      {"over.txt", 1048577, "1.0 MiB"},
      {"CONFIG.TXT", 1572864, "1.5 MiB"},
      {"three MiB.txt", 3 * 1048576, "3.0 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_sparse(folder + "/" + c.name, c.size);
    const auto read = read_text_file(folder + "/" + c.name);
    if (c.shown.empty()) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read->size(), static_cast<std::size_t>(c.size));
    } else {
      EXPECT_EQ(read ? "read" : read.error(),
                c.name + " is too large to be a configuration file (" + c.shown + ").");
    }
  }
}

// A file whose size says nothing (procfs reports 0) is read only up to the bound, as a file that grows
// while it is read.
TEST(ProfileStoreReadTextFile, AFileThatTurnsOutLargerThanItsSizeIsRefused) {
  const std::string path = "/proc/kallsyms";
  struct stat status {};
  // The case needs a readable file that reports size 0 and yet holds more than 1 MiB. Where the
  // system offers none, the test is skipped, since it would prove nothing.
  if (::stat(path.c_str(), &status) != 0 || status.st_size != 0 || ::access(path.c_str(), R_OK) != 0 ||
      fixtures::read_file(path).size() <= 1048576) {
    GTEST_SKIP() << path << " is not a large procfs file here";
  }
  const auto read = read_text_file(path);
  // The size in the message cannot come from stat, which says 0 here; it comes from the point
  // where reading stopped, just past the bound.
  EXPECT_EQ(read ? "read" : read.error(), "kallsyms is too large to be a configuration file (1.0 MiB).");
}

TEST(ProfileStoreLoad, AProfileFileOverOneMebibyteIsRefused) {
  TempHome home;
  ASSERT_TRUE(profiles_root(device));
  // 5 times 524,288 is 2,621,440 bytes, which is 2.5 MiB.
  make_sparse(home.folder() + "/dropped.txt", 5 * 524288);
  const auto loaded = load_profile(device, "dropped");
  EXPECT_EQ(loaded ? "loaded" : loaded.error(),
            "dropped.txt is too large to be a configuration file (2.5 MiB).");
  ASSERT_EQ(list_ok().size(), 1u);  // still listed, so it can be deleted
}

TEST(ProfileStoreSizes, BinaryUnitsWithOneDecimal) {
  // Below 1,024 the count is exact, with "byte" for one alone. From there the value is divided
  // down and rounded to one decimal: 1,048,575 bytes are 1,023.999 KiB, which would round to
  // 1024.0 and so moves up a unit. The largest 64-bit value is just under 16 EiB and must not
  // overflow on the way.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1.0 MiB"},  // rounds up into the next unit, never "1024.0 KiB"
      {1048576, "1.0 MiB"},
      {1048577, "1.0 MiB"},
      {1572864, "1.5 MiB"},
      {10 * 1048576 - 1, "10.0 MiB"},
      {std::uint64_t{1} << 30, "1.0 GiB"},
      {std::uint64_t{1} << 40, "1.0 TiB"},
      {std::uint64_t{1} << 50, "1.0 PiB"},
      {std::uint64_t{1} << 60, "1.0 EiB"},
      {UINT64_MAX, "16.0 EiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(detail::size_text(bytes), text) << bytes;
}

// ---- failing disks -----------------------------------------------------------------------------------

// The profile folder on its own small tmpfs, inside a private mount namespace.
class ProfileStoreOnSmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mounting needs a namespace of its own, so that the mounts stay out of the rest of the
    // system. Where there is none, the test is skipped before it mounts anything.
    if (const auto& why_not = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "no private mount namespace here (" << *why_not << ")";
    }
    // Creates the profile folder, which has to exist as the mount point before a test calls
    // mount_tmpfs.
    ASSERT_TRUE(profiles_root(device));
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, hence the flag. MNT_DETACH takes the mount out of
    // the tree even if something still holds it open, so the temporary home can be removed.
    if (mounted_) ::umount2(home_.folder().c_str(), MNT_DETACH);
  }

  void mount_tmpfs(const std::string& options, unsigned long flags = 0) {
    // The new disk covers the profile folder, so files have to be put there after this call;
    // earlier ones would be hidden beneath it.
    ASSERT_EQ(::mount("tmpfs", home_.folder().c_str(), "tmpfs", flags, options.c_str()), 0)
        << std::strerror(errno);
    mounted_ = true;
  }

  // Takes every free block of the disk.
  void fill_disk() {
    const int fd = ::open((home_.folder() + "/filler.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    // Each write takes what still fits, and the loop ends at the first one that fails because the
    // disk is full.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const std::string last(1, 'x');
    // A block of 4,096 bytes may be refused while a few bytes are still free, so the rest is taken
    // one byte at a time.
    while (::write(fd, last.data(), 1) > 0) {
    }
    ::close(fd);
  }

  TempHome home_;
  bool mounted_ = false;
};

TEST_F(ProfileStoreOnSmallDisk, FailedReplaceKeepsTheProfileThatWasThere) {
  mount_tmpfs("size=64k");
  // Saved before the disk is filled, as there would be no room for it afterwards.
  ASSERT_TRUE(save_profile(device, "Old name", "old text", "p"));
  fill_disk();

  // 32 KiB is half the disk and cannot fit beside the filler. The new text has to be complete in
  // another file before it takes the old one's place, or the old text would be lost here.
  const auto saved = save_profile(device, "New name", std::string(32 * 1024, 'n'), "p");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "No space left on device (os error 28)");
  EXPECT_EQ(load_profile(device, "p").value(), "old text");
  EXPECT_EQ(display_names(list_ok()), std::vector<std::string>{"Old name"});
  EXPECT_EQ(sorted(folder_entries(home_.folder())),
            (std::vector<std::string>{"filler.bin", "p.meta.json", "p.txt"}));
}

TEST_F(ProfileStoreOnSmallDisk, FailedNewProfileLeavesNoEmptyProfileBehind) {
  mount_tmpfs("size=64k");
  fill_disk();
  const auto saved = save_profile(device, "Route A", std::string(32 * 1024, 'n'), std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "No space left on device (os error 28)");
  // A new profile starts by claiming its id with an empty file. When the text then fails to be
  // written, that file has to go again, or the listing would show a profile with nothing in it.
  EXPECT_EQ(folder_entries(home_.folder()), std::vector<std::string>{"filler.bin"});
}

TEST_F(ProfileStoreOnSmallDisk, ReadOnlyFolderFailsAndChangesNothing) {
  mount_tmpfs("size=64k");
  ASSERT_TRUE(save_profile(device, "Kept", "kept", "kept"));
  // A remount changes the flags of the disk already there and keeps its files, which is why no
  // source or type is given.
  ASSERT_EQ(::mount(nullptr, home_.folder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);

  EXPECT_EQ(save_profile(device, "New", "new", "kept").error(), "Read-only file system (os error 30)");
  EXPECT_EQ(save_profile(device, "New", "new", std::nullopt).error(), "Read-only file system (os error 30)");
  // Deleting a missing profile succeeds, but one that is there and cannot be removed must be
  // reported.
  EXPECT_EQ(delete_profile(device, "kept").error(), "Read-only file system (os error 30)");
  EXPECT_EQ(load_profile(device, "kept").value(), "kept");
  EXPECT_EQ(display_names(list_ok()), std::vector<std::string>{"Kept"});
  EXPECT_EQ(sorted(folder_entries(home_.folder())), (std::vector<std::string>{"kept.meta.json", "kept.txt"}));
}

TEST_F(ProfileStoreOnSmallDisk, WriteTextFileIntoAReadOnlyFolderFailsAndKeepsTheFile) {
  mount_tmpfs("size=64k");
  const std::string path = home_.folder() + "/export.txt";
  write_file(path, "old export");
  ASSERT_EQ(::mount(nullptr, home_.folder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);

  EXPECT_EQ(write_text_file(path, "new export").error(), "Read-only file system (os error 30)");
  // Both ways into the folder are tried: replacing a file that exists and creating one that does
  // not.
  EXPECT_EQ(write_text_file(home_.folder() + "/new.txt", "new").error(),
            "Read-only file system (os error 30)");
  EXPECT_EQ(read_file(path), "old export");
  EXPECT_EQ(folder_entries(home_.folder()), std::vector<std::string>{"export.txt"});
}

TEST_F(ProfileStoreOnSmallDisk, WriteTextFileOnAFullDiskKeepsTheOldFile) {
  mount_tmpfs("size=64k");
  const std::string path = home_.folder() + "/export.txt";
  write_file(path, "old export");
  fill_disk();

  // The old file is not emptied to make room: its content is compared below, and no partial file
  // may remain beside it.
  const Status written = write_text_file(path, std::string(32 * 1024, 'n'));
  EXPECT_EQ(written ? "written" : written.error(), "No space left on device (os error 28)");
  EXPECT_EQ(read_file(path), "old export");
  EXPECT_EQ(sorted(folder_entries(home_.folder())), (std::vector<std::string>{"export.txt", "filler.bin"}));
}

// Without a mount namespace, permission bits make a read-only folder for a user that is not root.
TEST(ProfileStoreReadOnly, FolderWithoutWritePermission) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes through permission bits; "
                    "ProfileStoreOnSmallDisk.ReadOnlyFolderFailsAndChangesNothing covers it";
  TempHome home;
  ASSERT_TRUE(save_profile(device, "Kept", "kept", "kept"));
  // Mode 0555 still lets the folder be listed and entered, so loading works while creating,
  // renaming and removing entries fail. The mode is put back at the end, since the files could not
  // be removed from the folder otherwise.
  ASSERT_EQ(::chmod(home.folder().c_str(), 0555), 0);
  EXPECT_EQ(save_profile(device, "New", "new", "kept").error(), "Permission denied (os error 13)");
  EXPECT_EQ(save_profile(device, "New", "new", std::nullopt).error(), "Permission denied (os error 13)");
  EXPECT_EQ(delete_profile(device, "kept").error(), "Permission denied (os error 13)");
  EXPECT_EQ(load_profile(device, "kept").value(), "kept");
  EXPECT_EQ(display_names(list_ok()), std::vector<std::string>{"Kept"});
  // kept.txt itself is writable; the refusal comes from the folder, because the save needs a new
  // entry there before it can replace the file.
  EXPECT_EQ(write_text_file(home.folder() + "/kept.txt", "new").error(), "Permission denied (os error 13)");
  EXPECT_EQ(load_profile(device, "kept").value(), "kept");
  ::chmod(home.folder().c_str(), 0755);
}

}  // namespace
}  // namespace veltrana::profiles
