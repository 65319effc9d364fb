// Colours and window flags as authors write them: a number (decimal, or hex as 0x1E), or
// colour names ("yellow on blue", "white on red blink") followed by flag names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class AttrKind {
    Title,  // the title line's AttrWord: a colour and the options right, centre, own-background
    Frame,  // a topic window's frame: a colour and the window flags
    Text,   // a topic window's interior and text: a colour only
};

struct AttrError {
    std::string message;
    std::size_t offset = 0;  // in characters from the start of the argument
};

// Parses a number: decimal, or hex with 0x. False with a message when it is not one or lies
// outside [min, max].
bool parseNumber(std::string_view text, long min, long max, long* value, std::string* message);

// Parses the argument of a colour directive. The argument is ASCII (the caller checks).
bool parseAttribute(std::string_view arg, AttrKind kind, uint16_t* value, AttrError* error);

// The argument that parseAttribute turns back into `value`: names where they say it exactly,
// else a hex number.
std::string formatAttribute(uint16_t value, AttrKind kind);
