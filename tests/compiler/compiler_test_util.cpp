/*
 * Helpers for the readmec tests. They give a scratch folder that removes itself, whole-file
 * reading and writing, and a run of readmecMain inside the test process with both output streams
 * caught. They also compile a source into a help block, failing the test on diagnostics, and read
 * and patch little-endian fields inside a block by record and offset.
 */
#include "compiler_test_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "helpdata/help_data.h"

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "readmec-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable buffer; a failure
    // throws.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

RunResult runReadmec(std::vector<std::string> args, ViewRunner view) {
    args.insert(args.begin(), "readmec");
    std::vector<const char*> argv;
    // The argv pointers point into args, which lives until readmecMain returns.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = readmecMain(static_cast<int>(argv.size()), argv.data(), out, err, view);
    return {status, out.str(), err.str()};
}

std::string messagesOf(const CompiledHelp& help) {
    std::string text;
    for (const Diagnostic& d : help.diagnostics) text += formatDiagnostic(d) + "\n";
    return text;
}

std::vector<uint8_t> blockOf(const std::string& source) {
    const CompiledHelp help = compileSource(source, "test.rdm");
    // EXPECT rather than ASSERT: the block is still built, so the calling test goes on.
    EXPECT_TRUE(help.ok()) << messagesOf(help);
    return buildBlock(help);
}

uint16_t get16(const std::vector<uint8_t>& b, std::size_t at) {
    // Little-endian: the bytes 0x34, 0x12 give 0x1234; at() throws past the end.
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t get32(const std::vector<uint8_t>& b, std::size_t at) {
    return get16(b, at) | (static_cast<uint32_t>(get16(b, at + 2)) << 16);
}
void put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
// For example, recordAt(0, 12) is byte 12 of the first topic record after the header.
std::size_t recordAt(int index, int offset) {
    return HELP_HEADER_SIZE + static_cast<std::size_t>(index) * TOPIC_RECORD_SIZE +
           static_cast<std::size_t>(offset);
}
