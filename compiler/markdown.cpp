// Markdown sources: parsed by cmark-gfm (CommonMark with GitHub's tables, strikethrough,
// autolinks and task lists), and the parser's tree rendered as help texts. The tree is walked
// with cmark's iterator, never by recursion, so nesting thousands deep costs no stack; past
// kMaxNesting the containers are flattened.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/import.h"
#include "compiler/markdown_stats.h"
#include "compiler/outline.h"
#include "compiler/transliterate.h"

namespace {

// Block quotes and list items deeper than this add no further indent: their text stands at the
// indent of the last one, so that every line keeps room for its words.
constexpr int kMaxNesting = 8;
// Fewer columns than this are never left for the text beside the indents.
constexpr int kMinTextColumns = 20;

constexpr uint8_t kBright = 1;
constexpr uint8_t kReverse = 2;

// Code page 437 bytes used for drawing.
constexpr char kBar = '\xB3';        // │
constexpr char kRule = '\xC4';       // ─
constexpr char kSquare = '\xFE';     // ■
constexpr char kSmallDot = '\xF9';   // ∙
constexpr char kHardBreak = '\n';    // in inline content: a line break

struct Glyph {
    char byte;
    uint8_t style;
};
using Inline = std::vector<Glyph>;

int displayWidth(std::string_view bytes) {
    int n = 0;
    for (char c : bytes)
        if (c != '\x01' && c != '\x02') ++n;
    return n;
}

// A run of glyphs as text bytes, each change of style marked and every run closed at the end.
std::string renderGlyphs(const Glyph* begin, const Glyph* end) {
    std::string out;
    uint8_t style = 0;
    for (const Glyph* g = begin; g != end; ++g) {
        const uint8_t change = g->style ^ style;
        if (change & kBright) out += '\x01';
        if (change & kReverse) out += '\x02';
        style = g->style;
        out += g->byte;
    }
    if (style & kBright) out += '\x01';
    if (style & kReverse) out += '\x02';
    return out;
}

// Wraps inline content to `width` columns: words move whole to the next line; a word longer
// than a line is cut. A space between two words takes the style they share.
std::vector<std::string> wrapInline(const Inline& content, int width) {
    std::vector<std::string> lines;
    Inline line;
    int column = 0;
    auto flush = [&] {
        lines.push_back(renderGlyphs(line.data(), line.data() + line.size()));
        line.clear();
        column = 0;
    };
    std::size_t i = 0;
    const std::size_t n = content.size();
    while (i < n) {
        if (content[i].byte == kHardBreak) {
            flush();
            ++i;
            continue;
        }
        if (content[i].byte == ' ') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && content[end].byte != ' ' && content[end].byte != kHardBreak) ++end;
        int length = static_cast<int>(end - i);
        if (column > 0 && column + 1 + length > width) flush();
        if (column > 0) {
            line.push_back({' ', static_cast<uint8_t>(line.back().style & content[i].style)});
            ++column;
        }
        while (length > width - column) {
            const std::size_t take = static_cast<std::size_t>(width - column);
            line.insert(line.end(), content.begin() + static_cast<long>(i),
                        content.begin() + static_cast<long>(i + take));
            flush();
            i += take;
            length -= static_cast<int>(take);
        }
        line.insert(line.end(), content.begin() + static_cast<long>(i),
                    content.begin() + static_cast<long>(end));
        column += length;
        i = end;
    }
    if (!line.empty()) flush();
    return lines;
}

// The text of raw HTML: tags and comments dropped, the common entities decoded, blanks
// collapsed.
std::string htmlText(std::string_view html) {
    std::string out;
    std::size_t i = 0;
    while (i < html.size()) {
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (html[i] == '<') {
            const std::size_t end = html.find('>', i);
            if (end != std::string_view::npos) {
                out += ' ';
                i = end + 1;
                continue;
            }
        }
        if (html[i] == '&') {
            static const std::pair<const char*, const char*> kEntities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"},   {"&quot;", "\""},
                {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}, {"&copy;", "(C)"}};
            bool found = false;
            for (const auto& [name, text] : kEntities) {
                if (html.compare(i, std::strlen(name), name) == 0) {
                    out += text;
                    i += std::strlen(name);
                    found = true;
                    break;
                }
            }
            if (found) continue;
        }
        const char c = html[i++];
        out += c == '\n' || c == '\t' || c == '\r' ? ' ' : c;
    }
    return out;
}

