/*
 * Turns a BlockRead into a CheckReport. A failed read becomes one error. Otherwise Checker walks
 * the header, each record and each loaded text, then the menu links through analyseMenus. Errors
 * mark what the viewer cannot use; warnings mark departures from the way the compiler lays out
 * blocks. Every finding carries the file's path with line and column 0, since it is about the
 * whole file. Checker holds references to the path and the report, so it lives only within
 * checkBlock.
 */
#include "compiler/check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "helpdata/help_data.h"
#include "helpdata/help_writer.h"
#include "compiler/source.h"
#include "compiler/structure.h"
#include "compiler/wide_lines.h"

namespace {

class Checker {
public:
    Checker(const std::string& path, CheckReport& report) : path_(path), report_(report) {}

    void error(const std::string& message) { add(Diagnostic::Severity::Error, message); }
    void warning(const std::string& message) { add(Diagnostic::Severity::Warning, message); }

    void run(const BlockImage& image);

private:
    void add(Diagnostic::Severity severity, const std::string& message) {
        report_.findings.push_back({severity, path_, 0, 0, message});
    }
    void checkText(const std::string& who, const BlockTopic& topic);

    const std::string& path_;
    CheckReport& report_;
};

// Records are counted from 1 in messages, while the index starts at 0.
std::string recordName(std::size_t index, const BlockTopic& topic) {
    return "record " + std::to_string(index + 1) + " \"" + topic.title + "\"";
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void Checker::checkText(const std::string& who, const BlockTopic& topic) {
    const std::string& text = topic.text;
    if (text.empty() || text.back() != '\n') warning(who + ": its text does not end with a line feed");
    const int16_t width = helpTextWidth(text);
    // The message prints width - 1 as the line length, so helpTextWidth counts one more than the
    // longest line without markup.
    if (topic.textWidth != width)
        warning(who + ": textWidth is " + std::to_string(topic.textWidth) +
                ", but its longest line without markup is " + std::to_string(width - 1) +
                " bytes, which makes " + std::to_string(width));
    const uint16_t lines = helpTextLines(text);
    if (topic.textLines != lines)
        warning(who + ": textLines is " + std::to_string(topic.textLines) + ", but the text has " +
                std::to_string(lines) + " line feeds");

    // Line by line: the first fault of each kind is enough to find the rest.
    bool unpaired = false, tooLong = false, zero = false, carriage = false;
    // Counters for the current line; endLine reports them and resets them.
    int lineNo = 1, bright = 0, reverse = 0, bytes = 0;
    auto endLine = [&] {
        // An odd count leaves markup open: "\x01bold" on its own line ends with bright at 1.
        if (!unpaired && (bright % 2 || reverse % 2)) {
            unpaired = true;
            warning(who + ": line " + std::to_string(lineNo) + " leaves " +
                    (bright % 2 ? "bright (0x01)" : "reverse (0x02)") +
                    " markup open: markup comes in pairs within a line");
        }
        if (!tooLong && bytes > kMaxLineBytes) {
            tooLong = true;
            warning(who + ": line " + std::to_string(lineNo) + " is " + std::to_string(bytes) +
                    " bytes long with its tabs expanded; the viewer breaks lines at " +
                    std::to_string(kMaxLineBytes));
        }
        ++lineNo;
        bright = reverse = bytes = 0;
    };
    for (char c : text) {
        if (c == '\n') {
            endLine();
            continue;
        }
        if (c == '\x01') ++bright;
        if (c == '\x02') ++reverse;
        // A tab advances to the next multiple of kViewerTabWidth: with bytes at 3 and a width w,
        // it adds w - 3.
        bytes += c == '\t' ? kViewerTabWidth - bytes % kViewerTabWidth : 1;
        if (c == '\0' && !zero) {
            zero = true;
            warning(who + ": line " + std::to_string(lineNo) +
                    " holds a zero byte: the viewer shows nothing of the text after it");
        }
        if (c == '\r' && !carriage) {
            carriage = true;
            warning(who + ": line " + std::to_string(lineNo) + " holds a carriage return");
        }
    }
    // A last line without a line feed is still checked for markup and length.
    if (!text.empty() && text.back() != '\n') endLine();
    for (const WideLine& w : linesCutByViewer(text, topic.textWidth))
        warning(who + ": line " + std::to_string(w.line) + ": " + wideLineMessage(w.columns));
}

void Checker::run(const BlockImage& image) {
    if (!image.titleTerminated)
        warning("the header's title fills its 62-byte field without a terminating zero");
    // A negative count and a count larger than the block can hold exclude each other, so at most
    // one of these errors is given.
    if (image.topicCount < 0)
        error("topicCount is " + std::to_string(image.topicCount) +
              ": the viewer reads no topics at all");
    else if (static_cast<std::size_t>(image.topicCount) > image.recordsThatFit)
        error("topicCount is " + std::to_string(image.topicCount) + ", but only " +
              std::to_string(image.recordsThatFit) + " records fit in the block: the viewer "
              "cannot read the others");

    const std::vector<BlockTopic>& topics = image.topics;
    // The table's end is taken from the records actually read, which is where a compiled block's
    // texts begin.
    const uint64_t tableEnd = HELP_HEADER_SIZE + topics.size() * uint64_t{TOPIC_RECORD_SIZE};
    // UINT64_MAX means no non-empty loaded text has been seen yet.
    uint64_t firstText = UINT64_MAX;
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const BlockTopic& t = topics[i];
        const std::string who = recordName(i, t);
        if (!t.titleTerminated)
            warning(who + ": the title fills its 60-byte field without a terminating zero");
        // Records that open a menu carry no text, so their text fields are not checked.
        if (t.subMenu != 0) continue;
        const uint32_t length = t.textLength & 0xFFFF;
        // Only a warning: readBlockFile has already used just the low 16 bits.
        if (t.textLength > 0xFFFF)
            warning(who + ": textLength is " + hex32(t.textLength) +
                    ", of which only the low 16 bits are used");
        switch (t.textState) {
        case BlockTopic::Text::TooLong:
            error(who + ": its text is " + std::to_string(length) + " bytes long; the viewer "
                  "opens no text of " + std::to_string(HELP_TEXT_LIMIT) + " bytes or more");
            break;
        case BlockTopic::Text::OutsideBlock:
            error(who + ": its text (offset " + std::to_string(t.textOffset) + ", " +
                  std::to_string(length) + " bytes) runs past the end of the block, which is " +
                  std::to_string(image.blockSize) + " bytes long");
            break;
        case BlockTopic::Text::Loaded:
            if (length > 0) firstText = std::min<uint64_t>(firstText, t.textOffset);
            if (length > 0 && t.textOffset < tableEnd)
                warning(who + ": its text lies over the header or the record table");
            checkText(who, t);
            break;
        case BlockTopic::Text::Menu:
            break;
        }
    }
    // The compiler's layout is header, record table, one line feed, then the texts. So the first
    // text must start at tableEnd + 1, and the byte before it must be '\n'.
    if (firstText != UINT64_MAX && (image.byteAfterTable != '\n' || firstText != tableEnd + 1))
        warning("a single line feed does not stand between the record table and the first text");

    std::vector<MenuLink> links;
    std::set<uint16_t> menus;
    for (const BlockTopic& t : topics) {
        // Every record is a link, text topics included (subMenu 0), so analyseMenus sees each menu
        // that has any topic.
        links.push_back({t.parentMenu, t.subMenu});
        menus.insert(t.parentMenu);
    }
    report_.topics = topics.size();
    report_.menus = menus.size();
    const MenuStructure s = analyseMenus(links);
    // With a negative topicCount the error above already says that no topics are read, so this
    // warning is not added.
    if (s.rootEmpty && image.topicCount >= 0)
        warning("no topic stands in the root menu (0): the viewer shows its title screen and ends");
    std::map<uint16_t, std::size_t> unreachable;
    // Unreachable records are grouped by their menu, so each menu gets one warning. The map
    // reports the menus in ascending order.
    for (std::size_t r : s.unreachable) ++unreachable[topics[r].parentMenu];
    for (const auto& [menu, count] : unreachable)
        warning("menu " + std::to_string(menu) + " (" + std::to_string(count) +
                (count == 1 ? " topic" : " topics") +
                ") cannot be reached: no topic that the root menu leads to opens it");
    for (std::size_t r : s.opensEmptyMenu)
        warning(recordName(r, topics[r]) + ": opens menu " + std::to_string(topics[r].subMenu) +
                ", which has no topics: choosing it does nothing");
    for (std::size_t r : s.closesCycle)
        warning(recordName(r, topics[r]) + ": opens menu " + std::to_string(topics[r].subMenu) +
                ", which is already open above it: the menus nest without end");
}

}  // namespace

CheckReport checkBlock(const BlockRead& read, const std::string& path) {
    CheckReport report;
    if (read.status != BlockRead::Status::Ok) {
        // The message names the file already.
        std::string message = read.message;
        // The diagnostic carries the path itself, so a leading "path: " is cut from the message to
        // avoid naming the file twice.
        if (message.rfind(path + ": ", 0) == 0) message.erase(0, path.size() + 2);
        report.findings.push_back({Diagnostic::Severity::Error, path, 0, 0, message});
        return report;
    }
    Checker checker(path, report);
    checker.run(read.image);
    return report;
}
