// The program's own packaged page, as the build produced it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/sha256.hpp"
#include "page/asset_table.hpp"

namespace veltrana {
namespace {

// A file that cannot be served is recorded as a failure and gives an empty asset, so the checks
// after it run on an empty body instead of ending the test.
ServedAsset served(std::string_view path) {
  Expected<ServedAsset, AssetFailure> asset =
      serve_asset(packaged_asset_table(), built_in_manifest().content_security_policy, path);
  EXPECT_TRUE(asset) << path;
  return asset ? std::move(asset).value() : ServedAsset{};
}

TEST(PackagedPage, HoldsTheDocumentItsScriptAndItsStylesheet) {
  const std::string document = served("/").body;
  std::smatch script, stylesheet;
  // ASSERT, because the captured path is used below. The match points into `document`, which
  // therefore has to stay a named string.
  ASSERT_TRUE(std::regex_search(
      document, script,
      std::regex(R"re(<script type="module" crossorigin src="(/assets/index-[A-Z0-9]+\.js)"></script>)re")));
  ASSERT_TRUE(std::regex_search(
      document, stylesheet,
      std::regex(R"re(<link rel="stylesheet" crossorigin href="(/assets/index-[A-Z0-9]+\.css)">)re")));
  // A missing title fails this too: find then gives npos, the largest value.
  EXPECT_LT(document.find("<title>Veltrana R-7350 Config Toolkit</title>"), document.find("<script"));
  EXPECT_LT(document.find("<script"), document.find("<link"));
  EXPECT_NE(document.find(R"(<html lang="en">)"), std::string::npos);
  EXPECT_NE(document.find(R"(<div id="root"></div>)"), std::string::npos);

  EXPECT_EQ(served(script[1].str()).path, script[1].str());
  EXPECT_EQ(served(stylesheet[1].str()).path, stylesheet[1].str());
  // Besides those, only the chunks the script loads on request (the look at a logger's tracks).
  std::size_t chunks = 0;
  for (const PackedAsset& file : packaged_asset_table().files) {
    if (std::regex_match(std::string(file.path), std::regex(R"(/assets/chunk-[A-Z0-9]+\.js)"))) ++chunks;
  }
  EXPECT_GE(chunks, 1u);
  // The 3 are the document, its script and its stylesheet; with one chunk the table must hold 4
  // files, and any stray file breaks the sum.
  EXPECT_EQ(packaged_asset_table().files.size(), 3u + chunks);
}

TEST(PackagedPage, DocumentHasNoInlineScriptOrStyle) {
  const std::string document = served("/index.html").body;
  EXPECT_EQ(document.find("<style"), std::string::npos);
  // The lookahead finds a script tag with no src before its closing bracket.
  EXPECT_FALSE(std::regex_search(document, std::regex(R"(<script(?![^>]*\bsrc=)[^>]*>)")));
  // Wider than attributes: a word starting with "on" after a space in the page's text would fail
  // it as well.
  EXPECT_EQ(document.find(" on"), std::string::npos);  // no event-handler attributes
}

TEST(PackagedPage, ScriptSrcHoldsSelfAndExactlyTheServedScriptsHashes) {
  std::vector<std::string> expected = {"'self'"};
  for (const PackedAsset& file : packaged_asset_table().files) {
    // Hashed as served, since a browser compares the hash with the bytes it receives.
    if (file.path.ends_with(".js")) expected.push_back(sha256_source(served(file.path).body));
  }
  ASSERT_GT(expected.size(), 1u);
  const std::string policy = *served("/").content_security_policy;
  std::smatch script_src;
  // The space after the name keeps script-src-elem from matching, and the capture stops at the
  // next semicolon.
  ASSERT_TRUE(std::regex_search(policy, script_src, std::regex("(?:^|; )script-src ([^;]*)")));
  std::istringstream sources(script_src[1].str());
  std::vector<std::string> listed;
  for (std::string source; sources >> source;) listed.push_back(source);
  // Sorting starts at the second entry: 'self' must come first in the policy, while the hashes may
  // stand in any order. The guard below avoids stepping past the end of an empty list.
  std::sort(expected.begin() + 1, expected.end());
  std::sort(listed.begin() + (listed.empty() ? 0 : 1), listed.end());
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace veltrana
