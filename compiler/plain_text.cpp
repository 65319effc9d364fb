// Plain-text sources: kept line for line as they stand (no reflow), split into topics at form
// feeds, else at headings (a line underlined with === or ---), else into parts at blank lines.
#include <algorithm>
#include <string>
#include <vector>

#include "compiler/import.h"
#include "compiler/outline.h"
#include "compiler/transliterate.h"

namespace {

// Tabs in plain text are set for stops of eight columns; the viewer's stops are four, so they
// are expanded here to keep columns where the author put them.
constexpr int kPlainTabWidth = 8;

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isBlank(std::string_view s) { return trimmed(s).empty(); }

// A line of '=' or '-' alone, at least three long and about as long as the line above it.
int underlineLevel(std::string_view title, std::string_view underline) {
    const std::string_view u = trimmed(underline);
    const std::string_view t = trimmed(title);
    if (u.size() < 3 || t.empty() || t.size() > 100) return 0;
    const char c = u[0];
    if ((c != '=' && c != '-') || u.find_first_not_of(c) != std::string_view::npos) return 0;
    // An underline covers its heading: a rule under a long line is no heading.
    if (u.size() * 2 < t.size() || u.size() > t.size() * 2 + 4) return 0;
    // A heading line is no part of a table or a list of options.
    if (t.find('|') != std::string_view::npos) return 0;
    return c == '=' ? 1 : 2;
}

std::string withoutMarkup(std::string_view bytes) {
    std::string out;
    for (char c : bytes)
        if (c != '\x01' && c != '\x02') out += c;
    return out;
}

// Text written for a terminal, as manual pages are formatted: escape sequences (SGR) and
// overstriking (a character, a backspace and the same character again for bold, or an
// underscore for underlining). Bold and underlined text becomes bright, reverse text reverse;
// colours and every other escape sequence are dropped. The markup is closed at the end of every
// line and opened again on the next.
std::string fromTerminalFormatting(std::string_view text) {
    constexpr uint8_t kBright = 1, kReverse = 2;
    struct Cell {
        std::string ch;  // one character, in UTF-8
        uint8_t style;
    };
    std::string out;
    out.reserve(text.size());
    std::vector<Cell> line;
    uint8_t style = 0;
    bool overstrike = false;
    auto flush = [&] {
        uint8_t shown = 0;
        for (const Cell& c : line) {
            if ((c.style ^ shown) & kBright) out += '\x01';
            if ((c.style ^ shown) & kReverse) out += '\x02';
            shown = c.style;
            out += c.ch;
        }
        if (shown & kBright) out += '\x01';
        if (shown & kReverse) out += '\x02';
        line.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            // The markup closes before the line end, a CR LF's as well as a LF's.
            flush();
            out += '\n';
            overstrike = false;
            i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (c == '\f') {
            // A page ends here: no markup runs across it.
            flush();
            out += c;
            overstrike = false;
            ++i;
            continue;
        }
        if (c == '\x01' || c == '\x02') {
            // The source's own markup bytes are no markup here: they are reported (or replaced)
            // as the characters without a form that they are.
            line.push_back({"\xEF\xBF\xBD", style});
            ++i;
            continue;
        }
        if (c == '\x1b') {
            // CSI: ESC [ parameters final; OSC: ESC ] ... BEL or ESC \; else ESC and one byte.
            if (i + 1 < text.size() && text[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < text.size() && (static_cast<uint8_t>(text[end]) < 0x40 ||
                                             static_cast<uint8_t>(text[end]) > 0x7E) &&
                       text[end] != '\n')
                    ++end;
                if (end < text.size() && text[end] == 'm') {
                    std::string_view params = text.substr(i + 2, end - i - 2);
                    if (params.empty()) style = 0;
                    while (!params.empty()) {
                        const std::size_t semi = params.find(';');
                        const std::string_view p = params.substr(0, semi);
                        if (p.empty() || p == "0") style = 0;
                        else if (p == "1" || p == "4") style |= kBright;
                        else if (p == "7") style |= kReverse;
                        else if (p == "22" || p == "24") style &= ~kBright;
                        else if (p == "27") style &= ~kReverse;
                        params = semi == std::string_view::npos ? "" : params.substr(semi + 1);
                    }
                }
                i = end < text.size() && text[end] != '\n' ? end + 1 : end;
            } else if (i + 1 < text.size() && text[i + 1] == ']') {
                std::size_t end = i + 2;
                while (end < text.size() && text[end] != '\a' && text[end] != '\n' &&
                       text.compare(end, 2, "\x1b\\") != 0)
                    ++end;
                // Unended, or ended by the line: the line end stays.
                if (end >= text.size() || text[end] == '\n') i = end;
                else i = end + (text[end] == '\a' ? 1 : 2);
            } else {
                i += i + 1 < text.size() && text[i + 1] != '\n' ? 2 : 1;
            }
            continue;
        }
        if (c == '\b') {
            overstrike = !line.empty();
            ++i;
            continue;
        }
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<uint8_t>(text[i + n]) & 0xC0) == 0x80) ++n;
        Cell cell{std::string(text.substr(i, n)), style};
        i += n;
        if (!overstrike) {
            line.push_back(std::move(cell));
            continue;
        }
        overstrike = false;
        Cell& under = line.back();
        // "_ BS x" and "x BS _" underline x, "x BS x" makes it bold; otherwise the last shows.
        if (under.ch == "_" || cell.ch != "_") under.ch = cell.ch;
        under.style |= kBright;
    }
    flush();
    return out;
}

