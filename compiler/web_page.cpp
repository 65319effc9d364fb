/*
 * Assembles one self-contained HTML page from a template. The help file, the viewer's WebAssembly
 * and an optional TrueType font go in as base64, the viewer script goes in inline, and the title
 * comes from the help file's header. webPage prepares every value first, then fills the @@NAME@@
 * places in a single pass over the template.
 */
#include "compiler/web_page.h"

#include <cstdio>
#include <string_view>

#include "helpdata/help_data.h"
#include "platform/cp437.h"

// Standard base64 with '=' padding: full three-byte groups first, then one or two left-over bytes.
// One byte 0x4D gives "TQ==": 0x4D0000 splits into 19 and 16, 'T' and 'Q'.
std::string base64(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // This is exactly the output length: four digits for each started group of three bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

void appendEscaped(std::string& out, char32_t ch) {
    switch (ch) {
        case U'&': out += "&amp;"; break;
        case U'<': out += "&lt;"; break;
        case U'>': out += "&gt;"; break;
        case U'"': out += "&quot;"; break;
        case U'\'': out += "&#39;"; break;
        default: appendUtf8(out, ch);
    }
}

// The header's title field: behind the MZ image (the help file's own header says where) and
// the block's 60-byte signature.
std::u32string titleOf(const std::vector<uint8_t>& helpFile) {
    std::u32string title;
    // fmemopen lets helpDataStartOf, which reads a FILE*, read the bytes in memory through a
    // read-only stream. If it fails, the title is empty.
    std::FILE* f = fmemopen(const_cast<uint8_t*>(helpFile.data()), helpFile.size(), "rb");
    if (f == nullptr) return title;
    uint32_t start = 0;
    // The sum is taken in 64 bits so that a large start cannot wrap. The title is read until its
    // zero byte, 62 bytes or the end of the file.
    if (helpDataStartOf(f, &start) && uint64_t(start) + 60 < helpFile.size()) {
        for (std::size_t i = start + 60; i < helpFile.size() && i < start + 60 + 62; ++i) {
            if (helpFile[i] == 0) break;
            title += cp437ToUnicode(helpFile[i]);
        }
    }
    std::fclose(f);
    return title;
}

}  // namespace

std::string webPageTitle(const std::vector<uint8_t>& helpFile) {
    std::u32string title = titleOf(helpFile);
    // Only spaces are trimmed, and a title that is empty or all spaces becomes "Help". The rest is
    // escaped for HTML.
    std::size_t first = title.find_first_not_of(U' ');
    std::size_t last = title.find_last_not_of(U' ');
    if (first == std::u32string::npos) return "Help";
    std::string out;
    for (std::size_t i = first; i <= last; ++i) appendEscaped(out, title[i]);
    return out;
}

std::string webPage(const WebPageParts& parts) {
    std::string fontFace;
    if (!parts.font.empty()) {
        fontFace = "@font-face { font-family: ReadmePC; src: url(data:font/ttf;base64," +
                   base64(parts.font) + ") format(\"truetype\"); }";
    }
    // The script stands inside a script element, which the first "</script" would end.
    std::string viewer;
    viewer.reserve(parts.viewerScript.size());
    for (std::size_t i = 0; i < parts.viewerScript.size(); ++i) {
        // "</script>" becomes "<\/script>": "<\/" is written for the first two characters, and i
        // skips the slash together with the loop's own step.
        if (parts.viewerScript.compare(i, 8, "</script") == 0) {
            viewer += "<\\/";
            i += 1;
            continue;
        }
        viewer += parts.viewerScript[i];
    }
    const std::string title = webPageTitle(parts.helpFile);
    const std::string help = base64(parts.helpFile);
    const std::string wasm = base64(parts.viewerWasm);

    // One pass over the template: what is put in is never searched for places again.
    std::string out;
    const std::string& t = parts.pageTemplate;
    std::size_t at = 0;
    while (at < t.size()) {
        std::size_t open = t.find("@@", at);
        if (open == std::string::npos) break;
        // An unpaired @@ ends the search, and the rest of the template is copied as it is.
        std::size_t close = t.find("@@", open + 2);
        if (close == std::string::npos) break;
        std::string_view name(t.data() + open + 2, close - open - 2);
        const std::string* value = name == "TITLE" ? &title
                                 : name == "FONTFACE" ? &fontFace
                                 : name == "VIEWER" ? &viewer
                                 : name == "HELP" ? &help
                                 : name == "WASM" ? &wasm
                                 : nullptr;
        out.append(t, at, open - at);
        // An unknown name keeps only its opening @@ and the scan resumes after it, so its closing
        // @@ may open another place.
        if (value == nullptr) {
            out.append(t, open, 2);
            at = open + 2;
            continue;
        }
        out += *value;
        at = close + 2;
    }
    out.append(t, at, std::string::npos);
    return out;
}
