// Writes help-data blocks: the header, the topic records and the texts, laid out as the help
// compiler writes them, as a help file or appended to a copy of an executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HelpTopicSource {
    std::string title;  // at most 59 bytes
    std::string text;   // code page 437 bytes with 0x01/0x02 markup; empty for a menu
    uint16_t parentMenu = 0;
    uint16_t subMenu = 0;  // not 0: the topic opens this menu and has no text
    uint16_t frameAttrOverride = 0;
    uint16_t textAttrOverride = 0;
};

struct HelpBlockSource {
    std::string title;  // at most 61 bytes
    uint16_t titleAttr = 0;
    std::vector<HelpTopicSource> topics;
};

// The signature text at the start of every block written.
extern const char kHelpSignature[];

// textWidth as the compiler computes it: the longest line's length without markup bytes, + 1.
int16_t helpTextWidth(const std::string& text);
// textLines: the number of line feeds.
uint16_t helpTextLines(const std::string& text);

// The block's bytes: header, records, one line feed, then the texts in record order. A topic
// with a subMenu has no text: its text is ignored and its textOffset, textLength, textWidth and
// textLines are 0. Empty when the source cannot be laid out: a block title of 62 bytes or more,
// a topic title of 60 or more, more than 32,767 topics or a text of 65,520 bytes or more.
std::vector<uint8_t> helpBuildBlock(const HelpBlockSource& source);

// A help file: a 32-byte MZ header whose load image is just that header, then the block.
std::vector<uint8_t> helpBuildHelpFile(const std::vector<uint8_t>& block);

// Writes bytes to a file whole or not at all (a temporary file renamed into place).
// Returns an empty string on success, else an error message.
std::string helpWriteFile(const std::string& path, const std::vector<uint8_t>& bytes,
                          bool executable = false);

// A copy of a 64-bit little-endian ELF executable (`elf`, its bytes) with `block` in a section of
// its own, kHelpSectionName: not loaded, so that every strip mode keeps it. A help section the
// executable carries already is replaced in its place, and a block appended behind its image
// left out, so re-bundling never stacks blocks. The file is laid out anew behind the last byte
// that a segment or another section covers: the block, the section names, the section table.
// Returns an empty string on success, else why the file is no well-formed ELF executable that
// can take the section (`out` is then untouched).
std::string helpElfWithBlock(const std::vector<uint8_t>& elf, const std::vector<uint8_t>& block,
                             std::vector<uint8_t>* out);

// A copy of an executable's load image (its MZ or ELF image, as the reader finds it) with the
// block behind it; a block the executable already carried is left out. Written executable.
// Returns an empty string on success, else an error message.
std::string helpAppendToExecutable(const std::string& executable, const std::string& output,
                                   const std::vector<uint8_t>& block);