bool isSpaceOnly(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

class Renderer {
public:
    Renderer(const ImportOptions& options, int levelOneHeadings, MarkdownStats* stats)
        : options_(options), levelOneHeadings_(levelOneHeadings), stats_(stats) {}

    void run(cmark_node* document);

    OutlineBuilder outline;
    std::string documentTitle;  // the text of a single level-1 heading
    std::size_t replaced = 0;

private:
    struct Container {
        enum Kind { Quote, List, Item } kind;
        std::string first;  // the indent of the container's first line
        std::string rest;   // and of the lines after it
        bool firstUsed = false;
        // Lists:
        bool tight = false;
        bool ordered = false;
        int number = 0;
        char delimiter = '.';
    };
    struct Table {
        struct Row {
            bool header = false;
            std::vector<Inline> cells;
        };
        std::vector<Row> rows;
        std::vector<char> alignments;
    };

    void enter(cmark_node* node);
    void exit(cmark_node* node);
    void inlineEnter(cmark_node* node, cmark_node_type type);
    void inlineExit(cmark_node* node, cmark_node_type type);
    void appendText(const char* utf8, uint8_t style);

    void emitLine(std::string_view content, bool code = false);
    void emitWrapped(const Inline& content);
    void emitCode(const char* literal);
    void emitTable();
    void endBlock();
    void pushContainer(Container container);
    int indentWidth() const;
    int textWidth() const { return std::max(options_.width - indentWidth(), 1); }
    std::string& out() { return outline.text(); }

    const ImportOptions& options_;
    const int levelOneHeadings_;
    MarkdownStats* stats_;

    std::vector<Container> containers_;
    int flattened_ = 0;  // containers past kMaxNesting, which add no indent
    bool gap_ = false;   // a blank line goes before the next line
    bool wrote_ = false; // the current topic has a line

    // Inline content being gathered (a paragraph, a heading, a table cell), or null.
    Inline* sink_ = nullptr;
    Inline paragraph_;
    Inline marker_;  // the marker of a list item past the nesting depth
    std::string scratch_;
    int bright_ = 0;
    int images_ = 0;
    bool sawText_ = false;
    bool sawImage_ = false;
    struct Link {
        std::size_t start;
        std::string url;
    };
    std::vector<Link> links_;
    bool inHeading_ = false;
    bool skipHeading_ = false;  // the single level-1 heading: it is the help's title
    bool splitHeading_ = false;
    int headingLevel_ = 0;
    std::unique_ptr<Table> table_;
};

void Renderer::run(cmark_node* document) {
    cmark_iter* iter = cmark_iter_new(document);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter);
        if (event == CMARK_EVENT_ENTER) enter(node);
        else exit(node);
    }
    cmark_iter_free(iter);
}

int Renderer::indentWidth() const {
    int width = 0;
    for (const Container& c : containers_) width += static_cast<int>(c.rest.size());
    return width;
}

void Renderer::pushContainer(Container container) {
    const int indent = indentWidth() + static_cast<int>(container.first.size());
    const int room = std::min(kMinTextColumns, options_.width / 2);
    int depth = 0;
    for (const Container& c : containers_) depth += c.kind != Container::List;
    if (flattened_ > 0 || (container.kind != Container::List && depth >= kMaxNesting) ||
        options_.width - indent < room) {
        ++flattened_;
        return;
    }
    containers_.push_back(std::move(container));
}

void Renderer::endBlock() {
    // Paragraphs of a tight list item follow each other without a blank line.
    if (!containers_.empty() && containers_.back().kind == Container::Item &&
        containers_.size() >= 2 && containers_[containers_.size() - 2].tight && flattened_ == 0)
        return;
    gap_ = true;
}

void Renderer::emitLine(std::string_view content, bool code) {
    std::string& text = out();
    if (gap_ && wrote_) {
        // The blank line belongs to the containers open before it: a quote that starts after
        // it draws no bar there.
        std::string blank;
        for (const Container& c : containers_)
            if (c.firstUsed) blank += c.rest;
        while (!blank.empty() && blank.back() == ' ') blank.pop_back();
        text += blank;
        text += '\n';
    }
    gap_ = false;
    std::string line;
    for (Container& c : containers_) {
        line += c.firstUsed ? c.rest : c.first;
        c.firstUsed = true;
    }
    line += content;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (stats_ && !code)
        stats_->widestTextLine = std::max(stats_->widestTextLine, displayWidth(line));
    text += line;
    text += '\n';
    wrote_ = true;
}

