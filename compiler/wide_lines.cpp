/*
 * Finds the lines of a topic text that the full-width window cuts, by walking the text byte by
 * byte and keeping each line's shown width. linesCutByViewer reports nothing when textWidth stays
 * below kFullWindowFromWidth. wideLineMessage words the warning for one such line.
 */
#include "compiler/wide_lines.h"

#include "compiler/source.h"

std::vector<WideLine> linesCutByViewer(const std::string& text, int textWidth) {
    std::vector<WideLine> wide;
    if (textWidth < kFullWindowFromWidth) return wide;
    int line = 1, bytes = 0, columns = 0;
    for (char c : text) {
        if (c == '\n') {
            if (columns > kFullWindowColumns) wide.push_back({line, columns});
            ++line;
            bytes = columns = 0;
            continue;
        }
        // The viewer expands a tab to the next stop, counting markup bytes as it goes.
        const int width = c == '\t' ? kViewerTabWidth - bytes % kViewerTabWidth : 1;
        bytes += width;
        // Markup bytes still move the tab stops through bytes but take no column, so a tab after
        // markup can add fewer columns than its width.
        if (c != '\x01' && c != '\x02') columns += width;
    }
    // A last line without a closing line feed is checked here too.
    if (columns > kFullWindowColumns) wide.push_back({line, columns});
    return wide;
}

std::string wideLineMessage(int columns) {
    return "the line is " + std::to_string(columns) + " columns wide, but its topic opens in "
           "the full-width window, which shows " + std::to_string(kFullWindowColumns) +
           " columns: the rest is cut";
}
