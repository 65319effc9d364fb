#include "compiler/source.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "helpdata/help_data.h"
#include "compiler/attributes.h"
#include "compiler/charset.h"
#include "compiler/structure.h"
#include "compiler/transliterate.h"
#include "platform/cp437.h"

namespace {

struct Pos {
    int line = 0;
    int column = 0;
};

// A blank text line whose place in the text is not known yet: blank lines at the end of a
// text are dropped, so they are written only once a line with text follows.
struct BlankLine {
    int number;
    std::string_view bytes;  // spaces and tabs, within the source
};

struct Item {
    Pos pos;
    bool isMenu = false;
    std::string title;
    uint16_t frame = 0;
    uint16_t colour = 0;
    bool frameSet = false;
    bool colourSet = false;
    std::optional<uint16_t> id;
    std::optional<int16_t> width;
    std::optional<uint16_t> lines;
    bool hasText = false;  // a line of text (blank or not) has been read for the topic
    std::string text;
    std::vector<int> lineSources;
    std::vector<Item> children;
};

// A run of topics at the top level: the root menu's, or those of an @items group.
struct Segment {
    uint16_t menu = 0;
    bool isGroup = false;
    Pos pos;
    std::vector<Item> items;
};

// An open @menu or @items, whose topics are being read.
struct Open {
    std::vector<Item>* items;
    Pos pos;
    std::string what;
};

constexpr std::size_t kMaxErrors = 100;
// Warnings do not stop the build, but each costs memory and a line of output: past this many,
// one more says that the rest are left out.
constexpr std::size_t kMaxWarnings = 100;

bool isBlankChar(char32_t c) { return c == ' ' || c == '\t'; }

bool isBlankLine(const std::u32string& chars) {
    return std::all_of(chars.begin(), chars.end(), isBlankChar);
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

class TextWriter;

class Compiler {
public:
    Compiler(const std::string& file, const CompileOptions& options, CompiledHelp& out);
    ~Compiler();
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    void run(std::string_view source);

    void error(Pos pos, const std::string& message) {
        add(Diagnostic::Severity::Error, pos, message);
    }
    void warning(Pos pos, const std::string& message) {
        add(Diagnostic::Severity::Warning, pos, message);
    }
    bool replaceUnmappable() const { return options_.replaceUnmappable; }
    // Whether a further warning is still shown (or says that the rest are not): a caller may
    // skip composing one that would be dropped.
    bool takesWarnings() const { return !stopped_ && warnings_ <= kMaxWarnings; }
    void noteTransliterated(char32_t ch) {
        if (transliterated_++ == 0) firstTransliterated_ = ch;
    }

private:
    void add(Diagnostic::Severity severity, Pos pos, const std::string& message);
    void line(int number, std::string_view bytes);
    void directive(int number, const std::u32string& chars);
    void textLine(int number, std::string_view bytes, const std::u32string& chars);
    void writeTextLine(int number, const std::u32string& chars);
    void startItem(Pos pos, bool isMenu, const std::u32string& chars, std::size_t argAt);
    void closeItem();
    bool optionTarget(Pos pos, const std::string& name);
    std::vector<Item>& container();
    std::optional<std::string> asciiArgument(const std::u32string& chars, std::size_t at,
                                             int number);
    bool number(const std::u32string& chars, std::size_t at, int lineNo, long min, long max,
                long* value);
    void finish();
    void assignIds();
    void flatten(std::vector<Item>& items, uint16_t parent, Pos groupPos);
    void checkStructure();

    const std::string& file_;
    const CompileOptions& options_;
    CompiledHelp& out_;
    std::size_t errors_ = 0;
    std::size_t warnings_ = 0;
    bool stopped_ = false;
    std::size_t transliterated_ = 0;
    char32_t firstTransliterated_ = 0;

    bool haveTitle_ = false;
    Pos titlePos_;
    bool haveTitleAttr_ = false;
    bool inTopics_ = false;
    std::vector<Segment> segments_;
    std::set<uint16_t> emptyGroups_;  // the numbers of @items groups without topics
    std::vector<Open> open_;
    Item* current_ = nullptr;
    std::size_t itemCount_ = 0;

    // The text of the open topic, written line by line as the source is read, so that the
    // source's lines are never all held at once.
    std::unique_ptr<TextWriter> text_;
    std::vector<BlankLine> blanks_;  // blank lines not yet written
    bool wroteLine_ = false;         // a line with text has been written
    bool lastJoined_ = false;        // and it ended with '~'

    // Filled by flatten, per record.
    std::vector<Pos> recordPos_;
    std::vector<Pos> groupPos_;
    std::vector<std::string> recordTitle_;
};

void Compiler::add(Diagnostic::Severity severity, Pos pos, const std::string& message) {
    if (stopped_) return;
    if (severity == Diagnostic::Severity::Error && ++errors_ > kMaxErrors) {
        out_.diagnostics.push_back({severity, file_, pos.line, pos.column,
                                    "too many errors; stopping here"});
        stopped_ = true;
        return;
    }
    if (severity == Diagnostic::Severity::Warning && ++warnings_ > kMaxWarnings) {
        if (warnings_ == kMaxWarnings + 1)
            out_.diagnostics.push_back({severity, file_, pos.line, pos.column,
                                        "too many warnings; the rest are not shown"});
        return;
    }
    out_.diagnostics.push_back({severity, file_, pos.line, pos.column, message});
}

// Turns the characters of text lines or a title into help-text bytes: code page 437, markup
// escapes, byte escapes. Checks what the viewer needs of a line: bright and reverse runs closed
// on their line, at most kMaxLineBytes bytes, the whole text under HELP_TEXT_LIMIT.
class TextWriter {
public:
    TextWriter(Compiler& compiler, bool isTitle) : c_(compiler), isTitle_(isTitle) {}

    // Adds the characters of one source line from index `from`. Returns true when the line
    // ends with '~', which joins it to the next line without a line feed.
    bool add(const std::u32string& chars, std::size_t from, int lineNo);
    // Ends a line of text with a line feed.
    void lineFeed(Pos pos) {
        addByte('\n', pos);
    }
    // Ends the text (or title): a run still open is an error.
    void finish() { closeRuns(); }

    std::string bytes;

private:
    void addByte(uint8_t byte, Pos pos);
    void closeRuns();

    Compiler& c_;
    bool isTitle_;
    int lineBytes_ = 0;
    bool lineTooLong_ = false;
    bool textTooLong_ = false;
    bool bright_ = false;
    bool reverse_ = false;
    Pos brightAt_;
    Pos reverseAt_;
};

void TextWriter::closeRuns() {
    if (bright_)
        c_.error(brightAt_, "bright text started with ~b is not ended by ~b on the same line");
    if (reverse_)
        c_.error(reverseAt_, "reverse text started with ~r is not ended by ~r on the same line");
    bright_ = reverse_ = false;
}

void TextWriter::addByte(uint8_t byte, Pos pos) {
    if (byte == '\n') {
        closeRuns();
        lineBytes_ = 0;
        lineTooLong_ = false;
    } else if (byte == '\t') {
        // The viewer expands a tab to the next stop, at least one space.
        lineBytes_ += kViewerTabWidth - lineBytes_ % kViewerTabWidth;
    } else {
        ++lineBytes_;
    }
    // A text that is too long has been reported: the rest is checked, no longer kept.
    if (!textTooLong_) bytes += static_cast<char>(byte);
    if (isTitle_) return;
    if (lineBytes_ > kMaxLineBytes && !lineTooLong_) {
        lineTooLong_ = true;
        c_.warning(pos, "the line is longer than the " + std::to_string(kMaxLineBytes) +
                            " bytes the viewer holds (markup included, tabs expanded); the "
                            "viewer breaks it here");
    }
    if (bytes.size() >= HELP_TEXT_LIMIT && !textTooLong_) {
        textTooLong_ = true;
        c_.error(pos, "the topic's text reaches " + withCommas(HELP_TEXT_LIMIT) +
                          " bytes; a text must be shorter");
    }
}

bool TextWriter::add(const std::u32string& chars, std::size_t from, int lineNo) {
    for (std::size_t i = from; i < chars.size(); ++i) {
        const char32_t ch = chars[i];
        const Pos pos{lineNo, static_cast<int>(i) + 1};
        if (ch == '~') {
            // A '~' that ends the line (blanks an editor left behind it do not count).
            if (std::all_of(chars.begin() + static_cast<long>(i) + 1, chars.end(), isBlankChar)) {
                if (!isTitle_) return true;
                c_.error(pos, "a title cannot continue on the next line; write ~~ for a tilde");
                return false;
            }
            const char32_t what = chars[++i];
            switch (what) {
            case '~': addByte('~', pos); break;
            case '@': addByte('@', pos); break;
            case '.': break;
            case 'b':
            case 'B':
                if (!bright_) brightAt_ = pos;
                bright_ = !bright_;
                addByte(0x01, pos);
                break;
            case 'r':
            case 'R':
                if (!reverse_) reverseAt_ = pos;
                reverse_ = !reverse_;
                addByte(0x02, pos);
                break;
            case 'x':
            case 'X': {
                int value = 0;
                bool ok = true;
                for (int k = 1; ok && k <= 2; ++k) {
                    const std::size_t at = i + static_cast<std::size_t>(k);
                    const char32_t d = at < chars.size() ? chars[at] : 0;
                    int v = -1;
                    if (d >= '0' && d <= '9') v = static_cast<int>(d - '0');
                    else if (d >= 'a' && d <= 'f') v = static_cast<int>(d - 'a' + 10);
                    else if (d >= 'A' && d <= 'F') v = static_cast<int>(d - 'A' + 10);
                    if (v < 0) ok = false;
                    value = value * 16 + v;
                }
                if (!ok) {
                    c_.error(pos, "~x must be followed by two hex digits, as in ~x41");
                    break;
                }
                i += 2;
                if (value == 0 && !isTitle_)
                    c_.warning(pos, "a zero byte ends the text for the viewer: nothing after it "
                                    "is shown");
                if (value == 0 && isTitle_) {
                    c_.error(pos, "a title cannot hold a zero byte: it ends the title");
                    break;
                }
                addByte(static_cast<uint8_t>(value), pos);
                break;
            }
            default: {
                const std::string shown = what > 0x20 && what < 0x7F
                                              ? std::string(1, static_cast<char>(what))
                                              : " followed by " + describeChar(what);
                c_.error(pos, "unknown markup ~" + shown +
                                  "; write ~b for bright, ~r for reverse, ~~ for a tilde, ~xHH "
                                  "for a byte");
                break;
            }
            }
            continue;
        }
        if (ch == '\t' && isTitle_) {
            c_.error(pos, "a title cannot hold a tab; write ~x09 for that byte");
            continue;
        }
        const std::optional<uint8_t> byte = helpTextByte(ch);
        const std::optional<std::string_view> nearest =
            byte || unicodeToCp437(ch) ? std::nullopt : transliteration(ch);
        if (byte) {
            addByte(*byte, pos);
        } else if (nearest) {
            // No form in code page 437 at all: the nearest ASCII, counted for one warning.
            for (char r : *nearest) addByte(static_cast<uint8_t>(r), pos);
            c_.noteTransliterated(ch);
        } else if (c_.replaceUnmappable()) {
            if (c_.takesWarnings())
                c_.warning(pos, describeChar(ch) + " " + whyNotHelpText(ch) + "; replaced by '?'");
            addByte('?', pos);
        } else {
            c_.error(pos, describeChar(ch) + " " + whyNotHelpText(ch));
        }
    }
    return false;
}

Compiler::Compiler(const std::string& file, const CompileOptions& options, CompiledHelp& out)
    : file_(file), options_(options), out_(out) {}

// Menus nest as deep as the source says. Destroyed member by member, a nest of thousands of
// menus would be destroyed by as many nested calls; it is taken apart level by level instead.
Compiler::~Compiler() {
    std::vector<std::vector<Item>> levels;
    for (Segment& s : segments_) levels.push_back(std::move(s.items));
    while (!levels.empty()) {
        std::vector<Item> items = std::move(levels.back());
        levels.pop_back();
        for (Item& item : items)
            if (!item.children.empty()) levels.push_back(std::move(item.children));
    }
}

void Compiler::run(std::string_view source) {
    // A byte order mark at the start says nothing that UTF-8 needs.
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    int number = 0;
    std::size_t at = 0;
    while (at < source.size() && !stopped_) {
        std::size_t end = source.find('\n', at);
        if (end == std::string_view::npos) end = source.size();
        std::string_view text = source.substr(at, end - at);
        // Line ends written as CR LF end lines like LF alone.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        line(++number, text);
        at = end + 1;
    }
    finish();
}

void Compiler::line(int number, std::string_view bytes) {
    // A line is decoded whole; a longer one than any text or directive can use is refused
    // unread, so that a huge line costs no more than its bytes in the source.
    if (bytes.size() > kMaxSourceLineBytes) {
        error({number, 1}, "the line is " + withCommas(bytes.size()) + " bytes long; a source "
                           "line holds at most " + withCommas(kMaxSourceLineBytes) + " bytes");
        return;
    }
    std::u32string chars;
    std::size_t badIndex = 0;
    uint8_t badByte = 0;
    if (!decodeUtf8(bytes, &chars, &badIndex, &badByte)) {
        error({number, static_cast<int>(badIndex) + 1},
              "the source is not valid UTF-8 here (byte " + hexByte(badByte) + ")");
        return;
    }
    if (!chars.empty() && chars[0] == '@')
        directive(number, chars);
    else
        textLine(number, bytes, chars);
}

void Compiler::writeTextLine(int number, const std::u32string& chars) {
    lastJoined_ = text_->add(chars, 0, number);
    if (!lastJoined_) {
        text_->lineFeed({number, static_cast<int>(chars.size()) + 1});
        current_->lineSources.push_back(number);
    }
    wroteLine_ = true;
}

void Compiler::textLine(int number, std::string_view bytes, const std::u32string& chars) {
    if (current_ != nullptr && !current_->isMenu) {
        current_->hasText = true;
        if (isBlankLine(chars)) {
            // Each blank line that is written adds a line feed: more than a text can hold are
            // not kept, since the text is too long anyway once a line with text follows.
            if (blanks_.size() < HELP_TEXT_LIMIT) blanks_.push_back({number, bytes});
            return;
        }
        for (const BlankLine& blank : blanks_)
            writeTextLine(blank.number, std::u32string(blank.bytes.begin(), blank.bytes.end()));
        blanks_.clear();
        writeTextLine(number, chars);
        return;
    }
    if (isBlankLine(chars)) return;
    const auto first = std::find_if_not(chars.begin(), chars.end(), isBlankChar);
    const Pos pos{number, static_cast<int>(first - chars.begin()) + 1};
    if (current_ != nullptr)
        error(pos, "a menu has no text of its own: its topics follow, up to @end");
    else
        error(pos, "text outside a topic: start a topic with @topic TITLE");
}

std::vector<Item>& Compiler::container() {
    if (!open_.empty()) return *open_.back().items;
    if (segments_.empty() || segments_.back().isGroup) segments_.push_back(Segment{});
    return segments_.back().items;
}

void Compiler::closeItem() {
    Item* item = current_;
    current_ = nullptr;
    if (item == nullptr || item->isMenu) return;
    // Blank lines at the end of a text only separate it from what follows in the source.
    blanks_.clear();
    if (!wroteLine_) {
        text_->lineFeed(item->pos);
        item->lineSources.push_back(item->pos.line);
    } else if (lastJoined_) {
        text_->finish();
    }
    item->text = std::move(text_->bytes);
    text_.reset();
}

std::optional<std::string> Compiler::asciiArgument(const std::u32string& chars, std::size_t at,
                                                   int number) {
    std::string text;
    for (std::size_t i = at; i < chars.size(); ++i) {
        if (chars[i] >= 0x80 || chars[i] < 0x09) {
            error({number, static_cast<int>(i) + 1},
                  "unexpected " + describeChar(chars[i]) + " in a number or colour");
            return std::nullopt;
        }
        text += static_cast<char>(chars[i]);
    }
    return text;
}

bool Compiler::number(const std::u32string& chars, std::size_t at, int lineNo, long min,
                      long max, long* value) {
    const std::optional<std::string> text = asciiArgument(chars, at, lineNo);
    if (!text) return false;
    std::string message;
    if (!parseNumber(*text, min, max, value, &message)) {
        error({lineNo, static_cast<int>(at) + 1}, message);
        return false;
    }
    return true;
}

void Compiler::startItem(Pos pos, bool isMenu, const std::u32string& chars, std::size_t argAt) {
    closeItem();
    inTopics_ = true;
    if (++itemCount_ == static_cast<std::size_t>(INT16_MAX) + 1) {
        error(pos, "more than " + withCommas(INT16_MAX) + " topics; the viewer takes no more");
        // Nothing after this can give a block: the rest of the source is not read.
        stopped_ = true;
        return;
    }
    std::vector<Item>& items = container();
    items.push_back(Item{});
    Item& item = items.back();
    item.pos = pos;
    item.isMenu = isMenu;
    current_ = &item;
    if (!isMenu) {
        text_ = std::make_unique<TextWriter>(*this, false);
        wroteLine_ = lastJoined_ = false;
    }
    if (argAt >= chars.size()) {
        error({pos.line, static_cast<int>(chars.size()) + 1},
              isMenu ? "a menu needs a title: @menu TITLE" : "a topic needs a title: @topic TITLE");
        return;
    }
    TextWriter writer(*this, true);
    writer.add(chars, argAt, pos.line);
    writer.finish();
    item.title = std::move(writer.bytes);
    if (item.title.size() > kMaxTopicTitle)
        error({pos.line, static_cast<int>(argAt) + 1},
              "the title is " + std::to_string(item.title.size()) + " bytes long; at most " +
                  std::to_string(kMaxTopicTitle) + " fit");
    if (isMenu) open_.push_back({&item.children, pos, "@menu"});
}

bool Compiler::optionTarget(Pos pos, const std::string& name) {
    if (current_ == nullptr) {
        error(pos, "@" + name + " belongs to a topic or menu: put it right after @topic or @menu");
        return false;
    }
    if (current_->hasText) {
        error(pos, "@" + name + " must come right after @topic, before the topic's text");
        return false;
    }
    return true;
}

void Compiler::directive(int lineNo, const std::u32string& chars) {
    if (chars.size() >= 2 && chars[1] == '#') return;  // a comment
    std::size_t i = 1;
    std::string name;
    while (i < chars.size() && ((chars[i] >= 'a' && chars[i] <= 'z') ||
                                (chars[i] >= 'A' && chars[i] <= 'Z') || chars[i] == '-')) {
        name += static_cast<char>(chars[i] >= 'A' && chars[i] <= 'Z' ? chars[i] + 32 : chars[i]);
        ++i;
    }
    const Pos pos{lineNo, 1};
    if (name.empty() || (i < chars.size() && !isBlankChar(chars[i]))) {
        error(pos, "unknown directive; a text line that starts with @ is written ~@");
        return;
    }
    // The argument: from the first non-blank character to the last.
    std::size_t argAt = i;
    while (argAt < chars.size() && isBlankChar(chars[argAt])) ++argAt;
    std::u32string line = chars;
    while (line.size() > argAt && isBlankChar(line.back())) line.pop_back();
    const bool hasArg = argAt < line.size();
    const Pos argPos{lineNo, static_cast<int>(argAt) + 1};
    auto noArgument = [&] {
        if (!hasArg) return true;
        error(argPos, "@" + name + " takes nothing after it");
        return false;
    };
    auto needArgument = [&](const char* what) {
        if (hasArg) return true;
        error(argPos, "@" + name + " needs " + what);
        return false;
    };

    if (name == "title") {
        if (inTopics_) {
            error(pos, "@title belongs before the first topic");
            return;
        }
        if (haveTitle_) {
            error(pos, "the title is already given on line " + std::to_string(titlePos_.line));
            return;
        }
        if (!needArgument("the title text")) return;
        haveTitle_ = true;
        titlePos_ = pos;
        TextWriter writer(*this, true);
        writer.add(line, argAt, lineNo);
        writer.finish();
        if (writer.bytes.size() > kMaxHelpTitle)
            error(argPos, "the title is " + std::to_string(writer.bytes.size()) +
                              " bytes long; at most " + std::to_string(kMaxHelpTitle) + " fit");
        out_.block.title = std::move(writer.bytes);
    } else if (name == "title-attr" || name == "title-colour" || name == "title-color") {
        if (inTopics_) {
            error(pos, "@" + name + " belongs before the first topic");
            return;
        }
        if (haveTitleAttr_) {
            error(pos, "the title's colour is already given");
            return;
        }
        if (!needArgument("a colour, such as yellow on blue")) return;
        haveTitleAttr_ = true;
        const std::optional<std::string> arg = asciiArgument(line, argAt, lineNo);
        AttrError e;
        if (arg && !parseAttribute(*arg, AttrKind::Title, &out_.block.titleAttr, &e))
            error({lineNo, static_cast<int>(argAt + e.offset) + 1}, e.message);
    } else if (name == "topic" || name == "menu") {
        startItem(pos, name == "menu", line, argAt);
    } else if (name == "items") {
        closeItem();
        if (!open_.empty()) {
            error(pos, "@items stands at the top level, outside every @menu");
            return;
        }
        long id = 0;
        inTopics_ = true;
        if (!needArgument("the number of a menu") || !number(line, argAt, lineNo, 0, 0xFFFF, &id))
            id = 0;
        segments_.push_back(Segment{static_cast<uint16_t>(id), true, pos, {}});
        open_.push_back({&segments_.back().items, pos, "@items"});
    } else if (name == "end") {
        closeItem();
        if (!noArgument()) return;
        if (open_.empty()) {
            error(pos, "@end without @menu or @items");
            return;
        }
        // An @items group without topics only reserves its number: its number is kept, the
        // group is not, so that empty groups cost nothing however many the source holds.
        if (open_.back().what == "@items" && segments_.back().items.empty()) {
            emptyGroups_.insert(segments_.back().menu);
            segments_.pop_back();
        }
        open_.pop_back();
    } else if (name == "frame" || name == "colour" || name == "color") {
        if (!optionTarget(pos, name)) return;
        Item& item = *current_;
        const bool frame = name == "frame";
        if (frame ? item.frameSet : item.colourSet) {
            error(pos, "@" + name + " is already given for this topic");
            return;
        }
        if (!needArgument(frame ? "a colour, such as white on blue, and window flags"
                                : "a colour, such as black on cyan"))
            return;
        (frame ? item.frameSet : item.colourSet) = true;
        const std::optional<std::string> arg = asciiArgument(line, argAt, lineNo);
        AttrError e;
        if (arg && !parseAttribute(*arg, frame ? AttrKind::Frame : AttrKind::Text,
                                   frame ? &item.frame : &item.colour, &e))
            error({lineNo, static_cast<int>(argAt + e.offset) + 1}, e.message);
    } else if (name == "id") {
        if (!optionTarget(pos, name)) return;
        if (!current_->isMenu) {
            error(pos, "@id gives a menu's number; it belongs to a @menu");
            return;
        }
        if (current_->id) {
            error(pos, "@id is already given for this menu");
            return;
        }
        long id = 0;
        if (needArgument("the menu's number") && number(line, argAt, lineNo, 1, 0xFFFF, &id))
            current_->id = static_cast<uint16_t>(id);
    } else if (name == "width" || name == "lines") {
        if (!optionTarget(pos, name)) return;
        const bool width = name == "width";
        if (width ? current_->width.has_value() : current_->lines.has_value()) {
            error(pos, "@" + name + " is already given for this topic");
            return;
        }
        long n = 0;
        if (!needArgument("a number") ||
            !number(line, argAt, lineNo, width ? INT16_MIN : 0, 0xFFFF, &n))
            return;
        if (width)
            current_->width = static_cast<int16_t>(static_cast<uint16_t>(n));
        else
            current_->lines = static_cast<uint16_t>(n);
    } else {
        error(pos, "unknown directive @" + excerpt(name) +
                       "; a text line that starts with @ is written ~@");
    }
}

void Compiler::finish() {
    closeItem();
    if (transliterated_ > 0)
        warning({}, std::to_string(transliterated_) +
                        (transliterated_ == 1 ? " character" : " characters") +
                        " without a code page 437 form written as their nearest ASCII (the "
                        "first: " + describeChar(firstTransliterated_) + " as '" +
                        std::string(*transliteration(firstTransliterated_)) + "')");
    for (const Open& o : open_)
        error(o.pos, o.what + " is not closed by @end");
    if (hasErrors(out_.diagnostics)) return;
    assignIds();
    if (hasErrors(out_.diagnostics)) return;
    for (Segment& s : segments_) flatten(s.items, s.menu, s.pos);
    checkStructure();
}

void Compiler::assignIds() {
    // Menus without @id take the lowest numbers that no @id or @items names, in source order.
    std::set<uint16_t> taken = emptyGroups_;
    std::vector<Item*> fresh;
    for (Segment& s : segments_)
        if (s.isGroup) taken.insert(s.menu);
    // Source order: walk depth first.
    std::vector<std::pair<std::vector<Item>*, std::size_t>> stack;
    for (Segment& s : segments_) {
        stack.push_back({&s.items, 0});
        while (!stack.empty()) {
            auto& [items, next] = stack.back();
            if (next == items->size()) {
                stack.pop_back();
                continue;
            }
            Item& item = (*items)[next++];
            if (!item.isMenu) continue;
            if (item.id) taken.insert(*item.id);
            else fresh.push_back(&item);
            stack.push_back({&item.children, 0});
        }
    }
    unsigned id = 1;
    for (Item* item : fresh) {
        while (id <= 0xFFFF && taken.count(static_cast<uint16_t>(id))) ++id;
        if (id > 0xFFFF) {
            error(item->pos, "more than 65,535 menus; the menu numbers run out here");
            return;
        }
        item->id = static_cast<uint16_t>(id++);
    }
}

void Compiler::flatten(std::vector<Item>& items, uint16_t parent, Pos groupPos) {
    // Depth first, each menu's topics right behind the topic that opens it.
    struct Frame {
        std::vector<Item>* items;
        std::size_t next;
        uint16_t parent;
    };
    std::vector<Frame> stack{{&items, 0, parent}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.items->size()) {
            stack.pop_back();
            continue;
        }
        Item& item = (*f.items)[f.next++];
        HelpTopicSource topic;
        topic.title = item.title;
        topic.parentMenu = f.parent;
        topic.subMenu = item.isMenu ? *item.id : 0;
        topic.frameAttrOverride = item.frame;
        topic.textAttrOverride = item.colour;
        if (!item.isMenu) topic.text = std::move(item.text);
        out_.block.topics.push_back(std::move(topic));
        out_.widthOverride.push_back(item.width);
        out_.linesOverride.push_back(item.lines);
        out_.textLineSources.push_back(std::move(item.lineSources));
        recordPos_.push_back(item.pos);
        groupPos_.push_back(groupPos);
        if (item.isMenu) stack.push_back({&item.children, 0, *item.id});
    }
}

void Compiler::checkStructure() {
    const std::vector<HelpTopicSource>& topics = out_.block.topics;
    std::vector<MenuLink> links;
    for (const HelpTopicSource& t : topics) links.push_back({t.parentMenu, t.subMenu});
    const MenuStructure s = analyseMenus(links);
    auto quoted = [&](std::size_t r) { return "'" + topics[r].title + "'"; };

    if (topics.empty())
        warning({}, "the source has no topics: the viewer shows its title screen and ends");
    else if (s.rootEmpty)
        warning({}, "no topic stands in the root menu: the viewer shows its title screen and "
                    "ends");
    // One warning for each part that cannot be reached: the menus that no topic opens at all.
    std::set<uint16_t> opened;
    for (const HelpTopicSource& t : topics) opened.insert(t.subMenu);
    std::set<uint16_t> reported;
    for (std::size_t r : s.unreachable) {
        const uint16_t menu = topics[r].parentMenu;
        if (opened.count(menu) || !reported.insert(menu).second) continue;
        warning(groupPos_[r], "no topic opens menu " + std::to_string(menu) +
                                  ": the topics of @items " + std::to_string(menu) +
                                  " cannot be reached");
    }
    for (std::size_t r : s.opensEmptyMenu)
        warning(recordPos_[r], "menu " + quoted(r) + " has no topics: choosing it does nothing");
    for (std::size_t r : s.closesCycle)
        warning(recordPos_[r], "menu " + quoted(r) + " opens menu " +
                                   std::to_string(topics[r].subMenu) +
                                   ", which is already open above it: the menus nest without end");
}

}  // namespace

