#include "compiler/dump.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "helpdata/help_data.h"
#include "compiler/attributes.h"
#include "compiler/charset.h"
#include "compiler/source.h"

namespace {

std::string hexEscape(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "~x%02X", byte);
    return text;
}

// One byte of text. brightPaired and reversePaired tell whether the line's bright and reverse
// bytes come in pairs, so that they can be written as ~b and ~r, which the compiler wants
// paired; an unpaired one is written as a byte.
void encodeByte(std::string& out, uint8_t byte, bool brightPaired, bool reversePaired,
                bool inTitle) {
    if (byte == 0x01 && brightPaired) out += "~b";
    else if (byte == 0x02 && reversePaired) out += "~r";
    else if (byte == '~') out += "~~";
    else if (byte == '\t' && !inTitle) out += '\t';
    else if (byte >= 0x20 && byte < 0x7F) out += static_cast<char>(byte);
    else if (byteHasSourceChar(byte)) appendCp437AsUtf8(out, byte);
    else out += hexEscape(byte);
}

std::string encode(std::string_view bytes, bool inTitle, bool startsLine) {
    const auto bright = std::count(bytes.begin(), bytes.end(), '\x01');
    const auto reverse = std::count(bytes.begin(), bytes.end(), '\x02');
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        // Blanks at either end of a title would be lost to the trimming of the argument.
        if (inTitle && byte == ' ' && (i == 0 || i + 1 == bytes.size())) {
            out += "~x20";
            continue;
        }
        if (i == 0 && startsLine && byte == '@') {
            out += "~@";
            continue;
        }
        encodeByte(out, byte, bright % 2 == 0, reverse % 2 == 0, inTitle);
    }
    return out;
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Text for a comment line: one line of valid UTF-8, whatever bytes a file name holds.
std::string commentText(const std::string& text) {
    std::u32string chars;
    std::size_t badIndex = 0;
    uint8_t badByte = 0;
    const bool utf8 = decodeUtf8(text, &chars, &badIndex, &badByte);
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        out += byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80) ? '?' : c;
    }
    return out;
}

struct Record {
    const BlockTopic* topic;
    std::string title;  // cut to what the compiler takes
    std::string text;
    bool widthOverride = false;
    bool linesOverride = false;
};

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void header(const BlockImage& image, const std::string& title, const std::string& path) {
        out_ += "@# Help source written by readmec dump from " + commentText(path) + "\n";
        if (!title.empty()) out_ += "@title " + encodeTitle(title) + "\n";
        if (image.titleAttr != 0)
            out_ += "@title-attr " + formatAttribute(image.titleAttr, AttrKind::Title) + "\n";
    }

    // The topic or menu line and its options; for a topic its text too.
    void record(const Record& r, bool withId) {
        const BlockTopic& t = *r.topic;
        out_ += "\n";
        if (t.textState == BlockTopic::Text::OutsideBlock || t.textState == BlockTopic::Text::TooLong)
            out_ += "@# The text of this topic could not be read from the block.\n";
        out_ += (t.subMenu != 0 ? "@menu " : "@topic ") + encodeTitle(r.title) + "\n";
        if (withId && t.subMenu != 0) out_ += "@id " + std::to_string(t.subMenu) + "\n";
        if (t.frameAttrOverride != 0)
            out_ += "@frame " + formatAttribute(t.frameAttrOverride, AttrKind::Frame) + "\n";
        if (t.textAttrOverride != 0)
            out_ += "@colour " + formatAttribute(t.textAttrOverride, AttrKind::Text) + "\n";
        if (r.widthOverride) out_ += "@width " + std::to_string(t.textWidth) + "\n";
        if (r.linesOverride) out_ += "@lines " + std::to_string(t.textLines) + "\n";
        if (t.subMenu == 0) text(r.text);
    }

    void end() { out_ += "@end\n"; }
    void items(uint16_t menu) { out_ += "\n@items " + std::to_string(menu) + "\n"; }

private:
    void text(const std::string& text) {
        // Lines up to each line feed; a text that does not end with one ends with '~'.
        std::vector<std::string_view> lines;
        std::string_view rest = text;
        while (!rest.empty()) {
            const std::size_t lf = rest.find('\n');
            if (lf == std::string_view::npos) break;
            lines.push_back(rest.substr(0, lf));
            rest.remove_prefix(lf + 1);
        }
        const bool endsWithLineFeed = !text.empty() && text.back() == '\n';
        if (!endsWithLineFeed) lines.push_back(rest);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = encode(lines[i], false, true);
            const bool last = i + 1 == lines.size();
            if (last && !endsWithLineFeed) line += "~";
            else if (last && isBlank(lines[i])) line += "~.";  // trailing blank lines are dropped
            out_ += line + "\n";
        }
    }

    std::string& out_;
};

// Topics laid out as nested menus, each menu's topics behind the topic that opens it. This
// reproduces the block only when its records lie in that order and each menu is opened once;
// the caller compares.
std::string writeNested(const BlockImage& image, const std::vector<Record>& records,
                        const std::string& title, const std::string& path) {
    std::unordered_map<uint16_t, std::vector<std::size_t>> menus;
    for (std::size_t i = 0; i < records.size(); ++i) menus[records[i].topic->parentMenu].push_back(i);
    std::string out;
    Writer w(out);
    w.header(image, title, path);
    std::unordered_set<uint16_t> expanded{0};
    struct Frame {
        const std::vector<std::size_t>* items;
        std::size_t next;
    };
    static const std::vector<std::size_t> kNone;
    auto itemsOf = [&](uint16_t menu) -> const std::vector<std::size_t>* {
        auto it = menus.find(menu);
        return it == menus.end() ? &kNone : &it->second;
    };
    std::vector<Frame> stack{{itemsOf(0), 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.items->size()) {
            stack.pop_back();
            if (!stack.empty()) w.end();
            continue;
        }
        const Record& r = records[(*f.items)[f.next++]];
        w.record(r, false);
        const uint16_t sub = r.topic->subMenu;
        if (sub == 0) continue;
        if (expanded.insert(sub).second)
            stack.push_back({itemsOf(sub), 0});
        else
            w.end();
    }
    return out;
}

