// The copy of the loggers' recordings off real drives: tmpfs loggers in a private mount namespace, and the
// FUSE drive that fails on command. Each test checks what reached the destination, that no .part is left
// and that the logger's drive holds what it held before (unless it was cleared).

#include "offload/offload.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"
#include "support/sha256.hpp"
#include "volume/host_linux.hpp"

namespace veltrana::offload {
namespace {

namespace fs = std::filesystem;
using faultfs::FaultDrive;
using faultfs::Op;
using faultfs::Rule;
using fixtures::ScratchDir;

// 2027-01-02 10:00:00 UTC: the day's folder is named by the local date, so the tests set the zone
// (UTC) rather than take the machine's.
constexpr std::chrono::sys_seconds copy_time{std::chrono::seconds(1798884000)};
// Must stay the UTC date of copy_time, since folder_of() builds the expected paths from it; change
// one and the other has to follow.
constexpr std::string_view day = "2027-01-02";

// Every file below `folder` by its relative path, with the SHA-256 of its bytes (short to print when a
// test fails); links and FIFOs by a marker.
std::map<std::string, std::string> tree(const fs::path& folder) {
  // Folders get no entry of their own, so an empty folder doesn't show in a comparison of two
  // trees; folders() covers that where it matters.
  std::map<std::string, std::string> files;
  // The iterator throws when `folder` doesn't exist, so a copy that never made its folder fails
  // the test rather than comparing as empty. It also lists links to folders without descending
  // into them.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Lexically: fs::relative would follow a link to its target's name.
    const std::string relative = entry.path().lexically_relative(folder).string();
    // Asked first because is_regular_file() follows links: a link to an ordinary file would
    // otherwise be hashed as if the file itself lay here.
    if (entry.is_symlink())
      files[relative] = "<link>";
    else if (entry.is_fifo())
      files[relative] = "<fifo>";
    else if (entry.is_regular_file())
      files[relative] = sha256_hex(fixtures::read_file(entry.path()));
  }
  return files;
}

// Answers only what the command writes to standard output. The exit status is dropped with the
// pipe, so a caller who needs it, or the error text, has the shell print them (`2>&1; echo $?`).
std::string run_output(const std::string& command) {
  std::string text;
  // pclose as the deleter waits for the child on the way out, after the loop has read to the end
  // of its output.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, got);
  // Bytes are appended by count, so output holding NULs or longer than one 4096-byte buffer
  // arrives whole.
  return text;
}

// The common ground of the tests: a destination and loggers on tmpfs. A test adds its loggers
// first, then calls copy(), then compares trees; copy() reads roots_, destination_ and cancel_ as
// they stand at that moment.
class Offload : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Has to come before the first mount, so that the mounts below are made in the private
    // namespace. Where it can't be entered the test is skipped, and the body never runs with
    // scratch_ empty.
    if (const auto& problem = fixtures::enter_private_mount_namespace()) GTEST_SKIP() << *problem;
    scratch_.emplace(ScratchDir::Kind::tmpfs);
    destination_ = scratch_->path() / "backup";
    scratch_->mount_tmpfs(destination_, "size=16m");
  }

  // A tmpfs logger under a mount root of its own, with the files given.
  fs::path add_logger(const std::map<std::string, std::string>& files,
                      const std::string& options = "size=8m") {
    // Numbered by the roots so far, root0 then root1, because the mount folder below has the same
    // name for each logger and would collide under a shared root.
    const fs::path root = scratch_->path() / ("root" + std::to_string(roots_.size()));
    roots_.push_back(root);
    const fs::path mount = root / "R-7350";
    scratch_->mount_tmpfs(mount, options);
    // Runs after the mount, or the files would land in the folder underneath and be hidden by the
    // tmpfs. For a path without a folder the parent is the mount itself, which already exists.
    for (const auto& [path, bytes] : files) {
      fs::create_directories((mount / path).parent_path());
      fixtures::write_file(mount / path, bytes);
    }
    return mount;
  }

  std::vector<LoggerReport> copy(const std::vector<LoggerSource>& sources, bool clear = false,
                                 const ProgressCallback& progress = nullptr) {
    // `clear` is off unless a test asks for it, so a plain copy() must leave the loggers
    // untouched. The fixed copy_time is what makes the day folder and the report's time
    // predictable.
    Options options{"r7350", destination_, copy_time, clear, 4};
    return copy_loggers(sources, options, volume::linux_host(roots_), progress, cancel_, &store_failure_);
  }

  // The expected place of a logger's copy, worked out apart from the code under test; the first
  // test holds the report's own `folder` against it.
  fs::path folder_of(const std::string& name) const { return destination_ / name / day; }

  fixtures::TempHome home_;
  fixtures::TimeZone zone_{"UTC"};
  // Optional because it can only be built once SetUp() has entered the mount namespace, which is
  // later than the fixture's constructor.
  std::optional<ScratchDir> scratch_;
  std::vector<fs::path> roots_;
  fs::path destination_;
  CancelToken cancel_;
  // Passed by address to copy_loggers(); still empty afterwards when the batch's report was
  // stored.
  std::optional<std::string> store_failure_;
};

