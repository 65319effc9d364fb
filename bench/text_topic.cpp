/*
 * Turns a text file into one help topic. readTextAsTopic decodes the file as UTF-8, drops carriage
 * returns, keeps newlines, tabs and printable ASCII, and maps any other character through
 * unicodeToCp437 or to '?'. It then shortens the result to fit HELP_TEXT_LIMIT. textTopicBlock
 * wraps that text in a block built by helpBuildBlock, and can add a menu topic and a short inner
 * topic after it.
 */
#include "bench/text_topic.h"

#include <fstream>
#include <iterator>

#include "helpdata/help_data.h"
#include "helpdata/help_writer.h"
#include "platform/cp437.h"

bool readTextAsTopic(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text->clear();
    for (std::size_t i = 0; i < raw.size();) {
        auto b = static_cast<unsigned char>(raw[i]);
        // The lead byte gives the count of continuation bytes, and the loop adds six bits from
        // each; 0xC3 0xA4 gives extra 1 and c = (0x03 << 6) | 0x24 = 0xE4.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        std::size_t j = i + 1;
        for (; j < raw.size() && j <= i + static_cast<std::size_t>(extra); ++j)
            c = (c << 6) | (static_cast<unsigned char>(raw[j]) & 0x3F);
        i = j;
        if (c == '\r') continue;
        if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) {
            *text += static_cast<char>(c);
        } else {
            // A mapped value below 0x20 also becomes '?', so no character of the file can produce
            // low control bytes such as the \x01 and \x02 that the inner topic's text uses.
            auto pc = unicodeToCp437(c);
            *text += pc && *pc >= 0x20 ? static_cast<char>(*pc) : '?';
        }
    }
    // Cuts after the last newline at or before HELP_TEXT_LIMIT - 2, so the text ends on a whole
    // line and stays under the limit; with a limit of 100 and a newline at 90, 91 bytes remain.
    // Without any such newline the text is cut to HELP_TEXT_LIMIT - 1 bytes.
    if (text->size() >= HELP_TEXT_LIMIT) {
        auto cut = text->rfind('\n', HELP_TEXT_LIMIT - 2);
        text->resize(cut == std::string::npos ? HELP_TEXT_LIMIT - 1 : cut + 1);
    }
    return true;
}

std::vector<uint8_t> textTopicBlock(const std::string& blockTitle, const std::string& topicTitle,
                                    const std::string& text, bool withMenu) {
    HelpBlockSource source;
    source.title = blockTitle;
    HelpTopicSource topic;
    topic.title = topicTitle;
    topic.text = text;
    source.topics.push_back(topic);
    // The menu topic gives 1 as its subMenu and the inner topic gives 1 as its parentMenu, which
    // links the two.
    if (withMenu) {
        source.topics[0].frameAttrOverride = 0x0070;
        HelpTopicSource menu;
        menu.title = "More topics";
        menu.subMenu = 1;
        source.topics.push_back(menu);
        HelpTopicSource inner;
        inner.title = "A short topic";
        inner.text = "\x01" "Bright\x01 and \x02reverse\x02 text,\tand a tab.\n";
        inner.parentMenu = 1;
        inner.textAttrOverride = 0x4F;
        source.topics.push_back(inner);
    }
    return helpBuildBlock(source);
}
