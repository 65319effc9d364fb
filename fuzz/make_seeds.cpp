// make_seeds: writes the seed inputs of the fuzz targets into a folder, one subfolder a target
// (viewer, compiler, key_decoder, elf_section, markdown). Files named on the command line are
// added as well: help sources (*.rdm) as compiler seeds, Markdown and plain text (*.md, *.txt)
// as markdown seeds, help files and bundled programs as viewer seeds.
//
//   make_seeds OUT-DIR [FIXTURE...]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "helpdata/help_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Key bytes of the viewer target (indices into its key table).
enum Key : uint8_t {
    // Each value is its index, 0 to 23, into the viewer target's kKeys table, so this order must
    // stay the table's order.
    Up, Down, Left, Right, PgUp, PgDn, Home, End, CtrlPgUp, CtrlPgDn, Enter, Esc,
    CtrlEnter, CtrlW, CtrlZ, UpperP, LowerP, F1, CtrlBreak, Tab, Space, LetterA, CtrlUp, CtrlDown
};

// Writes the value little-endian, so put16(b, 0, 0x1234) stores 0x34 then 0x12; at() throws
// std::out_of_range rather than writing past the end.
void put16(Bytes& b, std::size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
// The low half goes first, at at, and the high half at at + 2.
void put32(Bytes& b, std::size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// Opens in binary mode and truncates any file already there, so a rerun replaces old seeds.
void write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write(const fs::path& path, const std::string& text) {
    write(path, Bytes(text.begin(), text.end()));
}

// An input of the viewer target: options, heap count, printer statuses, keys, block.
Bytes viewerInput(uint8_t options, std::vector<uint8_t> keys, const Bytes& block,
                  uint8_t columnsChoice = 0, uint8_t printer = 0, uint8_t heap = 0) {
    // Byte 3 holds the key count in its high five bits, so at most 31 keys fit (31 << 3 is 248).
    if (keys.size() > 31) keys.resize(31);
    // For example, three keys with columnsChoice 1 give byte 3 as 3 << 3 | 1, that is 0x19.
    Bytes in = {options, heap, printer,
                static_cast<uint8_t>(keys.size() << 3 | (columnsChoice & 7))};
    // The keys go before the block because the target takes keyCount bytes and treats the rest as
    // the block.
    in.insert(in.end(), keys.begin(), keys.end());
    in.insert(in.end(), block.begin(), block.end());
    return in;
}

// numbered(2, "L ") gives "L 1\nL 2\n".
std::string numbered(int lines, const std::string& prefix) {
    std::string t;
    for (int i = 1; i <= lines; ++i) t += prefix + std::to_string(i) + "\n";
    return t;
}

// parent and sub default to 0, the values every plain topic here uses.
HelpTopicSource topic(const std::string& title, const std::string& text, uint16_t parent = 0,
                      uint16_t sub = 0) {
    HelpTopicSource t;
    t.title = title;
    t.text = text;
    t.parentMenu = parent;
    t.subMenu = sub;
    return t;
}

void viewerSeeds(const fs::path& dir) {
    HelpBlockSource three;
    three.title = "Three topics";
    // The first topic is thirty lines with bright and reverse markup in pairs, long enough to page
    // through; the third has an empty text.
    three.topics = {topic("First", numbered(30, "Line \x01" "bright\x01 and \x02reverse\x02 ")),
                    topic("Second", "One line\n"), topic("Third", "")};
    Bytes block = helpBuildBlock(three);
    write(dir / "read-and-print", viewerInput(0, {Enter, Down, PgDn, PgDn, PgUp, PgUp, CtrlPgDn,
                                                  CtrlPgUp, CtrlW, CtrlZ, CtrlZ, End, Home,
                                                  LowerP, Enter, Esc, Down, Enter, Esc, Down,
                                                  Enter, Esc}, block));
    // The options ask for "-s" on the command line, MMMODE=M and a monochrome adapter.
    write(dir / "keep-screen-mono", viewerInput(0x01 | 0x02 | 0x08, {Down, Enter, Esc}, block));
    // The statuses are read two bits at a time from the low end: 01, 11, 10 and 01. That gives
    // time-out, off line, out of paper and time-out, each answered twice.
    write(dir / "printer-errors", viewerInput(0x40, {Enter, UpperP, Enter, Space, Space, Esc, Esc},
                                              block, 0, 0b01101101));
    // With 0x10 and a heap byte of 9, the heap runs out after 36 allocations.
    write(dir / "out-of-memory", viewerInput(0x10, {Enter, Down, Esc}, block, 0, 0, 9));
    // 0x20 types the keys ahead and 0x04 sets MMMODE=B; a columnsChoice of 1 makes the BIOS report
    // 40 columns.
    write(dir / "typed-ahead-40-columns", viewerInput(0x20 | 0x04, {Enter, PgDn, Esc}, block, 1));

    HelpBlockSource nested;
    nested.title = "Nested menus";
    // "Back to one" sits in menu 2 and opens menu 1, closing the cycle 1, 2, 1. "Empty menu" opens
    // menu 9, which no topic names as its parent.
    nested.topics = {topic("Menu one", "", 0, 1), topic("A topic", "Text\n"),
                     topic("Menu two", "", 1, 2), topic("Back to one", "", 2, 1),
                     topic("Empty menu", "", 2, 9)};
    write(dir / "menus-in-a-cycle",
          viewerInput(0, {Enter, Enter, Enter, Enter, Enter, Down, Enter, Esc, Esc, Esc},
                      helpBuildBlock(nested)));

    HelpBlockSource wide;
    wide.title = "Wide lines";
    std::string longLine(300, 'w');
    // A 300-byte line and a 100-byte bright run test the line limits. The text ends in a tab
    // without a line feed, and the second topic has a 59-character title and a text without a line
    // feed.
    wide.topics = {topic("Tabs and long lines",
                         "a\tb\tc\n" + longLine + "\n\x01" + std::string(100, 'x') + "\x01\n\t"),
                   topic(std::string(59, 'T'), "x")};
    wide.topics[0].frameAttrOverride = 0x0070;
    wide.topics[0].textAttrOverride = 0x4F;
    write(dir / "wide-lines-overrides",
          viewerInput(0, {Enter, Down, End, Right, Right, Home, Left, Down, End, Esc, Down, Enter,
                          Esc}, helpBuildBlock(wide)));

    HelpBlockSource many;
    many.title = "Twelve topics";
    for (int i = 0; i < 12; ++i) many.topics.push_back(topic("Topic " + std::to_string(i), "x\n"));
    // Twelve topics are more than one screen of the menu, shown with a columnsChoice of 2, that is
    // 132 columns.
    write(dir / "scroll-marks", viewerInput(0, {Down, Down, Down, Down, Down, Down, Down, Down,
                                                Down, Down, Down, Down, PgUp, PgDn, Up, Esc},
                                            helpBuildBlock(many), 2));

    // Damaged blocks: a count that promises more records, a text outside the block, a length
    // of 0xFFFF, a title without its zero.
    Bytes damaged = block;
    // These offsets take 122 as the record count and the records as 80 bytes apart from 126; 40
    // promises far more than the three records built.
    put16(damaged, 122, 40);
    put32(damaged, 126 + 80, 0x7FFFFFF0);
    put32(damaged, 126 + 160 + 4, 0xFFFF);
    for (int i = 0; i < 60; ++i) damaged[126 + 20 + i] = 'X';
    write(dir / "damaged-block", viewerInput(0, {Enter, Esc, Down, Enter, Esc, Down, Enter, Esc},
                                             damaged));
    Bytes negative = block;
    // 0x8000 sets the count's top bit, which is negative when the count is read as a signed 16-bit
    // number.
    put16(negative, 122, 0x8000);
    write(dir / "negative-count", viewerInput(0, {Enter}, negative));
    // Only the first 20 bytes are kept, which cuts the block well before offset 122.
    write(dir / "short-block", viewerInput(0, {}, Bytes(block.begin(), block.begin() + 20)));

    // A whole file with its own MZ header: 3 pages with 100 bytes in the last.
    Bytes mz(1124, 0);
    mz[0] = 'M';
    mz[1] = 'Z';
    // In MZ terms, 3 pages of 512 bytes with 100 in the last make (3 - 1) * 512 + 100 = 1124
    // bytes. That matches the buffer, so the block follows the image directly.
    put16(mz, 2, 100);
    put16(mz, 4, 3);
    mz.insert(mz.end(), block.begin(), block.end());
    write(dir / "whole-mz-file", viewerInput(0x80, {Enter, Esc}, mz));
    // The start of an ELF header, which the reader follows to find the image's end.
    Bytes elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    elf.resize(64, 0);
    put16(elf, 52, 64);  // header size
    put16(elf, 54, 56);  // program header entry size
    put16(elf, 58, 64);  // section header entry size
    elf.insert(elf.end(), block.begin(), block.end());
    write(dir / "whole-elf-file", viewerInput(0x80, {Enter, Esc}, elf));
}

// The low word is written at at and the high word at at + 4.
void put64(Bytes& b, std::size_t at, uint64_t v) {
    put32(b, at, static_cast<uint32_t>(v));
    put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// A small ELF executable as a linker lays one out: header, one program header, a code section,
// the section names and the section table at the end.
Bytes smallElf() {
    // The length 17 is given because the literal holds zeros that would otherwise end the string.
    // ".text" is at offset 1 and ".shstrtab" at 7.
    const std::string names = std::string("\0.text\0.shstrtab\0", 17);
    // The buffer is 64 header bytes, 56 program-header bytes and 32 code bytes, 152 in all.
    Bytes elf(64 + 56 + 32, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    std::copy(std::begin(ident), std::end(ident), elf.begin());
    put16(elf, 16, 3);     // ET_DYN
    put16(elf, 18, 62);    // x86-64
    put32(elf, 20, 1);     // version
    // e_phoff is 64, so the program header follows the ELF header directly.
    put64(elf, 32, 64);    // program headers
    // These set the header size 64, the program-header entry size 56, one program header and the
    // section-header entry size 64.
    put16(elf, 52, 64);
    put16(elf, 54, 56);
    put16(elf, 56, 1);
    put16(elf, 58, 64);
    put32(elf, 64, 1);     // PT_LOAD over the header and the code
    // p_filesz at 64 + 32 covers all 152 bytes, so the load segment spans the header and the code.
    put64(elf, 64 + 32, elf.size());
    // Bytes 120 to 151 are the code section, filled with 0xC3, the x86 return instruction.
    for (std::size_t i = 120; i < elf.size(); ++i) elf[i] = 0xC3;
    const std::size_t namesAt = elf.size();
    elf.insert(elf.end(), names.begin(), names.end());
    while (elf.size() % 8 != 0) elf.push_back(0);
    const std::size_t shoff = elf.size();
    // The three 64-byte section headers are the null entry, .text and .shstrtab.
    elf.resize(shoff + 3 * 64, 0);
    put64(elf, 40, shoff);
    // e_shnum is 3 and, on the next line, e_shstrndx is 2, the names section.
    put16(elf, 60, 3);
    put16(elf, 62, 2);
    // Name offset 1 and type 1 (SHT_PROGBITS), flags 6 (SHF_ALLOC | SHF_EXECINSTR), and offset 120
    // with size 32.
    put32(elf, shoff + 64, 1);           // .text
    put32(elf, shoff + 64 + 4, 1);
    put64(elf, shoff + 64 + 8, 6);       // alloc, exec
    put64(elf, shoff + 64 + 24, 120);
    put64(elf, shoff + 64 + 32, 32);
    // Name offset 7 and type 3 (SHT_STRTAB), pointing at the 17 name bytes.
    put32(elf, shoff + 128, 7);          // .shstrtab
    put32(elf, shoff + 128 + 4, 3);
    put64(elf, shoff + 128 + 24, namesAt);
    put64(elf, shoff + 128 + 32, names.size());
    return elf;
}

void elfSeeds(const fs::path& dir) {
    const Bytes elf = smallElf();
    write(dir / "small-executable", elf);
    HelpBlockSource source;
    source.title = "Seed";
    source.topics.push_back({"Topic", "text\n"});
    Bytes bundled;
    // An empty result from helpElfWithBlock means it accepted the file, as the fuzz target reads
    // it too; otherwise this seed is not written.
    if (helpElfWithBlock(elf, helpBuildBlock(source), &bundled).empty())
        write(dir / "with-help-section", bundled);
    Bytes appended = elf;
    // 200 bytes after the last section give a file whose end is not the section table's end.
    appended.insert(appended.end(), 200, 0x41);
    write(dir / "with-bytes-behind", appended);
}

void compilerSeeds(const fs::path& dir) {
    auto seed = [&](const char* name, const std::string& source) {
        // A leading zero byte means no options, so replaceUnmappable is off.
        write(dir / name, std::string(1, '\0') + source);
    };
    seed("topics", "@title A small help\n@title-attr yellow on blue\n@topic First\n"
                   "@frame white on red, shadow, zoom\n@colour black on light gray\n"
                   "Press ~bEnter~b to open, ~rEsc~r to close: ~~ ~@ ~x41~.\n"
                   "a joined ~\nline\n~@ a line with an at sign\n@topic Second\n"
                   "@colour 0x4F\n@frame 0x70\n\tTabbed text\n");
    seed("menus", "@title Menus\n@menu A menu\n@id 3\n@topic Inside\nText\n@end\n"
                  "@items 3\n@topic Also inside\nMore\n@end\n@topic Outside\nx\n");
    seed("widths", "@topic Sized\n@width 40\n@lines 2\nline one\nline two\n");
    seed("errors", "@nonsense\n@end\n@topic\n@id 1\n@title late\n~b unpaired\n~q\n");
    // A leading byte of 1 turns replaceUnmappable on for the UTF-8 characters that follow.
    write(dir / "unmappable", std::string(1, '\1') + "@topic Unicode \xe2\x82\xac\n"
                                                     "caf\xc3\xa9 \xe2\x94\x80\xe2\x94\x80 \xff\n");
    // Grown sources (bit 7): the first line repeated `count` times in front, the last line at
    // the end (see fuzz_compiler.cpp). The seeds stay small, so that their mutations run
    // quickly; the large and deep ones are kept under fuzz/regressions/compiler and replayed.
    auto grown = [&](const char* name, uint16_t count, const std::string& source) {
        // The count follows 0x80 little-endian; 3000, for example, is written as 0xB8 then 0x0B.
        write(dir / name, std::string{'\x80', static_cast<char>(count & 0xFF),
                                      static_cast<char>(count >> 8)} + source);
    };
    // The first line "@menu M" goes in front 300 times and the last line "@end" behind 300 times,
    // giving 300 nested menus around one topic.
    grown("grown-deep-menus", 300, "@menu M\n@topic Deepest\nhere\n@end\n");
    // The last line, the text line, is repeated 3000 times, making one topic of over 3000 lines.
    grown("grown-long-topic", 3000, "@# prose\n@topic Long\nThe ~bquick~b brown fox.\n");
    // The source ends in an empty line, so the repeated last line is that blank line, 2000 times.
    grown("grown-blank-lines", 2000, "@# blank\n@topic Blank\nx\n\n");
}

// The documents of the importers' tests, one of each element.
void markdownSeeds(const fs::path& dir) {
    auto seed = [&](const char* name, uint8_t options, const std::string& text) {
        // In the option byte, 0x04 puts 1 in the split-level bits, and 0x20 and 0x40 pick widths
        // 20 and 21 from the target's table. 1 sets --replace and 2 selects plain text.
        write(dir / name, std::string(1, static_cast<char>(options)) + text);
    };
    seed("structure", 0, "# Doc\n\nintro *em* **strong** `code`\n\n## A\n\na text\n\n### A1\n\na1\n\n"
                         "#### Deep\n\nx\n\n## B\n\nb\n");
    seed("changelog", 0x04, "# 1.1\n\n- fixed\n\n# 1.0\n\n## Added\n\nthings\n");
    seed("blocks", 0x20, "---\ntitle: x\n---\n```\nif (a)\tb;\n```\n\n- one two three\n- two\n"
                         "  - inner\n\n3. a\n\n4) b\n\n- [x] done\n- [ ] to do\n\n> quoted\n>\n> more\n\n"
                         "***\n\n@home ~user ~~gone~~\n");
    seed("table", 0x40, "| Name | Size |\n|:-----|-----:|\n| a | 1 |\n| `bb` | 22 two three four five |\n");
    seed("links-html", 0, "See [the site](https://example.org/x), https://auto.example, [here](#l) "
                          "<mail@example.org>.\n\n[![b](https://ci/b.svg)](https://ci)\n\n"
                          "<p align=\"center\">\n<img src=\"l.png\">\n</p>\n\n<div>a &amp; b</div>\n\n"
                          "a<br>b <kbd>C</kbd> ![alt](i.png)\n");
    seed("typography", 1, "\xe2\x80\x9cQ\xe2\x80\x9d \xe2\x80\x94 \xe2\x80\xa6 \xe2\x86\x92 "
                          "\xc5\x81\xc3\xb3" "d\xc5\xba\xc2\xa0 \xe2\x82\xac\n");
    // Three hundred quote markers and two runs of 200 asterisks test deep nesting.
    seed("nesting", 0, std::string(300, '>') + " deep " + std::string(200, '*') + "x" +
                           std::string(200, '*') + "\n");
    seed("plain-pages", 2, "Intro\n\tindented\n\fSecond page\n\nSetup\n-----\nx\n");
    seed("plain-headings", 2, "Manual\n======\n\nabout\n\nFirst\n-----\n\none ~ @two\n\n"
                              "Second\n------\n\nthree\n");
}

void keySeeds(const fs::path& dir) {
    // In the option byte, bit 0 selects UTF-8 and bit 1 lets the lone-Esc wait run out between
    // reads; the other bits seed the read cuts.
    auto seed = [&](const char* name, uint8_t options, const std::string& bytes) {
        write(dir / name, std::string(1, static_cast<char>(options)) + bytes);
    };
    seed("xterm-cursor", 1, "\x1b[A\x1b[B\x1b" "OC\x1b" "OD\x1b[H\x1b[F\x1b[1;5H\x1b[1;2A");
    seed("xterm-tilde", 3, "\x1b[5~\x1b[6~\x1b[5;5~\x1b[6;5~\x1b[2~\x1b[3;3~\x1b[15~\x1b" "OP");
    seed("vt220-rxvt-linux", 1, "\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1b[5^\x1b[6^\x1b[a\x1b[[A\x1b[[E");
    seed("text-and-controls", 1, "Hello\r\n\t\x7f\x17\x1a\x03 \xc3\xa4\xe2\x94\x80\xf0\x9f\x98\x80");
    // With option 0 the input is not UTF-8, so 0xE9 is a single Latin-1 byte.
    seed("latin1", 0, "caf\xe9 \x1b" "a\x1b\x1b[A");
    seed("esc-alone-and-reports", 3, "\x1b\x1b[?1;2c\x1b[12;40R\x1b[<0;1;2M\x1b[200~x\x1b[201~");
}

// Files that cannot be opened are skipped; the extension picks the target, and the "fixture-"
// prefix keeps these apart from the built-in seeds.
void fixtureSeeds(const fs::path& out, const std::vector<std::string>& files) {
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) continue;
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string name = "fixture-" + fs::path(f).filename().string();
        const fs::path extension = fs::path(f).extension();
        if (extension == ".rdm") {
            bytes.insert(bytes.begin(), 0);
            write(out / "compiler" / name, bytes);
        } else if (extension == ".md" || extension == ".txt") {
            // The option byte is 0 for Markdown and 2 for plain text.
            bytes.insert(bytes.begin(), extension == ".md" ? 0 : 2);
            write(out / "markdown" / name, bytes);
        } else {
            // Any other file is taken whole (0x80), with no header put before it.
            write(out / "viewer" / name, viewerInput(0x80, {Enter, Down, Enter, PgDn, Esc}, bytes));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 when no output folder is named.
    if (argc < 2) {
        std::fputs("usage: make_seeds OUT-DIR [FIXTURE...]\n", stderr);
        return 2;
    }
    fs::path out = argv[1];
    // create_directories also makes the output folder itself, and it throws if a folder cannot be
    // made.
    for (const char* sub : {"viewer", "compiler", "key_decoder", "elf_section", "markdown"})
        fs::create_directories(out / sub);
    viewerSeeds(out / "viewer");
    compilerSeeds(out / "compiler");
    keySeeds(out / "key_decoder");
    elfSeeds(out / "elf_section");
    markdownSeeds(out / "markdown");
    fixtureSeeds(out, std::vector<std::string>(argv + 2, argv + argc));
    return 0;
}