// A logger's drive with what should be copied and what should not: of these eight files, the two
// CONFIG.TXT ones and those in the two system folders are to be left out. The binary is 3 << 19 =
// 1,572,864 bytes, and empty.txt covers a file of no bytes.
const std::map<std::string, std::string> recordings = {
    {"CONFIG.TXT", "[LOG]\nRATE=1\n"},
    {"CONFIG.TXT.tmp", "half a write\n"},
    {"INFO.TXT", "FW=1.2\n"},
    {"DATA/2027-01-01/track.gpx", "<gpx><trk>47.3769,8.5417</trk></gpx>\n"},
    {"DATA/imu.bin", std::string(3 << 19, '\x5a')},
    {"System Volume Information/IndexerVolumeGuid", "{guid}"},
    {"lost+found/1234", "orphan"},
    {"empty.txt", ""},
};

// The part of `recordings` that a copy must hold, with the same bytes; a change to one needs the
// same change in the other. The map's byte order (DATA/2027…, DATA/imu.bin, INFO.TXT, empty.txt)
// is also the order the manifest test expects.
const std::map<std::string, std::string> copied_files = {
    {"INFO.TXT", "FW=1.2\n"},
    {"DATA/2027-01-01/track.gpx", "<gpx><trk>47.3769,8.5417</trk></gpx>\n"},
    {"DATA/imu.bin", std::string(3 << 19, '\x5a')},
    {"empty.txt", ""},
};

// Files by path and bytes, as tree() answers them.
std::map<std::string, std::string> hashed(std::map<std::string, std::string> files) {
  // Works on its own copy of the map, so the shared constants above keep their bytes.
  for (auto& [path, bytes] : files) bytes = sha256_hex(bytes);
  return files;
}

// The files a logger's folder should hold: these, and its two manifests.
std::map<std::string, std::string> with_manifest(std::map<std::string, std::string> files,
                                                 const fs::path& folder) {
  // The manifests are hashed from the very folder being checked, so this shows that both exist and
  // nothing else does, not that their content is right. The tests that read manifest.csv and
  // manifest.jsonl check that.
  files["manifest.csv"] = fixtures::read_file(folder / "manifest.csv");
  files["manifest.jsonl"] = fixtures::read_file(folder / "manifest.jsonl");
  return hashed(std::move(files));
}

