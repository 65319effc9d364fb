/*
 * Replays a print job like a print head moving over a line of Unicode cells. column is the head's
 * position, line holds what has been printed on the current line, and page collects finished lines
 * as UTF-8. A form feed closes the page. pageHasText decides only whether the bytes after the last
 * form feed make a page.
 */
#include "platform/web/print_pages.h"

#include "platform/cp437.h"

namespace {

// Trailing spaces are cut before encoding, so "ab  " becomes "ab".
std::string lineText(const std::u32string& line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == U' ') --end;
    std::string out;
    for (std::size_t i = 0; i < end; ++i) appendUtf8(out, line[i]);
    return out;
}

}  // namespace

std::vector<std::string> printPages(const std::vector<uint8_t>& job) {
    std::vector<std::string> pages;
    std::string page;
    std::u32string line;
    std::size_t column = 0;
    bool pageHasText = false;
    auto endLine = [&] {
        page += lineText(line);
        page += '\n';
        line.clear();
    };
    auto blank = [&] { return line.find_first_not_of(U' ') == std::u32string::npos; };
    for (uint8_t byte : job) {
        switch (byte) {
            // The column is kept, so the next character lands at that column and the gap before it
            // is filled with spaces.
            case 0x0A: endLine(); break;
            case 0x0C:
                if (!blank()) endLine();
                // Pushed even when nothing printed, so two form feeds in a row give an empty page.
                pages.push_back(page);
                page.clear();
                line.clear();
                column = 0;  // a form feed also takes the head back to the line's start
                pageHasText = false;
                break;
            case 0x0D: column = 0; break;
            case 0x08: if (column > 0) --column; break;
            default:
                if (byte < 0x20 || byte == 0x7F) break;  // a control byte: nothing on paper
                if (column < line.size()) {
                    // A space leaves an overprinted character in place; any other byte replaces
                    // it.
                    if (byte != ' ') line[column] = cp437ToUnicode(byte);
                } else {
                    // Pads up to the head, e.g. column 5 on a two-cell line adds three spaces.
                    line.resize(column, U' ');
                    line.push_back(cp437ToUnicode(byte));
                }
                ++column;
                if (byte != ' ') pageHasText = true;
        }
    }
    if (!blank()) endLine();
    if (pageHasText) pages.push_back(page);
    return pages;
}
