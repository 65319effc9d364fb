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
