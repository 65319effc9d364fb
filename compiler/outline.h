// The topics of an imported document (Markdown, plain text) as a tree of sections, and its
// turning into help data: long texts split into consecutive topics, long titles shortened,
// sections with sub-sections turned into menus. Nothing here refuses a document: whatever the
// sections hold is made to fit what the viewer takes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "compiler/source.h"

// Texts are code page 437 bytes with 0x01/0x02 markup paired within each line, each line ended
// by a line feed. Titles are code page 437 without markup, of any length.
struct OutlineSection {
    int level = 0;
    std::string title;
    std::string text;
    std::vector<std::unique_ptr<OutlineSection>> children;
};

// Builds the tree from headings in document order: a heading opens a section below the nearest
// open one of a lower level; the text goes to the section opened last (before the first heading:
// to the document's own text).
class OutlineBuilder {
public:
    OutlineBuilder() { open_.push_back(&root_); }

    void heading(int level, std::string title);
    std::string& text() { return open_.back()->text; }
    OutlineSection& root() { return root_; }

private:
    OutlineSection root_;
    std::vector<OutlineSection*> open_;
};

// The help data of an outline. The document's own text becomes a first topic titled like the
// help; a section with sub-sections becomes a menu whose first entry holds the section's own
// text (when it has any). `title` is the help's title (shortened to fit). Diagnostics already
// gathered (warnings) are kept in the result.
CompiledHelp compileOutline(OutlineSection& root, const std::string& title,
                            const std::string& fileName, Diagnostics diagnostics);

// Splits a text into parts shorter than HELP_TEXT_LIMIT, at line ends, at a blank line where one
// stands in the second half of a part.
std::vector<std::string> splitHelpText(const std::string& text);

// A title shortened with "..." to at most `limit` bytes, at a word's end where one is near.
std::string shortenTitle(const std::string& title, std::size_t limit);

// Breaks lines that hold more than the viewer's 250 bytes (tabs expanded) into several,
// closing the markup that is open at each break and opening it again on the next line.
std::string breakLongLines(const std::string& text);
