// Source formats besides the help source format: Markdown and plain text, imported into help
// data with no hand work by the author. The formats and their rules are described in
// docs/manual.rdm.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compiler/source.h"

enum class SourceFormat { Help, Markdown, Text };

struct ImportOptions {
    int width = kDefaultImportWidth;  // columns that paragraphs are wrapped to
    std::string title;                // the help's title; empty: from the document
    int splitLevel = 3;               // headings of this level and above start topics
    bool replaceUnmappable = false;   // '?' for characters with no form, with a warning

    static constexpr int kDefaultImportWidth = 72;
};

// Limits of the options.
constexpr int kMinImportWidth = 20;
constexpr int kMaxImportWidth = 200;
constexpr int kMaxSplitLevel = 6;

// The format that --from names: "rdm", "markdown" (or "md"), "text" (or "txt").
std::optional<SourceFormat> sourceFormatNamed(std::string_view name);
// The format a file's name says: .md and .markdown are Markdown, .txt plain text, the rest the
// help source format.
SourceFormat sourceFormatOf(const std::string& path);

// Compiles a source of any format. Adds, for every format, a warning for each text line wider
// than the viewer shows.
CompiledHelp compileAnySource(std::string_view source, const std::string& fileName,
                              SourceFormat format, const ImportOptions& options);

CompiledHelp importMarkdown(std::string_view source, const std::string& fileName,
                            const ImportOptions& options);
CompiledHelp importPlainText(std::string_view source, const std::string& fileName,
                             const ImportOptions& options);

// The help's title when neither the document nor --title gives one: the file's name without
// its folders and its extension.
std::string titleFromFileName(const std::string& fileName);
