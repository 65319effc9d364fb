// Helpers for the compiler's tests: a scratch folder, files, and readmec run in-process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/commands.h"
#include "compiler/source.h"

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

RunResult runReadmec(std::vector<std::string> args, ViewRunner view = nullptr);

// Compiles source that must be free of errors, and returns its block.
std::vector<uint8_t> blockOf(const std::string& source);
// The messages of a compile, one a line, as readmec prints them.
std::string messagesOf(const CompiledHelp& help);

// Little-endian fields of a block.
uint16_t get16(const std::vector<uint8_t>& bytes, std::size_t at);
uint32_t get32(const std::vector<uint8_t>& bytes, std::size_t at);
void put16(std::vector<uint8_t>& bytes, std::size_t at, uint16_t value);
void put32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value);
// Offset of field `offset` of record `index`.
std::size_t recordAt(int index, int offset = 0);