// Two loggers in one batch, the first with a link and a FIFO added. Neither may appear in the
// copy, and both must still be on the logger afterwards.
TEST_F(Offload, CopiesEveryRecordingOfEachLoggerIntoItsOwnFolderAndLeavesTheLoggersAsTheyWere) {
  const fs::path first = add_logger(recordings);
  const fs::path second = add_logger({{"INFO.TXT", "FW=2\n"}, {"b.nmea", "$GPRMC,...\n"}});
  // Points outside the logger: a copy that followed it would bring a file of the host into the
  // destination, and the tree comparison would show DATA/outside. The FIFO has no writer, so a
  // plain open for reading would hang the test.
  fs::create_symlink("/etc/passwd", first / "DATA" / "outside");
  ASSERT_EQ(::mkfifo((first / "DATA" / "pipe").c_str(), 0644), 0);
  const auto before_first = tree(first);
  const auto before_second = tree(second);

  // Guarded by the mutex because the callback may be called from more than one thread when several
  // loggers are copied.
  std::vector<Progress> seen;
  std::mutex mutex;
  const auto reports =
      copy({{first, "Collar 17"}, {second, "R-7350 1A2B-3C4D"}}, false, [&](const Progress& p) {
        std::lock_guard lock(mutex);
        seen.push_back(p);
      });

  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[0].failure);
  EXPECT_EQ(reports[0].verified(), 4u);
  EXPECT_EQ(reports[0].failed(), 0u);
  // imu.bin's 1,572,864 bytes, the 7 of INFO.TXT and the 37 of track.gpx; empty.txt adds nothing,
  // which makes 1,572,908.
  EXPECT_EQ(reports[0].bytes(), (3u << 19) + 7 + 37);
  EXPECT_EQ(reports[0].folder, folder_of("Collar 17"));
  EXPECT_EQ(tree(folder_of("Collar 17")), with_manifest(copied_files, folder_of("Collar 17")));
  EXPECT_EQ(
      tree(folder_of("R-7350 1A2B-3C4D")),
      with_manifest({{"INFO.TXT", "FW=2\n"}, {"b.nmea", "$GPRMC,...\n"}}, folder_of("R-7350 1A2B-3C4D")));
  EXPECT_EQ(tree(first), before_first);
  EXPECT_EQ(tree(second), before_second);

  // Searched from the back, since progress of the two loggers can interleave and the last entry
  // overall may belong to the second one.
  const auto last_of_first =
      std::find_if(seen.rbegin(), seen.rend(), [](const Progress& p) { return p.logger == 0; });
  ASSERT_NE(last_of_first, seen.rend());
  EXPECT_EQ(last_of_first->files_done, 4u);
  EXPECT_EQ(last_of_first->bytes_done, last_of_first->bytes_total);

  // The batch's report, beside the receipts.
  EXPECT_FALSE(store_failure_) << *store_failure_;
  const auto report_file = offload_report_file("r7350");
  ASSERT_TRUE(report_file);
  // Parsing the whole file as one value also checks that the batch wrote a single record: a second
  // one after it would make parse() throw.
  const auto line = nlohmann::json::parse(fixtures::read_file(report_file.value()));
  EXPECT_EQ(line["copiedAt"], "2027-01-02T10:00:00Z");
  EXPECT_EQ(line["loggers"][0]["verified"], 4);
  EXPECT_EQ(line["loggers"][1]["files"], 2);
  EXPECT_EQ(line["loggers"][1]["failed"], 0);
}

TEST_F(Offload, TheManifestAgreesWithSha256sum) {
  const fs::path logger = add_logger(recordings);
  // 1798800000 is 10 h 40 min into 2027-01-01 UTC, the time the row for INFO.TXT is held against
  // below.
  fixtures::set_mtime(logger / "INFO.TXT", 1798800000);
  copy({{logger, "L"}});
  const fs::path folder = folder_of("L");
  std::string expected;
  // In the form sha256sum reads: the hash, two spaces, the path.
  for (const auto& [path, bytes] : copied_files) expected += sha256_hex(bytes) + "  " + path + "\n";
  std::string listed;
  std::string csv = fixtures::read_file(folder / "manifest.csv");
  // Steps over the header row; the 2 is the length of the CRLF that ends each row.
  std::size_t start = csv.find("\r\n") + 2;
  while (start < csv.size()) {
    const std::size_t end = csv.find("\r\n", start);
    const std::string row = csv.substr(start, end - start);
    // Splits at each comma, with no handling of quotes, which is enough as long as no path in
    // `recordings` holds a comma. The last field has no comma after it and is added once the loop
    // ends.
    const auto fields = [&] {
      std::vector<std::string> out;
      std::size_t from = 0;
      for (std::size_t comma; (comma = row.find(',', from)) != std::string::npos; from = comma + 1) {
        out.push_back(row.substr(from, comma - from));
      }
      out.push_back(row.substr(from));
      return out;
    }();
    // An assertion that stops the test, because the lines below index up to fields[4].
    ASSERT_EQ(fields.size(), 5u) << row;
    listed += fields[3] + "  " + fields[0] + "\n";
    if (fields[0] == "INFO.TXT") {
      EXPECT_EQ(fields[2], "2027-01-01T10:40:00Z");
    }
    EXPECT_EQ(fields[4], "no");
    start = end + 2;
  }
  // sha256sum's own check of the copies, file by file, against what the manifest lists.
  fixtures::write_file(scratch_->path() / "sums", listed);
  // Run from inside the copy so that the manifest's relative paths resolve. With --quiet only
  // mismatches are printed, so a lone "0", the exit status, means that each file matched.
  EXPECT_EQ(run_output("cd '" + folder.string() + "' && sha256sum --quiet -c '" +
                       (scratch_->path() / "sums").string() + "' 2>&1; echo $?"),
            "0\n");
  // Compares the order as well as the hashes: the rows must come in the byte order of
  // copied_files.
  EXPECT_EQ(listed, expected);
  const std::string jsonl = fixtures::read_file(folder / "manifest.jsonl");
  // One line for each file, with no header, unlike the CSV.
  EXPECT_EQ(std::count(jsonl.begin(), jsonl.end(), '\n'), 4);
}

