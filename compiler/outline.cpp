/*
 * Turns an outline tree into help topics: compileOutline walks the sections depth first, and
 * OutlineCompiler appends a topic for each text part and a menu entry for each section it opens as
 * a menu. Texts pass through breakLongLines and then splitHelpText before they become topics, and
 * titles pass through shortenTitle. OutlineBuilder::heading keeps a stack of open sections whose
 * bottom is the root. A result that is not ok comes back with no topics.
 */
#include "compiler/outline.h"

#include <algorithm>
#include <cstring>

#include "helpdata/help_data.h"

namespace {

bool isBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

// Blank lines at the start and the end of a text say nothing.
std::string trimmedText(const std::string& text) {
    // begin stays npos until a non-blank line is seen, and end lies just past the last non-blank
    // line's line feed; for "\n  \nab\n\n", begin is 4, end is 7 and the result is "ab\n".
    std::size_t begin = std::string::npos, end = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = text.find('\n', at);
        next = next == std::string::npos ? text.size() : next + 1;
        std::string_view line(text.data() + at, next - at);
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!isBlank(line)) {
            if (begin == std::string::npos) begin = at;
            end = next;
        }
        at = next;
    }
    if (begin == std::string::npos) return {};
    std::string out = text.substr(begin, end - begin);
    // A last line without a line feed gets one, so every line of the result is ended.
    if (out.back() != '\n') out += '\n';
    return out;
}

// A heading of nothing but blanks still needs a menu entry that shows.
std::string titleOrUntitled(std::string title) { return title.empty() ? "Untitled" : title; }

class OutlineCompiler {
public:
    OutlineCompiler(CompiledHelp& out) : out_(out) {}

    void addTopic(uint16_t parent, const std::string& title, const std::string& text) {
        // An empty text becomes one line feed, so the section still yields exactly one topic.
        const std::string body = breakLongLines(text.empty() ? std::string("\n") : text);
        const std::vector<std::string> parts = splitHelpText(body);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Parts after the first are numbered, the third as " (3)", and the title is shortened
            // by the suffix's length so that both together stay within kMaxTopicTitle.
            const std::string suffix = i == 0 ? "" : " (" + std::to_string(i + 1) + ")";
            HelpTopicSource topic;
            topic.title = titleOrUntitled(shortenTitle(title, kMaxTopicTitle - suffix.size())) + suffix;
            topic.parentMenu = parent;
            topic.text = parts[i];
            push(std::move(topic));
        }
    }
    uint16_t addMenu(uint16_t parent, const std::string& title) {
        HelpTopicSource topic;
        topic.title = titleOrUntitled(shortenTitle(title, kMaxTopicTitle));
        topic.parentMenu = parent;
        // Menu numbers count up from 1, since 0 is the top level that parent refers to.
        topic.subMenu = ++lastMenu_;
        push(std::move(topic));
        return lastMenu_;
    }
    // At 0xFFFF no number is left, and compileOutline turns further sections into plain topics
    // instead of letting the counter wrap to 0.
    bool menusRunOut() const { return lastMenu_ == 0xFFFF; }

private:
    // Each topic gets a default entry in both override vectors, so their indices match the topic
    // indices.
    void push(HelpTopicSource topic) {
        out_.block.topics.push_back(std::move(topic));
        out_.widthOverride.emplace_back();
        out_.linesOverride.emplace_back();
    }

    CompiledHelp& out_;
    uint16_t lastMenu_ = 0;
};

}  // namespace

void OutlineBuilder::heading(int level, std::string title) {
    while (open_.size() > 1 && open_.back()->level >= level) open_.pop_back();
    auto section = std::make_unique<OutlineSection>();
    section->level = level;
    section->title = std::move(title);
    OutlineSection* raw = section.get();
    open_.back()->children.push_back(std::move(section));
    open_.push_back(raw);
}

std::string shortenTitle(const std::string& title, std::size_t limit) {
    // Blanks at the ends and runs of them say nothing in a title.
    std::string clean;
    for (char c : title) {
        if (c == ' ' && (clean.empty() || clean.back() == ' ')) continue;
        clean += c;
    }
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    if (clean.size() <= limit) return clean;
    // Three bytes are left for "...". A space at most 12 bytes before the cut moves the cut to
    // that word's end; with limit 20 the cut is 17, and a space at 10 qualifies since 10 + 12 >=
    // 17.
    std::size_t cut = limit - 3;
    const std::size_t space = clean.rfind(' ', cut);
    if (space != std::string::npos && space + 12 >= cut && space > 0) cut = space;
    std::string out = clean.substr(0, cut);
    while (!out.empty() && (out.back() == ' ' || out.back() == ',' || out.back() == ':'))
        out.pop_back();
    return out + "...";
}