void Renderer::emitWrapped(const Inline& content) {
    for (const std::string& line : wrapInline(content, textWidth())) emitLine(line);
}

void Renderer::emitCode(const char* literal) {
    // Kept as written, indented, never wrapped; tabs to stops of four columns.
    const std::string_view code(literal ? literal : "");
    std::size_t at = 0;
    while (at < code.size()) {
        std::size_t end = code.find('\n', at);
        if (end == std::string_view::npos) end = code.size();
        std::string expanded;
        int column = 0;
        for (std::size_t i = at; i < end; ++i) {
            const char c = code[i];
            if (c == '\t') {
                do expanded += ' ';
                while (++column % 4 != 0);
                continue;
            }
            expanded += c;
            if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++column;
        }
        std::string line = "    ";
        appendHelpBytes(line, expanded, &replaced);
        emitLine(line, true);
        at = end + 1;
    }
    endBlock();
}

void Renderer::appendText(const char* utf8, uint8_t style) {
    if (sink_ == nullptr || utf8 == nullptr) return;
    scratch_.clear();
    appendHelpBytes(scratch_, utf8, &replaced);
    if (images_ == 0 && !isSpaceOnly(scratch_)) sawText_ = true;
    sink_->reserve(sink_->size() + scratch_.size());
    for (char c : scratch_) sink_->push_back({c, style});
}

void Renderer::inlineEnter(cmark_node* node, cmark_node_type type) {
    const uint8_t style = bright_ > 0 ? kBright : 0;
    switch (type) {
    case CMARK_NODE_TEXT:
        appendText(cmark_node_get_literal(node), style);
        break;
    case CMARK_NODE_CODE:
        appendText(cmark_node_get_literal(node), style | kReverse);
        break;
    case CMARK_NODE_SOFTBREAK:
        if (sink_) sink_->push_back({' ', style});
        break;
    case CMARK_NODE_LINEBREAK:
        if (sink_) sink_->push_back({kHardBreak, 0});
        break;
    case CMARK_NODE_HTML_INLINE: {
        const char* html = cmark_node_get_literal(node);
        if (sink_ && html && (std::strncmp(html, "<br", 3) == 0 || std::strncmp(html, "<BR", 3) == 0))
            sink_->push_back({kHardBreak, 0});
        break;
    }
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG:
        ++bright_;
        break;
    case CMARK_NODE_LINK:
        if (sink_) {
            const char* url = cmark_node_get_url(node);
            links_.push_back({sink_->size(), url ? url : ""});
        }
        break;
    case CMARK_NODE_IMAGE:
        ++images_;
        sawImage_ = true;
        break;
    default:
        break;
    }
}

void Renderer::inlineExit(cmark_node*, cmark_node_type type) {
    switch (type) {
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG:
        --bright_;
        break;
    case CMARK_NODE_IMAGE:
        --images_;
        break;
    case CMARK_NODE_LINK: {
        if (links_.empty() || sink_ == nullptr) break;
        const Link link = std::move(links_.back());
        links_.pop_back();
        // The target follows the text, unless it is only a place in this document or the
        // text says it already (an autolink, a mail address).
        // A heading is a title: its links stay words.
        if (link.url.empty() || link.url[0] == '#' || inHeading_) break;
        std::string text;
        for (std::size_t i = link.start; i < sink_->size(); ++i) text += (*sink_)[i].byte;
        std::string target;
        appendHelpBytes(target, link.url, &replaced);
        if (text == target || "mailto:" + text == target || "http://" + text == target ||
            "https://" + text == target)
            break;
        sink_->push_back({' ', 0});
        for (char c : "<" + target + ">") sink_->push_back({c, 0});
        break;
    }
    default:
        break;
    }
}

