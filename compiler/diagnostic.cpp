/*
 * Counts, formats and prints diagnostics, and shapes numbers and quoted author text for one-line
 * messages; hasErrors is built on countOf, and printDiagnostics writes one formatDiagnostic line
 * per entry.
 */
#include "compiler/diagnostic.h"

bool hasErrors(const Diagnostics& diagnostics) {
    return countOf(diagnostics, Diagnostic::Severity::Error) > 0;
}

int countOf(const Diagnostics& diagnostics, Diagnostic::Severity severity) {
    int n = 0;
    for (const Diagnostic& d : diagnostics)
        if (d.severity == severity) ++n;
    return n;
}

std::string formatDiagnostic(const Diagnostic& d) {
    std::string text = d.file;
    // A line of 0 marks a whole-file message, so it prints with no position, as "file: error:
    // message".
    if (d.line > 0) {
        text += ':';
        text += std::to_string(d.line);
        text += ':';
        text += std::to_string(d.column);
    }
    text += d.severity == Diagnostic::Severity::Error ? ": error: " : ": warning: ";
    return text + d.message;
}

void printDiagnostics(std::ostream& out, const Diagnostics& diagnostics) {
    for (const Diagnostic& d : diagnostics) out << formatDiagnostic(d) << '\n';
}

std::string withCommas(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: "1234567"
        // gets commas before indexes 1 and 4, giving "1,234,567".
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string excerpt(std::string_view text) {
    constexpr std::size_t kLongest = 40;  // bytes quoted whole
    constexpr std::size_t kStart = 32;    // bytes kept of a longer text
    if (text.size() <= kLongest) return std::string(text);
    std::size_t cut = kStart;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}
