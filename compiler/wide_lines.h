// Lines that the viewer cuts: a topic whose textWidth is too large for a window sized to it is
// shown in the full-width window, whose text area is 73 columns; the rest of a longer line is
// not shown, with no sign of it on the screen.
#pragma once

#include <string>
#include <vector>

constexpr int kFullWindowColumns = 73;
// The textWidth from which the viewer opens the full-width window (79 less the frame's 4).
constexpr int kFullWindowFromWidth = 75;

struct WideLine {
    int line;     // 1-based, in the topic's text
    int columns;  // as shown: tabs expanded, markup bytes taking no column
};

// The lines of a text that the viewer cuts, for a topic of this textWidth.
std::vector<WideLine> linesCutByViewer(const std::string& text, int textWidth);

// A warning's words for one such line.
std::string wideLineMessage(int columns);