void Renderer::enter(cmark_node* node) {
    const cmark_node_type type = cmark_node_get_type(node);
    if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE) {
        inlineEnter(node, type);
        return;
    }
    const char* name = cmark_node_get_type_string(node);
    switch (type) {
    case CMARK_NODE_PARAGRAPH:
        paragraph_ = std::move(marker_);
        marker_.clear();
        sink_ = &paragraph_;
        sawText_ = sawImage_ = false;
        return;
    case CMARK_NODE_HEADING: {
        headingLevel_ = cmark_node_get_heading_level(node);
        const bool topLevel = containers_.empty() && flattened_ == 0;
        skipHeading_ = topLevel && headingLevel_ == 1 && levelOneHeadings_ == 1;
        splitHeading_ = topLevel && !skipHeading_ && headingLevel_ <= options_.splitLevel;
        paragraph_.clear();
        sink_ = &paragraph_;
        inHeading_ = true;
        // A heading that stays inside its topic is a bright line.
        bright_ += splitHeading_ || skipHeading_ ? 0 : 1;
        return;
    }
    case CMARK_NODE_CODE_BLOCK:
        emitCode(cmark_node_get_literal(node));
        return;
    case CMARK_NODE_HTML_BLOCK: {
        Inline text;
        std::string bytes;
        appendHelpBytes(bytes, htmlText(cmark_node_get_literal(node) ? cmark_node_get_literal(node) : ""),
                        &replaced);
        if (isSpaceOnly(bytes)) return;  // tags alone: a badge, a logo, a layout
        for (char c : bytes) text.push_back({c, 0});
        emitWrapped(text);
        endBlock();
        return;
    }
    case CMARK_NODE_THEMATIC_BREAK:
        emitLine(std::string(static_cast<std::size_t>(textWidth()), kRule));
        endBlock();
        return;
    case CMARK_NODE_BLOCK_QUOTE:
        pushContainer({Container::Quote, std::string{kBar, ' '}, std::string{kBar, ' '}});
        return;
    case CMARK_NODE_LIST: {
        Container list{Container::List, "", ""};
        list.tight = cmark_node_get_list_tight(node) != 0;
        list.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        list.number = cmark_node_get_list_start(node);
        list.delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ')' : '.';
        pushContainer(list);
        return;
    }
    case CMARK_NODE_ITEM: {
        // The marker of the list this item is in, and a hanging indent as wide.
        std::string marker;
        const Container* list = nullptr;
        if (flattened_ == 0 && !containers_.empty() && containers_.back().kind == Container::List)
            list = &containers_.back();
        if (std::strcmp(name, "tasklist") == 0) {
            marker = cmark_gfm_extensions_get_tasklist_item_checked(node) ? "[x] " : "[ ] ";
        } else if (list && list->ordered) {
            marker = std::to_string(containers_.back().number++) + list->delimiter + " ";
        } else {
            int depth = 0;
            for (const Container& c : containers_) depth += c.kind == Container::List;
            static const char kBullets[] = {kSquare, '-', kSmallDot};
            marker = std::string{kBullets[(depth + 2) % 3], ' '};
        }
        const int flattened = flattened_;
        if (list == nullptr) ++flattened_;
        else pushContainer({Container::Item, marker, std::string(marker.size(), ' ')});
        // Past the nesting depth the marker stands at the start of the item's text.
        if (flattened_ != flattened)
            for (char c : marker) marker_.push_back({c, 0});
        return;
    }
    default:
        break;
    }
    if (std::strcmp(name, "table") == 0) {
        table_ = std::make_unique<Table>();
        const uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
        const uint8_t* align = cmark_gfm_extensions_get_table_alignments(node);
        for (uint16_t c = 0; align && c < columns; ++c) table_->alignments.push_back(static_cast<char>(align[c]));
    } else if (table_ && (std::strcmp(name, "table_row") == 0 || std::strcmp(name, "table_header") == 0)) {
        table_->rows.push_back({std::strcmp(name, "table_header") == 0, {}});
    } else if (table_ && !table_->rows.empty() && std::strcmp(name, "table_cell") == 0) {
        table_->rows.back().cells.emplace_back();
        sink_ = &table_->rows.back().cells.back();
        bright_ += table_->rows.back().header ? 1 : 0;
    }
}

