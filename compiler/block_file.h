// Reads the help-data block of any file (a help file, a bundled program, an old PC executable)
// into memory, field by field, without trusting any of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BlockTopic {
    uint32_t textOffset = 0;
    uint32_t textLength = 0;
    uint16_t parentMenu = 0;
    uint16_t subMenu = 0;
    int16_t textWidth = 0;
    uint16_t textLines = 0;
    uint16_t frameAttrOverride = 0;
    uint16_t textAttrOverride = 0;
    std::string title;             // up to its zero, within the field
    bool titleTerminated = true;   // the field holds a zero

    enum class Text {
        Menu,          // the topic opens a menu; its text fields are not used
        Loaded,        // `text` holds it
        OutsideBlock,  // it runs past the end of the block
        TooLong,       // its length (low 16 bits) is HELP_TEXT_LIMIT or more
    };
    Text textState = Text::Menu;
    std::string text;
};

struct BlockImage {
    uint64_t fileSize = 0;
    uint32_t start = 0;       // file offset of the block
    uint64_t blockSize = 0;   // from start to the end of its section, or of the file
    bool inSection = false;   // the block lies in an ELF file's help section
    std::string title;
    bool titleTerminated = true;
    uint16_t titleAttr = 0;
    int16_t topicCount = 0;   // as the header says
    std::size_t recordsThatFit = 0;
    std::vector<BlockTopic> topics;  // every record that lies within the block
    // The byte behind the record table, if the block holds it.
    int byteAfterTable = -1;
};

struct BlockRead {
    enum class Status {
        Ok,
        CannotOpen,   // the file cannot be opened or read
        NoImage,      // no load image can be found in it
        NoData,       // 15 bytes or less behind the load image: the viewer reports no data
        ShortHeader,  // 16 to 125 bytes: the viewer cannot read the header
    };
    Status status = Status::CannotOpen;
    std::string message;  // for every status but Ok
    BlockImage image;
};

BlockRead readBlockFile(const std::string& path);

// The bytes of a file's block, from its start to the end of the file. False with a message
// when the file has no block the viewer would open.
bool readBlockBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* message);
