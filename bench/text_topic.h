// A help-data block with one topic made from a plain text file: how the benchmarks give the
// viewer the same long real text that less is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a UTF-8 text file as code page 437 (carriage returns dropped, characters without a
// code page 437 glyph shown as '?'), cut after the last line end that keeps it within the
// longest text a topic may hold. False, with a message, when the file cannot be read.
bool readTextAsTopic(const std::string& path, std::string* text, std::string* error);

// The block: one topic of `text` in the root menu, under `topicTitle`. With `withMenu`, the
// root menu also holds a sub-menu with a short topic, and the text's topic a frame colour.
std::vector<uint8_t> textTopicBlock(const std::string& blockTitle, const std::string& topicTitle,
                                    const std::string& text, bool withMenu = false);