void Renderer::exit(cmark_node* node) {
    const cmark_node_type type = cmark_node_get_type(node);
    if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE) {
        inlineExit(node, type);
        return;
    }
    const char* name = cmark_node_get_type_string(node);
    switch (type) {
    case CMARK_NODE_PARAGRAPH: {
        sink_ = nullptr;
        // A paragraph of nothing but images (badges) says nothing in a help text.
        if (sawImage_ && !sawText_) return;
        emitWrapped(paragraph_);
        paragraph_.clear();
        endBlock();
        return;
    }
    case CMARK_NODE_HEADING: {
        sink_ = nullptr;
        inHeading_ = false;
        if (!splitHeading_ && !skipHeading_) --bright_;
        std::string title;
        for (const Glyph& g : paragraph_) title += g.byte == kHardBreak ? ' ' : g.byte;
        if (skipHeading_) {
            documentTitle = title;
        } else if (splitHeading_) {
            outline.heading(headingLevel_, title);
            wrote_ = gap_ = false;
        } else {
            gap_ = true;
            emitWrapped(paragraph_);
            gap_ = true;
        }
        paragraph_.clear();
        skipHeading_ = splitHeading_ = false;
        return;
    }
    case CMARK_NODE_BLOCK_QUOTE:
    case CMARK_NODE_LIST:
    case CMARK_NODE_ITEM:
        if (flattened_ > 0) --flattened_;
        else if (!containers_.empty()) containers_.pop_back();
        if (type != CMARK_NODE_ITEM) endBlock();
        return;
    default:
        break;
    }
    if (std::strcmp(name, "table_cell") == 0 && table_) {
        sink_ = nullptr;
        if (!table_->rows.empty() && table_->rows.back().header) --bright_;
    } else if (std::strcmp(name, "table") == 0 && table_) {
        emitTable();
        table_.reset();
        endBlock();
    }
}

void Renderer::emitTable() {
    Table& t = *table_;
    std::size_t columns = 0;
    for (const Table::Row& r : t.rows) columns = std::max(columns, r.cells.size());
    if (columns == 0) return;
    for (Table::Row& r : t.rows) r.cells.resize(columns);
    const int width = textWidth();
    // Frame: "│ " before each column, " │" after the last, " │ " between.
    const long frame = 3 * static_cast<long>(columns) + 1;
    constexpr int kMinColumn = 3;
    if (width - frame < static_cast<long>(columns) * kMinColumn) {
        // Too many columns to stand side by side: each row as lines of "heading: value".
        const Table::Row* header = !t.rows.empty() && t.rows[0].header ? &t.rows[0] : nullptr;
        for (const Table::Row& r : t.rows) {
            if (&r == header) continue;
            for (std::size_t c = 0; c < columns; ++c) {
                Inline line;
                if (header && !header->cells[c].empty()) {
                    line = header->cells[c];
                } else {
                    for (char ch : "Column " + std::to_string(c + 1)) line.push_back({ch, kBright});
                }
                line.push_back({':', kBright});
                line.push_back({' ', 0});
                line.insert(line.end(), r.cells[c].begin(), r.cells[c].end());
                emitWrapped(line);
            }
            gap_ = true;
        }
        return;
    }
    // Column widths: as wide as their content, the widest cut down first where the table is
    // wider than the text.
    std::vector<int> natural(columns, 1);
    for (const Table::Row& r : t.rows)
        for (std::size_t c = 0; c < columns; ++c) {
            int run = 0;
            for (const Glyph& g : r.cells[c]) {
                run = g.byte == kHardBreak ? 0 : run + 1;
                natural[c] = std::max(natural[c], run);
            }
        }
    const long room = width - frame;
    std::vector<int> widths = natural;
    long total = 0;
    for (int w : natural) total += w;
    if (total > room) {
        // The largest cap that fits: every column at most `cap` wide.
        int low = kMinColumn, high = *std::max_element(natural.begin(), natural.end());
        auto sumAt = [&](int cap) {
            long sum = 0;
            for (int w : natural) sum += std::min(w, cap);
            return sum;
        };
        while (low < high) {
            const int mid = low + (high - low + 1) / 2;
            if (sumAt(mid) <= room) low = mid;
            else high = mid - 1;
        }
        long left = room - sumAt(low);
        for (std::size_t c = 0; c < columns; ++c) {
            widths[c] = std::min(natural[c], low);
            if (natural[c] > low && left > 0) ++widths[c], --left;
        }
    }
    auto border = [&](char left, char middle, char right) {
        std::string line(1, left);
        for (std::size_t c = 0; c < columns; ++c) {
            line.append(static_cast<std::size_t>(widths[c]) + 2, kRule);
            line += c + 1 < columns ? middle : right;
        }
        emitLine(line);
    };
    // Rows taller than one line are set apart by a rule.
    std::vector<std::vector<std::vector<std::string>>> cells(t.rows.size());
    bool tall = false;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            cells[r].push_back(wrapInline(t.rows[r].cells[c], widths[c]));
            if (!t.rows[r].header && cells[r].back().size() > 1) tall = true;
        }
    }
    border('\xDA', '\xC2', '\xBF');
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (r > 0 && (t.rows[r - 1].header || tall)) border('\xC3', '\xC5', '\xB4');
        std::size_t height = 1;
        for (const auto& lines : cells[r]) height = std::max(height, lines.size());
        for (std::size_t l = 0; l < height; ++l) {
            std::string line(1, kBar);
            for (std::size_t c = 0; c < columns; ++c) {
                const std::string text = l < cells[r][c].size() ? cells[r][c][l] : "";
                const int pad = widths[c] - displayWidth(text);
                const char align = c < t.alignments.size() ? t.alignments[c] : 0;
                const int before = align == 'r' ? pad : align == 'c' ? pad / 2 : 0;
                line += ' ';
                line.append(static_cast<std::size_t>(std::max(before, 0)), ' ');
                line += text;
                line.append(static_cast<std::size_t>(std::max(pad - before, 0)), ' ');
                line += ' ';
                line += kBar;
            }
            emitLine(line);
        }
    }
    border('\xC0', '\xC1', '\xD9');
}

