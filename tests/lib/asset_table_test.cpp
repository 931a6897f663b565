/*
 * Checks what serve_asset answers for a request path: which packed file is chosen, its bytes, its
 * media type and whether it carries a content security policy. The shared fixture table goes
 * through the lookup, and the result is compared with the same files read raw from the fixture
 * page folder. Tests that need a damaged, stored or incomplete table build a small one in place.
 * The normalising of request paths is also tested by itself at the end.
 */
#include "page/asset_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lib/sha256.hpp"

namespace veltrana {
const AssetTable& fixture_asset_table();
}

namespace veltrana {
namespace {

// Takes the path without its leading slash and reads in binary mode, so line ends stay as stored.
// A file that cannot be opened gives an empty string here, not an error.
std::string fixture_file(const std::string& relative) {
  std::ifstream in(std::string(VELTRANA_FIXTURE_PAGE) + "/" + relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::span<const CspDirective> policy() { return built_in_manifest().content_security_policy; }

struct LookupCase {
  std::string request;
  std::string served;
};

class AssetLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ServesTheExpectedFile) {
  const Expected<ServedAsset, AssetFailure> served =
      serve_asset(fixture_asset_table(), policy(), GetParam().request);
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(served->path, GetParam().served);
  // The table's paths begin with a slash and fixture_file wants none: /about.html is compared with
  // about.html in the fixture folder.
  EXPECT_EQ(served->body, fixture_file(GetParam().served.substr(1)));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLookup,
    testing::Values(LookupCase{"/", "/index.html"}, LookupCase{"", "/index.html"},
                    LookupCase{"/index.html", "/index.html"},
                    LookupCase{"/assets/index-FIXTURE1.js", "/assets/index-FIXTURE1.js"},
                    LookupCase{"/assets/index-FIXTURE1.js/", "/assets/index-FIXTURE1.js"},
                    LookupCase{"/assets/index-FIXTURE2.css", "/assets/index-FIXTURE2.css"},
                    // fallbacks: ".html", then "/index.html", then the index document
                    LookupCase{"/about", "/about.html"}, LookupCase{"/guide", "/guide/index.html"},
                    LookupCase{"/guide/", "/guide/index.html"}, LookupCase{"/settings", "/index.html"},
                    LookupCase{"/assets/missing.js", "/index.html"}, LookupCase{"//", "/index.html"},
                    // percent-decoding, with malformed escapes kept as they are
                    LookupCase{"/%61bout", "/about.html"},
                    LookupCase{"/guide%2Findex.html", "/guide/index.html"},
                    LookupCase{"/assets%2findex-FIXTURE2.css", "/assets/index-FIXTURE2.css"},
                    LookupCase{"/%zz", "/index.html"}, LookupCase{"/%", "/index.html"},
                    LookupCase{"/%FF%FE", "/index.html"}));

TEST(AssetServing, TypesFollowTheFileEndingAndOnlyHtmlCarriesThePolicy) {
  struct Case {
    std::string request;
    std::string mime_type;
    bool has_policy;
  };
  for (const Case& c : {Case{"/", "text/html", true}, Case{"/about", "text/html", true},
                        Case{"/assets/index-FIXTURE1.js", "text/javascript", false},
                        Case{"/assets/index-FIXTURE2.css", "text/css", false}}) {
    const Expected<ServedAsset, AssetFailure> served =
        serve_asset(fixture_asset_table(), policy(), c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->mime_type, c.mime_type) << c.request;
    EXPECT_EQ(served->content_security_policy.has_value(), c.has_policy) << c.request;
  }
}

TEST(AssetServing, PolicyAddsTheScriptHashToScriptSrcOnly) {
  const Expected<ServedAsset, AssetFailure> served = serve_asset(fixture_asset_table(), policy(), "/");
  ASSERT_TRUE(served);
  // The expected hash is worked out from the fixture script on disk, so no hash constant has to be
  // kept here. The other directives must come out unchanged, with the hash after 'self' in
  // script-src.
  const std::string hash = sha256_source(fixture_file("assets/index-FIXTURE1.js"));
  EXPECT_EQ(*served->content_security_policy,
            "default-src 'self'; connect-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' " +
                hash);
}

TEST(AssetServing, TableWithoutIndexFailsWithThePath) {
  // The bytes are borrowed from the fixture table only to fill the record; the lookup fails before
  // they matter.
  const PackedAsset files[] = {{"/other.html", fixture_asset_table().files[0].bytes}};
  const AssetTable table{files, {}};
  const Expected<ServedAsset, AssetFailure> served = serve_asset(table, policy(), "/some%20where/");
  ASSERT_FALSE(served);
  // The sentence shows the normalised path: /some%20where/ loses both outer slashes and %20
  // becomes a space.
  EXPECT_EQ(served.error(), "asset not found: some where");
  EXPECT_EQ(served.failure().kind, AssetFailure::Kind::not_found);
}

TEST(AssetServing, AStoredFileIsServedByteForByte) {
  // Bytes that are not Brotli data at all: a stored file must not go through the decoder.
  const std::uint8_t script[] = {'v', 'a', 'r', ' ', 'x', '=', '1', ';', 0xff};
  // The encoding is named here. The damaged-data test below leaves it out, and its records go
  // through the decoder.
  const PackedAsset files[] = {{"/model.js", script, AssetEncoding::stored}};
  const Expected<ServedAsset, AssetFailure> served = serve_asset(AssetTable{files, {}}, {}, "/model.js");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(served->body, std::string("var x=1;\xff"));
  EXPECT_EQ(served->mime_type, "text/javascript");
}

TEST(AssetServing, DamagedCompressedDataIsAFailureNotACrash) {
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
  const std::uint8_t cut_short[] = {0x1b, 0x20};
  for (std::span<const std::uint8_t> bytes :
       {std::span<const std::uint8_t>(garbage), std::span<const std::uint8_t>(cut_short)}) {
    const PackedAsset files[] = {{"/index.html", bytes}};
    const Expected<ServedAsset, AssetFailure> served = serve_asset(AssetTable{files, {}}, policy(), "/");
    ASSERT_FALSE(served);
    EXPECT_EQ(served.failure().kind, AssetFailure::Kind::damaged);
    // The sentence names the file that was chosen, /index.html, though the request was only a
    // slash.
    EXPECT_TRUE(served.error().starts_with("/index.html: ")) << served.error();
  }
}

TEST(RequestPath, NormalizesAsTheLookupExpects) {
  struct Case {
    std::string request;
    std::string path;
  };
  // /%2F gives a slash and not index.html, so the outer slashes are trimmed before the escapes are
  // decoded. %e2%82 begins a three-byte UTF-8 character but lacks its last byte, and the two bytes
  // together become one U+FFFD. The NUL case gives its length, 2, because a string made from the
  // bare literal would end at once.
  for (const Case& c :
       {Case{"/", "index.html"}, Case{"", "index.html"}, Case{"/a/b/", "a/b"}, Case{"/%2F", "/"},
        Case{"/caf%C3%A9", "caf\u00e9"}, Case{"/bad%FFbyte", "bad\uFFFDbyte"}, Case{"/%e2%82", "\uFFFD"},
        Case{"/50%", "50%"}, Case{"/%4", "%4"}, Case{"/%00x", std::string("\0x", 2)}}) {
    EXPECT_EQ(detail::normalize_request_path(c.request), c.path) << c.request;
  }
}

}  // namespace
}  // namespace veltrana
