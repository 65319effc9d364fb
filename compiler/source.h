// The help source format: UTF-8 text with @ directives at the start of a line, turned into the
// records and texts of a help-data block. The format is described in docs/manual.rdm.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpdata/help_writer.h"
#include "compiler/diagnostic.h"

struct CompileOptions {
    // Characters without a code page 437 form become '?' with a warning, instead of an error.
    bool replaceUnmappable = false;
};

struct CompiledHelp {
    HelpBlockSource block;
    // Per record, in record order: textWidth and textLines given in the source (@width,
    // @lines) in place of the computed ones.
    std::vector<std::optional<int16_t>> widthOverride;
    std::vector<std::optional<uint16_t>> linesOverride;
    // Per record, in record order: the source line of each line of its text (empty for a menu,
    // and for formats whose lines are not the source's).
    std::vector<std::vector<int>> textLineSources;
    Diagnostics diagnostics;

    bool ok() const { return !hasErrors(diagnostics); }
};

// Reads a whole source. `fileName` names it in messages. The block is complete only when ok().
CompiledHelp compileSource(std::string_view source, const std::string& fileName,
                           const CompileOptions& options = {});

// The block's bytes, with the textWidth and textLines overrides applied. Empty when the
// compiled help is not ok().
std::vector<uint8_t> buildBlock(const CompiledHelp& help);

// Limits the viewer sets on a text, which the compiler enforces.
constexpr std::size_t kMaxTopicTitle = 59;   // the title field is 60 bytes with its zero
constexpr std::size_t kMaxHelpTitle = 61;    // the header's title field is 62 bytes
constexpr int kMaxLineBytes = 250;           // a line as the viewer holds it, tabs expanded
constexpr int kViewerTabWidth = 4;
// The largest source any input format takes; a larger one is refused before it is read whole.
constexpr std::size_t kMaxSourceBytes = std::size_t{128} << 20;
// The longest line of source: far more than any text line or directive can use (a text line
// gives at most 65,519 bytes of text), and little enough to decode at once.
constexpr std::size_t kMaxSourceLineBytes = std::size_t{1} << 20;