// Between the two runs one file is removed, one is altered and a stray .part is added. The second
// run must tell these apart from the files that are still whole.
TEST_F(Offload, ARunAgainSkipsWhatIsThereAndCopiesWhatIsMissingOrDifferent) {
  const fs::path logger = add_logger(recordings);
  copy({{logger, "L"}});
  const fs::path folder = folder_of("L");
  fs::remove(folder / "INFO.TXT");
  // Keeps the size at 1,572,864 bytes, so a check by size alone would take the file for present
  // and leave the wrong bytes in place.
  fixtures::write_file(folder / "DATA" / "imu.bin", std::string(3 << 19, 'x'));  // same size, other bytes
  fixtures::write_file(folder / "empty.txt.part", "left by a run cut short");

  const auto reports = copy({{logger, "L"}});
  std::map<std::string, Outcome> outcomes;
  for (const auto& file : reports[0].files) outcomes[file.path] = file.outcome;
  EXPECT_EQ(outcomes, (std::map<std::string, Outcome>{{"INFO.TXT", Outcome::copied},
                                                      {"DATA/2027-01-01/track.gpx", Outcome::present},
                                                      {"DATA/imu.bin", Outcome::copied},
                                                      {"empty.txt", Outcome::present}}));
  // Read after the second run, so these are the manifests as that run left them.
  auto expected = with_manifest(copied_files, folder);
  expected["empty.txt.part"] =
      sha256_hex("left by a run cut short");  // not ours to judge: the file itself is whole
  EXPECT_EQ(tree(folder), expected);
}

TEST_F(Offload, FilesItCannotCopyAreEachASentenceWhileTheRestGoOn) {
  auto files = copied_files;
  // Neither byte can occur in UTF-8. The report keeps the raw path as its key, while the sentence
  // shows one U+FFFD for each bad byte.
  files["bad\xff\xfe.gpx"] = "not UTF-8";
  // 252 characters fit Linux's limit of 255 bytes for a name, so the logger can hold the file, but
  // with .part it comes to 257 and the destination answers ENAMETOOLONG.
  files[std::string(252, 'n')] = "a name with no room for .part";
  const fs::path logger = add_logger(files);
  const fs::path other = add_logger({{"x.gpx", "x"}});
  const auto before = tree(logger);

  // Clearing is asked for on both loggers, to show that the decision is taken for each logger on
  // its own: L has failed files and keeps everything, M has none and is emptied.
  const auto reports = copy({{logger, "L"}, {other, "M"}}, true);
  std::map<std::string, std::string> failures;
  for (const auto& file : reports[0].files) {
    if (!file.verified()) failures[file.path] = file.failure;
  }
  EXPECT_EQ(failures, (std::map<std::string, std::string>{
                          {"bad\xff\xfe.gpx",
                           "bad\uFFFD\uFFFD.gpx has a name that is not UTF-8, which the copy's folder "
                           "and its manifest cannot keep; rename it on the logger, then copy again."},
                          {std::string(252, 'n'), "The destination refused " + std::string(252, 'n') +
                                                      ": File name too long (os error 36)"}}));
  EXPECT_EQ(reports[0].verified(), 4u);
  EXPECT_EQ(tree(folder_of("L")), with_manifest(copied_files, folder_of("L")));
  // Not every file verified: nothing is cleared from that logger, while the other is.
  EXPECT_EQ(tree(logger), before);
  EXPECT_EQ(tree(other), (std::map<std::string, std::string>{}));
}

