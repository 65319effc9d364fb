// A block written back as help source: building that source gives the same topics, menus,
// colours and texts again, and for a block that the compiler wrote, the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "compiler/block_file.h"
#include "compiler/diagnostic.h"

struct DumpResult {
    std::string source;
    Diagnostics notes;  // what the source cannot carry over (warnings, about the whole file)
};

DumpResult dumpBlock(const BlockImage& image, const std::string& path);

// Source text for bytes of a help text or title: code page 437 as UTF-8, with ~ escapes for
// the bytes that have no character of their own.
std::string encodeTextLine(std::string_view line, bool startsLine);
std::string encodeTitle(std::string_view title);
