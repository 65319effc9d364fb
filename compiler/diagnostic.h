// Messages about an author's input: errors stop the job, warnings are reported and the job goes
// on. A message with a line is printed as file:line:column: severity: message.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct Diagnostic {
    enum class Severity { Error, Warning };
    Severity severity = Severity::Error;
    std::string file;
    int line = 0;    // 1-based; 0 when the message is about the whole file
    int column = 0;  // 1-based, in characters
    std::string message;
};

using Diagnostics = std::vector<Diagnostic>;

bool hasErrors(const Diagnostics& diagnostics);
int countOf(const Diagnostics& diagnostics, Diagnostic::Severity severity);
std::string formatDiagnostic(const Diagnostic& diagnostic);
void printDiagnostics(std::ostream& out, const Diagnostics& diagnostics);

// A piece of an author's text to quote in a message: the text itself when it is short, else
// its start (never cut inside a UTF-8 character) and "...". A message stays one short line
// whatever the input holds.
std::string excerpt(std::string_view text);

// A count as messages write it: 134217728 as "134,217,728".
std::string withCommas(std::size_t n);