CompiledHelp compileSource(std::string_view source, const std::string& fileName,
                           const CompileOptions& options) {
    CompiledHelp out;
    Compiler compiler(fileName, options, out);
    compiler.run(source);
    if (!out.ok()) {
        out.block = HelpBlockSource{};
        out.widthOverride.clear();
        out.linesOverride.clear();
        out.textLineSources.clear();
    }
    return out;
}

std::vector<uint8_t> buildBlock(const CompiledHelp& help) {
    if (!help.ok()) return {};
    std::vector<uint8_t> block = helpBuildBlock(help.block);
    if (block.empty()) return block;
    for (std::size_t i = 0; i < help.block.topics.size(); ++i) {
        const std::size_t at = HELP_HEADER_SIZE + i * TOPIC_RECORD_SIZE;
        if (help.widthOverride[i]) {
            const auto w = static_cast<uint16_t>(*help.widthOverride[i]);
            block[at + 12] = static_cast<uint8_t>(w);
            block[at + 13] = static_cast<uint8_t>(w >> 8);
        }
        if (help.linesOverride[i]) {
            const uint16_t n = *help.linesOverride[i];
            block[at + 14] = static_cast<uint8_t>(n);
            block[at + 15] = static_cast<uint8_t>(n >> 8);
        }
    }
    return block;
}