TEST_F(Offload, AFullDestinationFailsTheFilesThatDoNotFitAndLeavesNoPart) {
  // Each file is 614,400 bytes. One fits in the 1 MiB destination mounted next, but the two
  // together need 1,228,800 bytes against 1,048,576, so b.bin runs out of space partway.
  const fs::path logger =
      add_logger({{"a.bin", std::string(600 << 10, 'a')}, {"b.bin", std::string(600 << 10, 'b')}});
  // Mounted over the 16 MiB tmpfs from SetUp() and hiding it, so it must come before the copy.
  scratch_->mount_tmpfs(destination_, "size=1m");
  const auto reports = copy({{logger, "L"}});
  ASSERT_EQ(reports[0].files.size(), 2u);
  EXPECT_TRUE(reports[0].files[0].verified());
  EXPECT_EQ(reports[0].files[1].failure,
            "The destination could not take b.bin: No space left on device (os error 28)");
  EXPECT_EQ(tree(folder_of("L")).count("b.bin.part"), 0u);
  EXPECT_EQ(tree(folder_of("L")).count("b.bin"), 0u);
}

// Verified is not the same as cleared: INFO.TXT is copied and verified but stays on the logger, as
// do the files that were never copied.
TEST_F(Offload, ClearingRemovesExactlyTheVerifiedFilesAndRecordsIt) {
  const fs::path logger = add_logger(recordings);
  const auto reports = copy({{logger, "L"}}, true);
  ASSERT_TRUE(reports[0].complete());
  EXPECT_FALSE(reports[0].clear_failure);
  EXPECT_EQ(tree(logger), hashed({
                              {"CONFIG.TXT", "[LOG]\nRATE=1\n"},
                              {"CONFIG.TXT.tmp", "half a write\n"},
                              {"INFO.TXT", "FW=1.2\n"},
                              {"System Volume Information/IndexerVolumeGuid", "{guid}"},
                              {"lost+found/1234", "orphan"},
                          }));
  const std::string csv = fixtures::read_file(folder_of("L") / "manifest.csv");
  EXPECT_NE(csv.find("DATA/imu.bin,1572864,"), std::string::npos);
  EXPECT_NE(csv.find(",yes\r\n"), std::string::npos);
  EXPECT_NE(csv.find("INFO.TXT,7,"), std::string::npos);
  // The header, four files, and the two folders the clearing emptied.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7);
  // INFO.TXT is copied and verified, and stays on the logger: its row says it was not cleared.
  const std::size_t info = csv.find("INFO.TXT,7,");
  ASSERT_NE(info, std::string::npos);
  // Steps back 3 characters from the row's end and takes 5, which gives ",no" and the CRLF; a
  // cleared row would give "yes" there instead.
  EXPECT_EQ(csv.substr(csv.find("\r\n", info) - 3, 5), ",no\r\n");
}

// Every folder below `root`, by its relative path.
std::set<std::string> folders(const fs::path& root) {
  // The counterpart of tree(), which leaves folders out. A link to a folder is not counted, since
  // is_directory() alone would follow it.
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory() && !entry.is_symlink())
      found.insert(entry.path().lexically_relative(root).string());
  }
  return found;
}

