// What a block holds that the viewer cannot use (errors), and where it breaks the rules that
// blocks written by the help compiler keep (warnings).
#pragma once

#include <string>

#include "compiler/block_file.h"
#include "compiler/diagnostic.h"

struct CheckReport {
    Diagnostics findings;  // about the whole file: no line numbers
    std::size_t topics = 0;
    std::size_t menus = 0;
    bool usable() const { return !hasErrors(findings); }
};

CheckReport checkBlock(const BlockRead& read, const std::string& path);
