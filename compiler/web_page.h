// The help as one self-contained web page: the page template with the web viewer, the font and
// the help file put into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What readmec web puts together. The template names the places with @@TITLE@@, @@FONTFACE@@,
// @@VIEWER@@, @@WASM@@ and @@HELP@@.
struct WebPageParts {
    std::string pageTemplate;
    std::string viewerScript;          // the web viewer's JavaScript
    std::vector<uint8_t> viewerWasm;   // and its WebAssembly
    std::vector<uint8_t> font;         // a TrueType font with every code page 437 glyph; may be empty
    std::vector<uint8_t> helpFile;     // a help file: MZ header and help-data block
};

std::string base64(const std::vector<uint8_t>& bytes);

// The help's title as the page's title: the header's title field (code page 437, up to its
// zero) in UTF-8, blanks at either end dropped, HTML's special characters escaped. "Help" when
// the title is empty.
std::string webPageTitle(const std::vector<uint8_t>& helpFile);

// The page. Without a font, the page asks the browser for DejaVu Sans Mono, else any monospace
// font.
std::string webPage(const WebPageParts& parts);