// A folder goes only if clearing emptied it. Anything left inside, be it an empty folder, a link
// or a FIFO, keeps it, and so does having held nothing that was cleared.
TEST_F(Offload, ClearingRemovesTheFoldersItEmptiedAndNoOther) {
  const fs::path logger = add_logger({
      {"INFO.TXT", "FW=1.2\n"},
      {"DATA/2027-01-01/a.gpx", "a"},  // DATA holds only what is cleared: both go
      {"DATA/2027-01-02/b.gpx", "b"},
      {"MIXED/c.gpx", "c"},   // also holds an empty folder: stays
      {"LINKED/d.gpx", "d"},  // also holds a link: stays
      {"PIPE/e.gpx", "e"},    // also holds a FIFO: stays
      {"DEEP/1/2/f.gpx", "f"},
  });
  fs::create_directories(logger / "MIXED/empty");
  fs::create_directories(logger / "UNTOUCHED/empty");  // held nothing that was cleared
  fs::create_symlink("../INFO.TXT", logger / "LINKED/info");
  ASSERT_EQ(::mkfifo((logger / "PIPE/fifo").c_str(), 0600), 0);

  const auto reports = copy({{logger, "L"}}, true);
  ASSERT_TRUE(reports[0].complete());
  EXPECT_FALSE(reports[0].clear_failure);
  EXPECT_EQ(folders(logger), (std::set<std::string>{"LINKED", "MIXED", "MIXED/empty", "PIPE", "UNTOUCHED",
                                                    "UNTOUCHED/empty"}));
  EXPECT_EQ(tree(logger),
            (std::map<std::string, std::string>{
                {"INFO.TXT", sha256_hex("FW=1.2\n")}, {"LINKED/info", "<link>"}, {"PIPE/fifo", "<fifo>"}}));
  // Deepest first, and by name within a depth: a parent such as DEEP can only be empty once DEEP/1
  // and, before that, DEEP/1/2 are gone.
  EXPECT_EQ(
      reports[0].removed_folders,
      (std::vector<std::string>{"DEEP/1/2", "DATA/2027-01-01", "DATA/2027-01-02", "DEEP/1", "DATA", "DEEP"}));

  // The manifest names each removed folder after the files, in both forms.
  const std::string csv = fixtures::read_file(folder_of("L") / "manifest.csv");
  EXPECT_NE(csv.find("f.gpx,1,"), std::string::npos);
  // Taken from the first folder row to the end of the file, so it also proves that no file row or
  // other folder follows.
  EXPECT_EQ(csv.substr(csv.find("DEEP/1/2/,")),
            "DEEP/1/2/,,,,yes\r\nDATA/2027-01-01/,,,,yes\r\nDATA/2027-01-02/,,,,yes\r\nDEEP/1/,,,,yes\r\n"
            "DATA/,,,,yes\r\nDEEP/,,,,yes\r\n");
  const std::string jsonl = fixtures::read_file(folder_of("L") / "manifest.jsonl");
  // The newlines at both ends make this match a whole line. A folder is told from a file by its
  // closing slash and by the nulls for size, time and hash.
  EXPECT_NE(
      jsonl.find("\n{\"path\":\"DATA/\",\"size\":null,\"modified\":null,\"sha256\":null,\"cleared\":true}\n"),
      std::string::npos)
      << jsonl;
}

TEST_F(Offload, CancelLeavesOnlyWholeVerifiedFiles) {
  const fs::path logger = add_logger(
      {{"a.bin", std::string(2 << 20, 'a')}, {"b.bin", std::string(3 << 20, 'b')}, {"c.bin", "c"}});
  // The threshold is 3 MiB: the 2 MiB of a.bin plus 1 MiB of b.bin. The cancel therefore falls
  // while b.bin is unfinished, after a.bin has been completed and before c.bin is reached.
  const auto reports = copy({{logger, "L"}}, true, [&](const Progress& progress) {
    if (progress.bytes_done > (2u << 20) + (1u << 20)) cancel_.cancel();  // a block into b.bin
  });
  EXPECT_EQ(reports[0].failure, "The copy was cancelled; the files copied before stand verified.");
  // Only a.bin is reported: the file that was interrupted and the one not yet begun get no entry,
  // rather than a failure each.
  EXPECT_EQ(reports[0].files.size(), 1u);
  EXPECT_EQ(tree(folder_of("L")), with_manifest({{"a.bin", std::string(2 << 20, 'a')}}, folder_of("L")));
  EXPECT_EQ(tree(logger).size(), 3u) << "a cancelled copy clears nothing";
}

