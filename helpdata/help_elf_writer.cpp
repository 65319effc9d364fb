// Puts a help-data block into an ELF executable as a section of its own. Every field of the
// input is checked before it is used: the input is any file a user names as the viewer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "helpdata/help_data.h"
#include "helpdata/help_writer.h"

namespace {

constexpr uint32_t kProgBits = 1;  // SHT_PROGBITS
constexpr uint32_t kStrTab = 3;    // SHT_STRTAB
constexpr uint32_t kNoBits = 8;    // SHT_NOBITS
constexpr std::size_t kElfHeader = 64;
constexpr std::size_t kProgramEntry = 56;
constexpr std::size_t kSectionEntry = 64;
// At this count the ELF header no longer holds the number of sections (extended numbering).
constexpr uint64_t kMaxSections = 0xFF00;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(get16(p)) | (static_cast<uint32_t>(get16(p + 2)) << 16);
}
uint64_t get64(const uint8_t* p) {
    return static_cast<uint64_t>(get32(p)) | (static_cast<uint64_t>(get32(p + 4)) << 32);
}
void set16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void set32(uint8_t* p, uint32_t v) {
    set16(p, static_cast<uint16_t>(v));
    set16(p + 2, static_cast<uint16_t>(v >> 16));
}
void set64(uint8_t* p, uint64_t v) {
    set32(p, static_cast<uint32_t>(v));
    set32(p + 4, static_cast<uint32_t>(v >> 32));
}

// True when [offset, offset + size) lies within `length` bytes.
bool within(uint64_t offset, uint64_t size, uint64_t length) {
    return offset <= length && size <= length - offset;
}

void padTo(std::vector<uint8_t>& bytes, std::size_t alignment) {
    while (bytes.size() % alignment != 0) bytes.push_back(0);
}

}  // namespace

