// Fuzz target: the Markdown and plain-text importers. Byte 0 holds the options (bit 0
// --replace, bit 1 plain text instead of Markdown, bits 2-4 the split level, bits 5-7 the
// width), the rest is the document.
//
// Besides the sanitizers, a document that imports must give help data the viewer takes whole:
// a block, titles that fit, texts under the limit that end with a line feed, every line at
// most 250 bytes with its markup in pairs, and no byte the viewer reads as an escape.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "helpdata/help_data.h"
#include "compiler/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int kWidths[] = {72, 20, 21, 40, 73, 80, 120, 200};
    ImportOptions options;
    options.replaceUnmappable = data[0] & 1;
    options.splitLevel = (data[0] >> 2 & 7) % kMaxSplitLevel + 1;
    options.width = kWidths[data[0] >> 5];
    const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
    const CompiledHelp help = data[0] & 2 ? importPlainText(source, "fuzz.txt", options)
                                          : importMarkdown(source, "fuzz.md", options);
    for (const Diagnostic& d : help.diagnostics)
        if (d.message.empty() || d.line < 0 || d.column < 0) __builtin_trap();
    if (!help.ok()) return 0;
    if (help.block.title.size() > kMaxHelpTitle || help.block.topics.empty()) __builtin_trap();
    for (const HelpTopicSource& t : help.block.topics) {
        if (t.title.size() > kMaxTopicTitle) __builtin_trap();
        if (t.subMenu != 0) continue;
        if (t.text.empty() || t.text.size() >= HELP_TEXT_LIMIT || t.text.back() != '\n')
            __builtin_trap();
        int bright = 0, reverse = 0, bytes = 0;
        for (char c : t.text) {
            if (c == '\n') {
                if (bright % 2 || reverse % 2 || bytes > kMaxLineBytes) __builtin_trap();
                bright = reverse = bytes = 0;
                continue;
            }
            if (c == '\0' || c == '\x03' || c == '\x04' || c == '\r') __builtin_trap();
            bright += c == '\x01';
            reverse += c == '\x02';
            bytes += c == '\t' ? kViewerTabWidth - bytes % kViewerTabWidth : 1;
        }
    }
    if (buildBlock(help).empty()) __builtin_trap();
    return 0;
}
