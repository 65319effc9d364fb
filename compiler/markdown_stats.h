// What the Markdown importer can tell about its own output, for tests and benchmarks.
#pragma once

#include <string>
#include <string_view>

#include "compiler/import.h"

struct MarkdownStats {
    // The widest line outside code blocks, in columns.
    int widestTextLine = 0;
};

CompiledHelp importMarkdownWithStats(std::string_view source, const std::string& fileName,
                                     const ImportOptions& options, MarkdownStats* stats);