// The FUSE drive: read errors, refusals, a file that changes and a drive pulled during the copy.
class OffloadFaults : public Offload {
 protected:
  void SetUp() override {
    if (const auto reason = faultfs::why_no_fault_drive()) GTEST_SKIP() << *reason;
    Offload::SetUp();
    backing_ = scratch_->path() / "backing";
    const fs::path root = scratch_->path() / "fuse-root";
    fs::create_directories(root / "R-7350");
    // Registered as add_logger() does for its own roots, so copy() includes this drive's root
    // among those it hands to the host.
    roots_.push_back(root);
    // Filled directly in the backing folder before the drive is mounted. Tests also read and
    // change backing_ this way, past the rules that make the mounted drive fail.
    for (const auto& [path, bytes] : copied_files) {
      fs::create_directories((backing_ / path).parent_path());
      fixtures::write_file(backing_ / path, bytes);
    }
    drive_ = std::make_unique<FaultDrive>(backing_, root / "R-7350");
  }
  // Drops the drive while the scratch folder that holds its backing and mount point still exists;
  // harmless after a skip, when drive_ is null.
  void TearDown() override { drive_.reset(); }

  // Only failures of single files, by path; a failure of the whole logger is in report.failure and
  // has to be checked separately.
  std::map<std::string, std::string> failures(const LoggerReport& report) {
    std::map<std::string, std::string> out;
    for (const auto& file : report.files) {
      if (!file.verified()) out[file.path] = file.failure;
    }
    return out;
  }

  fs::path backing_;
  std::unique_ptr<FaultDrive> drive_;
};

TEST_F(OffloadFaults, AReadErrorOrARefusedOpenFailsThatFileAlone) {
  drive_->add(Rule::fail(Op::read, "DATA/imu.bin", EIO));
  drive_->add(Rule::fail(Op::open, "empty.txt", EACCES));
  const auto before = tree(backing_);
  const auto reports = copy({{drive_->mount_point(), "L"}}, true);
  EXPECT_EQ(
      failures(reports[0]),
      (std::map<std::string, std::string>{
          {"DATA/imu.bin", "DATA/imu.bin could not be read from the logger: Input/output error (os error 5)"},
          {"empty.txt", "empty.txt could not be opened on the logger: Permission denied (os error 13)"}}));
  EXPECT_EQ(reports[0].verified(), 2u);
  // Errors on single files don't count as a failure of the logger: the other two files are still
  // copied, though nothing may be cleared.
  EXPECT_FALSE(reports[0].failure);
  auto copied = tree(folder_of("L"));
  EXPECT_EQ(copied.count("DATA/imu.bin"), 0u);
  EXPECT_EQ(copied.count("DATA/imu.bin.part"), 0u);
  EXPECT_EQ(tree(backing_), before) << "nothing is cleared from a logger with a failed file";
}

TEST_F(OffloadFaults, AFileThatChangesWhileItIsCopiedIsNotCounted) {
  // Slows one read of the file by two seconds, which leaves the writer thread time to change it
  // while the copy is in the middle of it.
  const int held = drive_->add(Rule::slow(Op::read, "DATA/imu.bin", std::chrono::milliseconds(2000)).once());
  std::jthread writer([&] {
    if (drive_->wait_fired(held)) {
      // Other bytes and 4 more of them, 1,572,868 instead of 1,572,864, written to the backing
      // folder once the slow read has begun.
      fixtures::write_file(backing_ / "DATA" / "imu.bin", std::string(3 << 19, 'q') + "more");
      drive_->clear();
    }
  });
  const auto reports = copy({{drive_->mount_point(), "L"}});
  writer.join();
  EXPECT_EQ(failures(reports[0]),
            (std::map<std::string, std::string>{
                {"DATA/imu.bin",
                 "DATA/imu.bin changed on the logger while it was copied, so it was not copied."}}));
  EXPECT_EQ(tree(folder_of("L")).count("DATA/imu.bin"), 0u);
  EXPECT_EQ(tree(folder_of("L")).count("DATA/imu.bin.part"), 0u);
}

