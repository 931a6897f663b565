// The program's own packaged page, as the build produced it.
#include <gtest/gtest.h>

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

ServedAsset served(std::string_view path) {
  Expected<ServedAsset, AssetFailure> asset =
      serve_asset(packaged_asset_table(), built_in_manifest().content_security_policy, path);
  EXPECT_TRUE(asset) << path;
  return asset ? std::move(asset).value() : ServedAsset{};
}

TEST(PackagedPage, HoldsTheDocumentItsScriptAndItsStylesheet) {
  const std::string document = served("/").body;
  std::smatch script, stylesheet;
  ASSERT_TRUE(std::regex_search(
      document, script,
      std::regex(R"re(<script type="module" crossorigin src="(/assets/index-[A-Z0-9]+\.js)"></script>)re")));
  ASSERT_TRUE(std::regex_search(
      document, stylesheet,
      std::regex(R"re(<link rel="stylesheet" crossorigin href="(/assets/index-[A-Z0-9]+\.css)">)re")));
  EXPECT_LT(document.find("<title>Veltrana R-7350 Config Toolkit</title>"), document.find("<script"));
  EXPECT_LT(document.find("<script"), document.find("<link"));
  EXPECT_NE(document.find(R"(<html lang="en">)"), std::string::npos);
  EXPECT_NE(document.find(R"(<div id="root"></div>)"), std::string::npos);

  EXPECT_EQ(served(script[1].str()).path, script[1].str());
  EXPECT_EQ(served(stylesheet[1].str()).path, stylesheet[1].str());
  EXPECT_EQ(packaged_asset_table().files.size(), 3u);
}

TEST(PackagedPage, DocumentHasNoInlineScriptOrStyle) {
  const std::string document = served("/index.html").body;
  EXPECT_EQ(document.find("<style"), std::string::npos);
  EXPECT_FALSE(std::regex_search(document, std::regex(R"(<script(?![^>]*\bsrc=)[^>]*>)")));
  EXPECT_EQ(document.find(" on"), std::string::npos);  // no event-handler attributes
}

TEST(PackagedPage, ScriptSrcHoldsSelfAndExactlyTheServedScriptsHash) {
  std::string script_path;
  for (const PackedAsset& file : packaged_asset_table().files) {
    if (file.path.ends_with(".js")) script_path = std::string(file.path);
  }
  ASSERT_FALSE(script_path.empty());
  const std::string policy = *served("/").content_security_policy;
  std::smatch script_src;
  ASSERT_TRUE(std::regex_search(policy, script_src, std::regex("(?:^|; )script-src ([^;]*)")));
  EXPECT_EQ(script_src[1].str(), "'self' " + sha256_source(served(script_path).body));
}

}  // namespace
}  // namespace veltrana