std::vector<std::string> splitHelpText(const std::string& text) {
    // cut is the last byte kept, and the line feed is searched for no further than start + limit -
    // 1, so each part holds at most limit bytes before trimming.
    const std::size_t limit = HELP_TEXT_LIMIT - 1;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (text.size() - start > limit) {
        // The last line end within the limit, or a blank line in the second half.
        std::size_t cut = text.rfind('\n', start + limit - 1);
        if (cut == std::string::npos || cut < start) cut = start + limit - 1;  // no line end
        const std::size_t blank = text.rfind("\n\n", cut);
        // A blank line is taken only in the part's second half, so no part becomes very short; cut
        // then lies on the second line feed of the pair.
        if (blank != std::string::npos && blank >= start + limit / 2) cut = blank + 1;
        std::string part = trimmedText(text.substr(start, cut + 1 - start));
        if (!part.empty()) parts.push_back(std::move(part));
        start = cut + 1;
    }
    std::string last = trimmedText(text.substr(start));
    // A text of nothing but blank lines still yields one part, a single line feed.
    if (!last.empty() || parts.empty()) parts.push_back(last.empty() ? "\n" : std::move(last));
    return parts;
}

std::string breakLongLines(const std::string& text) {
    // Most texts have no line that could be too long: no tab, and none longer than the limit.
    bool fits = true;
    for (std::size_t at = 0; fits && at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        fits = end - at <= static_cast<std::size_t>(kMaxLineBytes) &&
               std::memchr(text.data() + at, '\t', end - at) == nullptr;
        at = end + 1;
    }
    if (fits) return text;
    std::string out;
    out.reserve(text.size());
    int bytes = 0;
    uint8_t open = 0;  // bit 0 bright, bit 1 reverse
    for (char c : text) {
        if (c == '\n') {
            out += c;
            bytes = 0;
            open = 0;
            continue;
        }
        // A tab counts up to the next stop of four, so a tab after 6 bytes counts 2.
        const int width = c == '\t' ? 4 - bytes % 4 : 1;
        // Room for the bytes that close the markup open after this byte, at the line's end.
        uint8_t after = open;
        if (c == '\x01') after ^= 1;
        if (c == '\x02') after ^= 2;
        // closing counts the bytes needed after c to close its markup; with bright open at 249
        // bytes, a plain byte needs 249 + 1 + 1 > 250, so the line breaks there, closes bright,
        // and opens it again on the new line with bytes at 1.
        const int closing = (after & 1) + (after >> 1);
        if (bytes + width + closing > kMaxLineBytes) {
            if (open & 1) out += '\x01';
            if (open & 2) out += '\x02';
            out += '\n';
            bytes = 0;
            if (open & 1) out += '\x01', ++bytes;
            if (open & 2) out += '\x02', ++bytes;
        }
        if (c == '\x01') open ^= 1;
        if (c == '\x02') open ^= 2;
        out += c;
        bytes += c == '\t' ? 4 - bytes % 4 : 1;
    }
    return out;
}

CompiledHelp compileOutline(OutlineSection& root, const std::string& title,
                            const std::string& fileName, Diagnostics diagnostics) {
    CompiledHelp out;
    out.diagnostics = std::move(diagnostics);
    out.block.title = shortenTitle(title, kMaxHelpTitle);
    OutlineCompiler compiler(out);

    // Depth first with an explicit stack, each menu's entries right behind the entry that
    // opens it.
    struct Frame {
        const OutlineSection* section;
        uint16_t menu;
        std::size_t next;
    };
    const std::string intro = trimmedText(root.text);
    if (!intro.empty()) compiler.addTopic(0, title, intro);
    // A frame holds a section, the menu its children go into, and the index of its next child.
    std::vector<Frame> stack{{&root, 0, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.section->children.size()) {
            stack.pop_back();
            continue;
        }
        const OutlineSection& s = *f.section->children[f.next++];
        const uint16_t parent = f.menu;
        // A section without sub-sections, or any section once menu numbers have run out, becomes
        // topics.
        if (s.children.empty() || compiler.menusRunOut()) {
            compiler.addTopic(parent, s.title, trimmedText(s.text));
            continue;
        }
        const uint16_t menu = compiler.addMenu(parent, s.title);
        const std::string own = trimmedText(s.text);
        if (!own.empty()) compiler.addTopic(menu, s.title, own);
        stack.push_back({&s, menu, 0});
    }
    // A document with no text in any section still yields one topic titled like the help.
    if (out.block.topics.empty()) compiler.addTopic(0, title, "\n");
    if (out.block.topics.size() > static_cast<std::size_t>(INT16_MAX))
        out.diagnostics.push_back(
            {Diagnostic::Severity::Error, fileName, 0, 0,
             "the document makes " + std::to_string(out.block.topics.size()) +
                 " topics; the viewer takes at most " + std::to_string(INT16_MAX) +
                 " (--split-level 1 makes fewer)"});
    // When the result is not ok, the block and both override vectors are emptied, so only the
    // diagnostics remain.
    if (!out.ok()) {
        out.block = HelpBlockSource{};
        out.widthOverride.clear();
        out.linesOverride.clear();
    }
    return out;
}
