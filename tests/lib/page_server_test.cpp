/*
 * Asks page servers for paths and checks the status, type, headers and body they answer with, and
 * what they write to their log. Each server is built from a table of packed files, the content
 * security policy and an open log file. Damage is made by putting bytes that cannot be unpacked
 * beside a good index page. A test's Log owns the file its servers write to, so it is declared
 * before them, and its text is read after the requests.
 */
#include "page/page_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace veltrana {
// Declared outside the unnamed namespace, which would give it internal linkage and leave the calls
// below with nothing to link to.
const AssetTable& fixture_asset_table();
}

namespace veltrana {
namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A log the test can read back.
class Log {
 public:
  std::FILE* file() const { return file_.get(); }
  std::string text() const {
    // Reading after writing on the same stream needs a repositioning in between, which rewind also
    // provides.
    std::rewind(file_.get());
    std::string text;
    for (int c; (c = std::fgetc(file_.get())) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::unique_ptr<std::FILE, CloseFile> file_{std::tmpfile()};
};

std::span<const CspDirective> policy() { return built_in_manifest().content_security_policy; }

constexpr std::uint8_t not_brotli[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};

TEST(PageServer, AnswersAServedFileANotFoundAndADamagedFileEachWithItsStatus) {
  Log log;
  PageServer fixture(fixture_asset_table(), policy(), log.file());
  const shell::SchemeResponse page = fixture.serve("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html");
  ASSERT_EQ(page.headers.size(), 1u);
  EXPECT_EQ(page.headers[0].first, "Content-Security-Policy");

  PageServer empty(AssetTable{}, policy(), log.file());
  const shell::SchemeResponse missing = empty.serve("/nowhere");
  EXPECT_EQ(missing.status, 404);
  // The body names the path without its leading slash.
  EXPECT_EQ(missing.body, "asset not found: nowhere");

  const PackedAsset files[] = {{"/index.html", fixture_asset_table().files[0].bytes},
                               {"/assets/index-BROKEN.js", not_brotli}};
  PageServer damaged(AssetTable{files, {}}, policy(), log.file());
  const shell::SchemeResponse broken = damaged.serve("/assets/index-BROKEN.js");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.content_type, "text/plain");
  // Only the start is checked, so the wording of the cause may change.
  EXPECT_TRUE(broken.body.starts_with("/assets/index-BROKEN.js: ")) << broken.body;
  EXPECT_TRUE(broken.headers.empty());
}

TEST(PageServer, LogsEachDamagedFileOnce) {
  Log log;
  const PackedAsset files[] = {{"/index.html", fixture_asset_table().files[0].bytes},
                               {"/assets/a.js", not_brotli},
                               {"/assets/b.css", not_brotli}};
  PageServer server(AssetTable{files, {}}, policy(), log.file());
  // a.js comes twice in a row and again after b.css, so a server that remembered only the last
  // file logged would write a third line.
  for (const char* path : {"/assets/a.js", "/assets/a.js", "/assets/b.css", "/", "/assets/a.js"}) {
    server.serve(path);
  }
  EXPECT_EQ(server.serve("/assets/a.js").status, 500);  // still an error after it was logged
  const std::string text = log.text();
  const std::string a = "error: the packaged page is damaged: /assets/a.js: ";
  const std::string b = "error: the packaged page is damaged: /assets/b.css: ";
  EXPECT_TRUE(text.starts_with(a)) << text;
  // The search starts at 1 to pass the entry at the very start; any other match is a repeat.
  EXPECT_EQ(text.find(a, 1), std::string::npos) << text;
  EXPECT_NE(text.find("\n" + b), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

}  // namespace
}  // namespace veltrana