// Every record in its place: runs of records of one menu, each menu with its number. This
// reproduces any block's records in their order.
std::string writeFlat(const BlockImage& image, const std::vector<Record>& records,
                      const std::string& title, const std::string& path) {
    std::string out;
    Writer w(out);
    w.header(image, title, path);
    bool inGroup = false;
    uint16_t group = 0;
    for (const Record& r : records) {
        const uint16_t parent = r.topic->parentMenu;
        if (inGroup && parent != group) {
            w.end();
            inGroup = false;
        }
        if (!inGroup && parent != 0) {
            w.items(parent);
            inGroup = true;
            group = parent;
        }
        w.record(r, true);
        if (r.topic->subMenu != 0) w.end();
    }
    if (inGroup) w.end();
    return out;
}

// Whether the compiled source gives every record the fields it has in the block.
bool sameRecords(const CompiledHelp& help, const std::vector<Record>& records,
                 bool compareCounts) {
    if (!help.ok() || help.block.topics.size() != records.size()) return false;
    const std::vector<uint8_t> block = buildBlock(help);
    if (block.empty()) return false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const HelpTopicSource& t = help.block.topics[i];
        const BlockTopic& b = *records[i].topic;
        if (t.parentMenu != b.parentMenu || t.subMenu != b.subMenu || t.title != records[i].title ||
            t.frameAttrOverride != b.frameAttrOverride || t.textAttrOverride != b.textAttrOverride ||
            (b.subMenu == 0 && t.text != records[i].text))
            return false;
        if (compareCounts) {
            const uint8_t* r = block.data() + HELP_HEADER_SIZE + i * TOPIC_RECORD_SIZE;
            const auto width = static_cast<int16_t>(r[12] | (r[13] << 8));
            const auto lines = static_cast<uint16_t>(r[14] | (r[15] << 8));
            if (width != b.textWidth || lines != b.textLines) return false;
        }
    }
    return true;
}

}  // namespace

std::string encodeTextLine(std::string_view line, bool startsLine) {
    return encode(line, false, startsLine);
}

std::string encodeTitle(std::string_view title) {
    // An empty title still needs an argument for the directive: ~. stands for nothing.
    return title.empty() ? "~." : encode(title, true, false);
}

DumpResult dumpBlock(const BlockImage& image, const std::string& path) {
    DumpResult result;
    auto note = [&](const std::string& message) {
        result.notes.push_back({Diagnostic::Severity::Warning, path, 0, 0, message});
    };

    std::string title = image.title;
    if (title.size() > kMaxHelpTitle) {
        note("the header's title has no terminating zero; it is cut to its first " +
             std::to_string(kMaxHelpTitle) + " bytes");
        title.resize(kMaxHelpTitle);
    }
    if (image.topicCount < 0)
        note("topicCount is " + std::to_string(image.topicCount) + ": there are no topics to write");
    else if (static_cast<std::size_t>(image.topicCount) > image.topics.size())
        note("only " + std::to_string(image.topics.size()) + " of the " +
             std::to_string(image.topicCount) + " records lie within the block; the rest are left out");

    std::vector<Record> records;
    for (std::size_t i = 0; i < image.topics.size(); ++i) {
        const BlockTopic& t = image.topics[i];
        Record r{&t, t.title, t.text};
        std::string who = "record ";
        who += std::to_string(i + 1);
        who += " \"";
        who += t.title;
        who += '"';
        if (r.title.size() > kMaxTopicTitle) {
            note(who + ": the title has no terminating zero; it is cut to its first " +
                 std::to_string(kMaxTopicTitle) + " bytes");
            r.title.resize(kMaxTopicTitle);
        }
        if (t.subMenu == 0 && t.textState != BlockTopic::Text::Loaded) {
            note(who + ": its text cannot be read from the block; it is written as an empty text");
            r.text.assign(1, '\n');
        }
        records.push_back(std::move(r));
    }

    // Nested menus where they give the same records; else every record in its place.
    std::string source = writeNested(image, records, title, path);
    const bool nested = sameRecords(compileSource(source, path), records, false);
    if (!nested) source = writeFlat(image, records, title, path);

    // textWidth and textLines as the block holds them, where they differ from the computed ones.
    const CompiledHelp first = compileSource(source, path);
    if (first.ok()) {
        const std::vector<uint8_t> block = buildBlock(first);
        bool overrides = false;
        for (std::size_t i = 0; i < records.size() && !block.empty(); ++i) {
            const uint8_t* r = block.data() + HELP_HEADER_SIZE + i * TOPIC_RECORD_SIZE;
            records[i].widthOverride =
                static_cast<int16_t>(r[12] | (r[13] << 8)) != records[i].topic->textWidth;
            records[i].linesOverride =
                static_cast<uint16_t>(r[14] | (r[15] << 8)) != records[i].topic->textLines;
            overrides = overrides || records[i].widthOverride || records[i].linesOverride;
        }
        if (overrides)
            source = nested ? writeNested(image, records, title, path)
                            : writeFlat(image, records, title, path);
    }
    if (!sameRecords(compileSource(source, path), records, true))
        note("the written source does not give back every record exactly");
    result.source = std::move(source);
    return result;
}