class PlainText {
public:
    explicit PlainText(std::size_t* replaced) : replaced_(replaced) {}

    // One source line as help-text bytes, tabs expanded.
    std::string line(std::string_view utf8) {
        std::string expanded;
        int column = 0;
        for (char c : utf8) {
            if (c == '\t') {
                do expanded += ' ';
                while (++column % kPlainTabWidth != 0);
                continue;
            }
            if (c == '\f') continue;
            expanded += c;
            if ((static_cast<uint8_t>(c) & 0xC0) != 0x80 && c != '\x01' && c != '\x02') ++column;
        }
        std::string out;
        appendHelpBytes(out, expanded, replaced_, true);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
    // A title holds no markup.
    std::string title(std::string_view utf8) { return withoutMarkup(line(trimmed(utf8))); }

private:
    std::size_t* replaced_;
};

}  // namespace

CompiledHelp importPlainText(std::string_view source, const std::string& fileName,
                             const ImportOptions& options) {
    Diagnostics diagnostics;
    PreparedText prepared;
    // Text formatted for a terminal is read with its highlighting; positions in messages are
    // then those of the text without its escape sequences.
    std::string unformatted;
    const bool terminal = source.find('\x1b') != std::string_view::npos ||
                          source.find('\b') != std::string_view::npos;
    if (terminal) {
        unformatted = fromTerminalFormatting(source);
        source = unformatted;
    }
    if (!prepareImportText(source, fileName, options.replaceUnmappable, &prepared, &diagnostics,
                           terminal)) {
        CompiledHelp failed;
        failed.diagnostics = std::move(diagnostics);
        return failed;
    }
    std::size_t replaced = 0;
    PlainText plain(&replaced);
    std::string title;
    if (!options.title.empty()) appendHelpBytes(title, options.title, &replaced);
    else appendHelpBytes(title, titleFromFileName(fileName), &replaced);

    OutlineBuilder outline;
    const std::vector<std::string_view> lines = splitLines(prepared.text);
    if (prepared.text.find('\f') != std::string::npos) {
        // Pages: a form feed starts a new one, wherever it stands in its line.
        std::vector<std::string> pages(1);
        for (std::string_view l : lines) {
            std::size_t ff;
            while ((ff = l.find('\f')) != std::string_view::npos) {
                pages.back() += plain.line(l.substr(0, ff));
                pages.back() += '\n';
                pages.emplace_back();
                l.remove_prefix(ff + 1);
            }
            pages.back() += plain.line(l);
            pages.back() += '\n';
        }
        int number = 0;
        for (const std::string& page : pages) {
            if (std::all_of(page.begin(), page.end(), [](char c) { return c == ' ' || c == '\n'; }))
                continue;
            ++number;
            // The page's title: its first heading, else its number.
            std::string pageTitle = "Part " + std::to_string(number);
            const std::vector<std::string_view> pageLines = splitLines(page);
            for (std::size_t i = 0; i + 1 < pageLines.size(); ++i) {
                if ((i == 0 || isBlank(pageLines[i - 1])) &&
                    underlineLevel(pageLines[i], pageLines[i + 1])) {
                    pageTitle = withoutMarkup(trimmed(pageLines[i]));
                    break;
                }
            }
            outline.heading(1, pageTitle);
            outline.text() = page;
        }
    } else {
        std::vector<int> level(lines.size(), 0);
        int headings = 0, levelOne = 0;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (i > 0 && !isBlank(lines[i - 1])) continue;
            level[i] = underlineLevel(lines[i], lines[i + 1]);
            if (level[i]) ++headings, levelOne += level[i] == 1, ++i;
        }
        // A single === heading names the document, as a single top heading does in Markdown.
        const bool titleHeading = levelOne == 1 && headings > 1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (level[i] && !(titleHeading && level[i] == 1)) outline.heading(level[i], plain.title(lines[i]));
            else if (level[i] && options.title.empty()) title = plain.title(lines[i]);
            outline.text() += plain.line(lines[i]);
            outline.text() += '\n';
        }
        if (headings == 0) {
            // Parts at blank lines, each as long as a topic may be.
            std::string whole = std::move(outline.text());
            outline.text().clear();
            const std::vector<std::string> parts = splitHelpText(breakLongLines(whole));
            if (parts.size() == 1) {
                outline.text() = parts[0];
            } else {
                for (std::size_t p = 0; p < parts.size(); ++p) {
                    outline.heading(1, "Part " + std::to_string(p + 1));
                    outline.text() = parts[p];
                }
            }
        }
    }
    noteCharacterChanges(prepared, replaced, fileName, &diagnostics);
    return compileOutline(outline.root(), title, fileName, std::move(diagnostics));
}