std::string helpElfWithBlock(const std::vector<uint8_t>& elf, const std::vector<uint8_t>& block,
                             std::vector<uint8_t>* out) {
    const uint64_t length = elf.size();
    const uint8_t* h = elf.data();
    if (length < 4 || std::memcmp(h, "\x7f" "ELF", 4) != 0)
        return "not an ELF executable (it does not begin with the ELF magic bytes)";
    if (length < kElfHeader) return "a truncated ELF file (shorter than its header)";
    if (h[4] != 2) return "a 32-bit ELF file; the help section needs a 64-bit executable";
    if (h[5] != 1) return "a big-endian ELF file; the help section needs a little-endian one";
    if (h[6] != 1 || get32(h + 20) != 1) return "an ELF file of an unknown version";
    const uint16_t type = get16(h + 16);
    if (type != 2 && type != 3) return "an ELF file that is no executable (neither EXEC nor DYN)";
    if (get16(h + 52) < kElfHeader) return "a malformed ELF header (its size is too small)";

    const uint64_t phoff = get64(h + 32);
    const uint64_t shoff = get64(h + 40);
    const uint16_t phentsize = get16(h + 54);
    const uint16_t phnum = get16(h + 56);
    const uint16_t shentsize = get16(h + 58);
    const uint16_t shnum = get16(h + 60);
    const uint16_t shstrndx = get16(h + 62);

    // Everything that must stay where it is: the header, the program headers and what each
    // segment and each section (but ours and the section names, which are written anew) covers.
    uint64_t keepEnd = kElfHeader;
    if (phnum != 0) {
        if (phentsize != kProgramEntry || phnum == 0xFFFF)
            return "a malformed ELF file (unexpected program header size or count)";
        // Program headers inside the ELF header would change with the fields rewritten there.
        if (phoff < kElfHeader)
            return "a malformed ELF file (the program headers overlap its header)";
        if (!within(phoff, static_cast<uint64_t>(phnum) * kProgramEntry, length))
            return "a truncated ELF file (the program headers lie outside it)";
        keepEnd = std::max<uint64_t>(keepEnd, phoff + static_cast<uint64_t>(phnum) * kProgramEntry);
        for (uint16_t i = 0; i < phnum; ++i) {
            const uint8_t* p = h + phoff + static_cast<uint64_t>(i) * kProgramEntry;
            const uint64_t offset = get64(p + 8), size = get64(p + 32);
            if (!within(offset, size, length))
                return "a truncated ELF file (a segment lies outside it)";
            keepEnd = std::max(keepEnd, offset + size);
        }
    }

    if (shoff == 0 || shnum == 0) return "an ELF file without a section table";
    if (shentsize != kSectionEntry) return "a malformed ELF file (unexpected section header size)";
    if (shoff < kElfHeader) return "a malformed ELF file (the section table overlaps its header)";
    if (!within(shoff, static_cast<uint64_t>(shnum) * kSectionEntry, length))
        return "a truncated ELF file (the section table lies outside it)";
    if (shstrndx == 0 || shstrndx >= shnum)
        return "a malformed ELF file (no valid section name table)";
    const uint8_t* table = h + shoff;
    const uint8_t* names = table + static_cast<uint64_t>(shstrndx) * kSectionEntry;
    const uint64_t namesAt = get64(names + 24), namesSize = get64(names + 32);
    if (get32(names + 4) != kStrTab || !within(namesAt, namesSize, length))
        return "a malformed ELF file (the section name table lies outside it)";

    constexpr std::size_t kNameSize = sizeof kHelpSectionName;  // with its NUL
    int ours = -1;
    for (uint16_t i = 1; i < shnum; ++i) {
        const uint8_t* s = table + static_cast<uint64_t>(i) * kSectionEntry;
        const uint32_t name = get32(s);
        const uint32_t sectionType = get32(s + 4);
        const uint64_t offset = get64(s + 24), size = get64(s + 32);
        if (name >= namesSize) return "a malformed ELF file (a section name lies outside its table)";
        // SHT_NULL and SHT_NOBITS sections have no bytes in the file, wherever they point.
        const bool hasBytes = sectionType != 0 && sectionType != kNoBits;
        if (hasBytes && !within(offset, size, length))
            return "a truncated ELF file (a section lies outside it)";
        // The name table is never ours, whatever it is called: it is written anew below.
        const bool isOurs = i != shstrndx && namesSize - name >= kNameSize &&
                            std::memcmp(h + namesAt + name, kHelpSectionName, kNameSize) == 0;
        if (isOurs) {
            if (ours >= 0) return "a malformed ELF file (more than one help section)";
            ours = i;
            continue;
        }
        if (i == shstrndx || !hasBytes) continue;
        keepEnd = std::max(keepEnd, offset + size);
    }
    if (ours < 0 && shnum + 1u >= kMaxSections) return "an ELF file with too many sections";

    // The copy: what stays, the block, the section names (ours added when it is new), the
    // section table (ours replaced in its place, or added at the end).
    std::vector<uint8_t> bytes(elf.begin(), elf.begin() + static_cast<std::ptrdiff_t>(keepEnd));
    padTo(bytes, 16);
    const uint64_t blockAt = bytes.size();
    // The reader keeps the block's offset in 32 bits.
    if (blockAt > UINT32_MAX) return "an ELF file too large to take the help section";
    bytes.insert(bytes.end(), block.begin(), block.end());

    const uint64_t newNamesAt = bytes.size();
    bytes.insert(bytes.end(), h + namesAt, h + namesAt + namesSize);
    uint32_t ourName = 0;
    if (ours >= 0) {
        ourName = get32(table + static_cast<uint64_t>(ours) * kSectionEntry);
    } else {
        if (namesSize > UINT32_MAX - kNameSize) return "an ELF file with too large a name table";
        ourName = static_cast<uint32_t>(namesSize);
        bytes.insert(bytes.end(), kHelpSectionName, kHelpSectionName + kNameSize);
    }
    const uint64_t newNamesSize = bytes.size() - newNamesAt;

    padTo(bytes, 8);
    const uint64_t newShoff = bytes.size();
    bytes.insert(bytes.end(), table, table + static_cast<uint64_t>(shnum) * kSectionEntry);
    const uint16_t count = static_cast<uint16_t>(ours >= 0 ? shnum : shnum + 1);
    if (ours < 0) bytes.resize(bytes.size() + kSectionEntry, 0);
    uint8_t* newTable = bytes.data() + newShoff;

    uint8_t* n = newTable + static_cast<uint64_t>(shstrndx) * kSectionEntry;
    set64(n + 24, newNamesAt);
    set64(n + 32, newNamesSize);

    uint8_t* s = newTable + static_cast<uint64_t>(ours >= 0 ? ours : shnum) * kSectionEntry;
    std::memset(s, 0, kSectionEntry);
    set32(s, ourName);
    set32(s + 4, kProgBits);  // flags 0: not loaded, not written to memory
    set64(s + 24, blockAt);
    set64(s + 32, block.size());
    set64(s + 48, 1);  // alignment

    set64(bytes.data() + 40, newShoff);
    set16(bytes.data() + 60, count);
    *out = std::move(bytes);
    return {};
}
