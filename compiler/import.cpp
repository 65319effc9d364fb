/*
 * Picks a source format from a name or a file's extension, compiles a source of any format through
 * one entry point, and warns about text lines the viewer cuts. compileAnySource refuses an
 * oversized source before any parsing, hands the rest to the Markdown, plain-text or help-source
 * compiler, and only on success runs warnWideLines. That pass reads each topic's text, its width
 * override and its map from text lines to source lines from the compiled help.
 */
#include "compiler/import.h"

#include <algorithm>

#include "helpdata/help_writer.h"
#include "compiler/wide_lines.h"

namespace {

// Only ASCII A to Z are lowered; every other byte, UTF-8 ones included, stays as it is.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, so "a.b/readme" has no extension, while
    // "notes.TXT" gives "txt".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lowered(std::string_view(path).substr(dot + 1));
}

// Warnings for the lines the viewer cuts. A long document may have hundreds: the first ones
// are named, the rest counted.
void warnWideLines(CompiledHelp& help, const std::string& fileName) {
    constexpr std::size_t kNamed = 20;
    std::size_t count = 0;
    const std::vector<HelpTopicSource>& topics = help.block.topics;
    for (std::size_t r = 0; r < topics.size(); ++r) {
        const HelpTopicSource& t = topics[r];
        if (t.subMenu != 0) continue;
        // A record's width override wins when the vector reaches that record and holds a value;
        // otherwise the width is computed from the text.
        const int width = help.widthOverride.size() > r && help.widthOverride[r]
                              ? *help.widthOverride[r]
                              : helpTextWidth(t.text);
        for (const WideLine& w : linesCutByViewer(t.text, width)) {
            // Every cut line is counted, but only the first kNamed get their own warning; the
            // count keeps running for the summary.
            if (++count > kNamed) continue;
            const std::vector<int>* sources =
                help.textLineSources.size() > r ? &help.textLineSources[r] : nullptr;
            // w.line counts from 1, so it is checked against the size and lowered by one to index;
            // a found source line gets the column just past the full window.
            if (sources && static_cast<std::size_t>(w.line) <= sources->size())
                help.diagnostics.push_back({Diagnostic::Severity::Warning, fileName,
                                            (*sources)[static_cast<std::size_t>(w.line) - 1],
                                            kFullWindowColumns + 1, wideLineMessage(w.columns)});
            else
                help.diagnostics.push_back(
                    {Diagnostic::Severity::Warning, fileName, 0, 0,
                     "topic '" + t.title + "', line " + std::to_string(w.line) + " of its text: " +
                         wideLineMessage(w.columns)});
        }
    }
    // With 25 cut lines, 20 are named and this adds "5 more lines are wider than the viewer
    // shows".
    if (count > kNamed)
        help.diagnostics.push_back({Diagnostic::Severity::Warning, fileName, 0, 0,
                                    std::to_string(count - kNamed) +
                                        " more lines are wider than the viewer shows"});
}

}  // namespace

std::optional<SourceFormat> sourceFormatNamed(std::string_view name) {
    const std::string n = lowered(name);
    if (n == "rdm") return SourceFormat::Help;
    if (n == "markdown" || n == "md") return SourceFormat::Markdown;
    if (n == "text" || n == "txt") return SourceFormat::Text;
    return std::nullopt;
}

SourceFormat sourceFormatOf(const std::string& path) {
    const std::string ext = extensionOf(path);
    if (ext == "md" || ext == "markdown") return SourceFormat::Markdown;
    if (ext == "txt") return SourceFormat::Text;
    return SourceFormat::Help;
}

std::string titleFromFileName(const std::string& fileName) {
    std::string name = fileName;
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    // dot > 0 keeps a name such as ".profile" whole instead of leaving it empty.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    // A path ending in '/' leaves an empty name; it and standard input both get "Help".
    if (name.empty() || name == "<stdin>") return "Help";
    return name;
}

CompiledHelp compileAnySource(std::string_view source, const std::string& fileName,
                              SourceFormat format, const ImportOptions& options) {
    // The source is refused before any import, with this error as the result's only diagnostic.
    if (source.size() > kMaxSourceBytes) {
        CompiledHelp refused;
        refused.diagnostics.push_back(
            {Diagnostic::Severity::Error, fileName, 0, 0,
             "the source is " + std::to_string(source.size()) + " bytes long; readmec takes "
             "sources of at most " + std::to_string(kMaxSourceBytes) + " bytes"});
        return refused;
    }
    CompiledHelp help;
    switch (format) {
    case SourceFormat::Markdown:
        help = importMarkdown(source, fileName, options);
        break;
    case SourceFormat::Text:
        help = importPlainText(source, fileName, options);
        break;
    case SourceFormat::Help: {
        CompileOptions compile;
        compile.replaceUnmappable = options.replaceUnmappable;
        help = compileSource(source, fileName, compile);
        break;
    }
    }
    if (help.ok()) warnWideLines(help, fileName);
    return help;
}
