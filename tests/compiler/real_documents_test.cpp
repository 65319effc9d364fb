// Real documents that nobody here wrote, as Debian installs them under /usr/share/doc: each
// builds without an error, every topic fits, every markup pair closes on its line, and no
// Markdown line outside a code block is wider than the text width. They are read where they
// are (their licences differ); a document this machine lacks is skipped, by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "compiler/import.h"
#include "compiler/markdown_stats.h"
#include "compiler_test_util.h"
#include "helpdata/help_data.h"

namespace {

struct RealDocument {
    const char* path;
    SourceFormat format;
    const char* what;
};

const RealDocument kDocuments[] = {
    {"/usr/share/doc/libpng16-16/libpng-manual.txt.gz", SourceFormat::Text,
     "a library's 5,409-line plain-text manual"},
    {"/usr/share/doc/base-passwd/users-and-groups.txt.gz", SourceFormat::Text,
     "a plain-text reference of one part, with typographic signs"},
    {"/usr/share/doc/man-db/man-db-manual.txt.gz", SourceFormat::Text,
     "a manual formatted for a terminal: bold and underlining as escape sequences"},
    {"/usr/share/doc/man-db/NEWS.md.gz", SourceFormat::Markdown,
     "a change log: one top-level heading per release"},
    {"/usr/share/doc/systemd/ENVIRONMENT.md.gz", SourceFormat::Markdown,
     "front matter, long nested lists, typographic punctuation"},
    {"/usr/share/doc/zstd/README.md.gz", SourceFormat::Markdown,
     "a project README with badges, a table and code"},
};

// The document's text, unpacked; false when it is not on this machine.
bool readDocument(const std::string& path, std::string* text) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) std::fclose(f);
    else return false;
    const std::string command = "gzip -dc '" + path + "'";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text->append(buffer, n);
    return !text->empty();
}

class RealDocuments : public testing::TestWithParam<RealDocument> {};

TEST_P(RealDocuments, BuildIntoSoundHelp) {
    const RealDocument& d = GetParam();
    std::string text;
    if (!readDocument(d.path, &text)) GTEST_SKIP() << d.path << " is not on this machine";
    ImportOptions options;
    MarkdownStats stats;
    const CompiledHelp help = d.format == SourceFormat::Markdown
                                  ? importMarkdownWithStats(text, d.path, options, &stats)
                                  : importPlainText(text, d.path, options);
    ASSERT_TRUE(help.ok()) << d.what << "\n" << messagesOf(help);
    EXPECT_LE(stats.widestTextLine, options.width);
    ASSERT_GT(help.block.topics.size(), 0u);
    for (const HelpTopicSource& t : help.block.topics) {
        EXPECT_LE(t.title.size(), kMaxTopicTitle);
        if (t.subMenu) continue;
        EXPECT_LT(t.text.size(), HELP_TEXT_LIMIT) << t.title;
        int bright = 0, reverse = 0, bytes = 0, line = 1;
        for (char c : t.text) {
            if (c == '\n') {
                EXPECT_EQ(bright % 2, 0) << t.title << ", line " << line;
                EXPECT_EQ(reverse % 2, 0) << t.title << ", line " << line;
                EXPECT_LE(bytes, kMaxLineBytes) << t.title << ", line " << line;
                bright = reverse = bytes = 0;
                ++line;
                continue;
            }
            bright += c == '\x01';
            reverse += c == '\x02';
            ++bytes;
        }
    }
    EXPECT_FALSE(buildBlock(help).empty());
}

INSTANTIATE_TEST_SUITE_P(Debian, RealDocuments, testing::ValuesIn(kDocuments),
                         [](const testing::TestParamInfo<RealDocument>& info) {
                             std::string name;
                             for (const char* p = info.param.path + 15; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
