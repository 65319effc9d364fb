// readmec web: the page put together from the template, the web viewer, the font and the help.
#include <gtest/gtest.h>

#include <filesystem>

#include "compiler/web_page.h"
#include "helpdata/help_writer.h"
#include "compiler_test_util.h"

namespace {

// Copies a string's characters into bytes, NUL bytes included.
std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Standard base64 with '=' padding. Empty input gives an empty string, and the last case checks
// NUL bytes and the '/' and '+' digits.
TEST(WebPage, Base64) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {std::string("\xff\x00\xfe", 3), "/wD+"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base64(bytes(in)), out) << in;
}

// The title is read back from a built help file. Outer spaces are dropped, and &, <, >, " and '
// become entities. The code page 437 bytes of ö, ß and ░ come back as UTF-8.
TEST(WebPage, TitleFromTheHelpEscapedForHtml) {
    const std::pair<std::string, std::string> cases[] = {
        {"@title Plain title\n", "Plain title"},
        {"@title  <b>Tom & Jerry's \"help\"</b> \n", "&lt;b&gt;Tom &amp; Jerry&#39;s &quot;help&quot;&lt;/b&gt;"},
        {"@title Größe ░\n", "Größe ░"},
    };
    for (const auto& [source, title] : cases) {
        EXPECT_EQ(webPageTitle(helpBuildHelpFile(blockOf(source + "@topic T\nx\n"))), title) << source;
    }
}

// Each known @@NAME@@ is replaced once, and @@OTHER@@ is not one of them, so it stays as written.
TEST(WebPage, PutsEachPartInItsPlaceOnce) {
    WebPageParts parts;
    parts.pageTemplate = "<title>@@TITLE@@</title><style>@@FONTFACE@@</style>"
                         "<script>@@VIEWER@@</script><script>const HELP=\"@@HELP@@\"; @@OTHER@@ "
                         "const WASM=\"@@WASM@@\";</script>";
    // What is put in is never searched again, and a "</script" would end the element.
    parts.viewerScript = "var s='@@HELP@@'; var t='</script>';";
    parts.helpFile = helpBuildHelpFile(blockOf("@title Web\n@topic T\nx\n"));
    parts.viewerWasm = bytes(std::string("\0asm", 4));
    // Without a font, @@FONTFACE@@ becomes nothing.
    const std::string noFont = webPage(parts);
    EXPECT_NE(noFont.find("<title>Web</title><style></style>"), std::string::npos) << noFont;
    EXPECT_NE(noFont.find("<script>var s='@@HELP@@'; var t='<\\/script>';</script>"), std::string::npos);
    EXPECT_NE(noFont.find("const HELP=\"" + base64(parts.helpFile) + "\"; @@OTHER@@"), std::string::npos);
    // The wasm bytes "\0asm" are base64 AGFzbQ==.
    EXPECT_NE(noFont.find("const WASM=\"AGFzbQ==\""), std::string::npos);

    // With a font, the style gets an @font-face rule whose source is the font's bytes as a base64
    // data URL.
    parts.font = bytes("TTF!");
    const std::string withFont = webPage(parts);
    EXPECT_NE(withFont.find("@font-face { font-family: ReadmePC; src: url(data:font/ttf;base64,VFRGIQ==)"),
              std::string::npos);
}

// The web viewer directory must hold page.html, readme-web.js and readme-web.wasm. A missing
// font.ttf only gives a note on standard error and an empty font rule. Failures exit with status 1
// and write no page.
TEST(WebPage, CommandFindsTheWebViewerAndWritesOnePage) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), "@title A & B\n@topic First\nHello.\n");
    const std::string viewer = dir.path("viewer");
    ASSERT_EQ(runReadmec({"build", dir.path("a.rdm"), "-o", dir.path("a.hlp")}).status, 0);

    // No web viewer where it is named: nothing is written.
    RunResult r = runReadmec({"web", dir.path("a.rdm"), "-o", dir.path("a.html"), "--web-viewer", viewer});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot find the web viewer"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir.path("a.html")));

    std::filesystem::create_directory(viewer);
    writeFile(viewer + "/page.html", "[@@TITLE@@][@@HELP@@][@@VIEWER@@][@@WASM@@][@@FONTFACE@@]");
    writeFile(viewer + "/readme-web.js", "viewer();");
    writeFile(viewer + "/readme-web.wasm", "wasm");
    r = runReadmec({"web", dir.path("a.rdm"), "-o", dir.path("a.html"), "--web-viewer", viewer});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no font.ttf"), std::string::npos) << r.err;
    // The page embeds, in base64, the same bytes that build writes for this source.
    const std::string help = base64(bytes(readFile(dir.path("a.hlp"))));
    EXPECT_EQ(readFile(dir.path("a.html")), "[A &amp; B][" + help + "][viewer();][d2FzbQ==][]");

    // A file that carries help data gives the same page as its source; with the font, quietly.
    writeFile(viewer + "/font.ttf", "TTF!");
    r = runReadmec({"web", dir.path("a.hlp"), "-o", dir.path("b.html"), "--web-viewer", viewer});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(readFile(dir.path("b.html")).find("[" + help + "]"), std::string::npos);

    // Errors in the source: nothing is written.
    writeFile(dir.path("bad.rdm"), "@topic T\nbad ~q\n");
    r = runReadmec({"web", dir.path("bad.rdm"), "-o", dir.path("c.html"), "--web-viewer", viewer});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fileExists(dir.path("c.html")));
    // Without -o and --web-viewer the command exits with status 2.
    EXPECT_EQ(runReadmec({"web", dir.path("a.rdm")}).status, 2);
}

}  // namespace