TEST_F(OffloadFaults, ALoggerPulledMidCopyStopsWithASentenceAndKeepsWhatVerified) {
  const fs::path other = add_logger({{"x.gpx", "x"}});
  drive_->add(Rule::vanish_on(Op::read, "DATA/imu.bin"));
  const auto reports = copy({{drive_->mount_point(), "L"}, {other, "M"}});
  EXPECT_EQ(reports[0].failure, "The logger at " + drive_->mount_point().string() +
                                    " went away during the copy; copy again once it is back.");
  // In byte order "DATA/2" sorts before "DATA/i", so track.gpx is done before the read of imu.bin
  // takes the drive away.
  EXPECT_EQ(reports[0].verified(), 1u);  // DATA/2027-01-01/track.gpx came first
  auto copied = tree(folder_of("L"));
  EXPECT_EQ(copied.count("DATA/imu.bin.part"), 0u);
  EXPECT_EQ(copied.count("DATA/2027-01-01/track.gpx"), 1u);
  // The loss of one logger must not stop the others in the batch.
  EXPECT_TRUE(reports[1].complete());
}

// A destination disk formatted for another system (FAT, exFAT, NTFS: a FUSE disk that refuses names as
// those do): each file whose name it refuses is one sentence, the others are copied and verified, and
// nothing of a refused file is left there under any name.
class OffloadToFatDisk : public Offload {
 protected:
  void SetUp() override {
    if (const auto reason = faultfs::why_no_fault_drive()) GTEST_SKIP() << *reason;
    Offload::SetUp();
    disk_backing_ = scratch_->path() / "fat-backing";
    // Replaces the tmpfs set by the base SetUp(), so copy() and folder_of() both go to the FUSE
    // disk from here on.
    destination_ = scratch_->path() / "fat-disk";
    fs::create_directories(disk_backing_);
    fs::create_directories(destination_);
    // Names are refused on rename as well as on open, so writing under an accepted name and
    // renaming afterwards would not get a refused name onto the disk.
    disk_ = std::make_unique<FaultDrive>(disk_backing_, destination_,
                                         std::vector{Rule::fat_names(Op::open), Rule::fat_names(Op::rename)});
  }
  void TearDown() override { disk_.reset(); }

  fs::path disk_backing_;
  std::unique_ptr<FaultDrive> disk_;
};

// The sentence names the whole relative path, even where only a folder in it is at fault, as with
// odd|folder/x.csv.
std::string refused_name(const std::string& path) {
  return path +
         " has a name the destination's disk refuses (FAT, exFAT and NTFS disks take no \\ : * ? \" < > | "
         "or control characters); rename it on the logger, then copy again.";
}

TEST_F(OffloadToFatDisk, EachRefusedNameIsASentenceAndTheRestAreCopiedAndVerified) {
  const std::map<std::string, std::string> kept = {
      {"INFO.TXT", "FW=1.2\n"},
      {"DATA/2027-01-01/walk.gpx", "<gpx><trk>47.3769,8.5417</trk></gpx>\n"},
      {"DATA/imu.bin", std::string(3 << 19, '\x5a')},
  };
  auto files = kept;
  // Three ways to be refused: a colon in a file's name, a question mark, and a bar in the folder's
  // name while the file's own name is fine.
  files["DATA/10:42:07.nmea"] = "$GPRMC,104207\n";  // a time of day, as a phone names its recordings
  files["what?.txt"] = "?";
  files["odd|folder/x.csv"] = "lat,lon\n";  // its folder cannot be made there
  const fs::path logger = add_logger(files);
  const auto before = tree(logger);

  const auto reports = copy({{logger, "L"}}, true);
  std::map<std::string, std::string> failures;
  for (const auto& file : reports[0].files) {
    if (!file.verified()) failures[file.path] = file.failure;
  }
  EXPECT_EQ(failures, (std::map<std::string, std::string>{
                          {"DATA/10:42:07.nmea", refused_name("DATA/10:42:07.nmea")},
                          {"odd|folder/x.csv", refused_name("odd|folder/x.csv")},
                          {"what?.txt", refused_name("what?.txt")},
                      }));
  EXPECT_FALSE(reports[0].failure);
  EXPECT_EQ(reports[0].verified(), 3u);
  EXPECT_FALSE(reports[0].manifest_failure);
  // Exactly the verified files and the manifests, as the disk itself holds them: no .part, no refused name.
  EXPECT_EQ(tree(disk_backing_ / "L" / std::string(day)), with_manifest(kept, folder_of("L")));
  EXPECT_EQ(tree(logger), before) << "a logger with a refused file is not cleared";
}

}  // namespace
}  // namespace veltrana::offload
