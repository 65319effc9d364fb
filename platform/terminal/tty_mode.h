// Terminal set-up: the line discipline the viewer's keys need, and the terminal's size.
#pragma once

#include <string_view>
#include <termios.h>

// The modes for reading keys one by one, derived from the modes the terminal had.
termios rawModeFrom(const termios& original);

// The terminal's size in columns and rows; false when the terminal does not say.
bool terminalSize(int fd, int* columns, int* rows);

// Writes all of `bytes`, going on after interruptions. Safe in a signal handler.
// False when the terminal no longer takes output.
bool writeAll(int fd, const char* bytes, std::size_t length);
inline bool writeAll(int fd, std::string_view bytes) { return writeAll(fd, bytes.data(), bytes.size()); }