// The document without YAML front matter: a first line "---" up to a line "---" or "...".
std::string_view withoutFrontMatter(std::string_view text) {
    if (text.substr(0, 4) != "---\n") return text;
    std::size_t at = 4;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (line == "---" || line == "...") return text.substr(std::min(end + 1, text.size()));
        at = end + 1;
    }
    return text;  // never closed: not front matter
}

// Documents up to this size are parsed in cmark's arena.
constexpr std::size_t kArenaDocumentBytes = std::size_t{8} << 20;

// Gives the arena's memory back when the parse and the walk are done (declared before the
// parser and the document, so it runs after they are freed).
struct ArenaRelease {
    bool used;
    ~ArenaRelease() {
        if (used) cmark_arena_reset();
    }
};

struct ParserDeleter {
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};

}  // namespace

CompiledHelp importMarkdown(std::string_view source, const std::string& fileName,
                            const ImportOptions& options) {
    return importMarkdownWithStats(source, fileName, options, nullptr);
}

CompiledHelp importMarkdownWithStats(std::string_view source, const std::string& fileName,
                                     const ImportOptions& options, MarkdownStats* stats) {
    Diagnostics diagnostics;
    PreparedText prepared;
    if (!prepareImportText(source, fileName, options.replaceUnmappable, &prepared, &diagnostics)) {
        CompiledHelp failed;
        failed.diagnostics = std::move(diagnostics);
        return failed;
    }
    const std::string_view text = withoutFrontMatter(prepared.text);

    cmark_gfm_core_extensions_ensure_registered();
    // cmark allocates every node and string by itself; its arena takes them from large slabs
    // and gives all back at once, which halves the time of a large document. The arena never
    // reuses memory, so the largest documents go to the plain allocator.
    const bool arena = text.size() <= kArenaDocumentBytes;
    ArenaRelease release{arena};
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new_with_mem(
        CMARK_OPT_DEFAULT,
        arena ? cmark_get_arena_mem_allocator() : cmark_get_default_mem_allocator()));
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
        if (cmark_syntax_extension* e = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), e);
    cmark_parser_feed(parser.get(), text.data(), text.size());
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));

    int levelOne = 0;
    for (cmark_node* n = cmark_node_first_child(document.get()); n; n = cmark_node_next(n))
        if (cmark_node_get_type(n) == CMARK_NODE_HEADING && cmark_node_get_heading_level(n) == 1)
            ++levelOne;

    Renderer renderer(options, levelOne, stats);
    renderer.run(document.get());

    std::string title;
    if (!options.title.empty()) appendHelpBytes(title, options.title, &renderer.replaced);
    else if (!renderer.documentTitle.empty()) title = renderer.documentTitle;
    else appendHelpBytes(title, titleFromFileName(fileName), &renderer.replaced);
    noteCharacterChanges(prepared, renderer.replaced, fileName, &diagnostics);
    return compileOutline(renderer.outline.root(), title, fileName, std::move(diagnostics));
}
