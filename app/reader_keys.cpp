// The keys a reader expects beyond the menu's and the viewer's own: q to leave a menu, a letter
// to jump to a title, F1 for the list of keys of the place it is pressed in.
#include <cstring>

#include "app/reader.h"
#include "screen/screen.h"

namespace {

// The lines of the key help, keys on the left and what they do on the right. 0x18, 0x19, 0x1B
// and 0x1A are code page 437's arrows up, down, left and right.
constexpr const char* kTopicKeys[] = {
    "\x18\x19 PgUp PgDn      move through the text",
    "Space  b           next, previous page",
    "Home  End          start, end of the line",
    "Ctrl-PgUp/PgDn     first, last line",
    "Ctrl-Home/End      first, last line",
    "Ctrl-W  Ctrl-Z     scroll by one line",
    "Ctrl-\x18  Ctrl-\x19     scroll by one line",
    "/  Ctrl-F          find text",
    "n  F3              next match",
    "N  Shift-F3        previous match",
    "P                  print the topic",
    "Enter  Esc  q      close the topic",
    "F1                 this list of keys",
};
constexpr const char* kMenuKeys[] = {
    "\x18\x19\x1B\x1A PgUp PgDn    move the bar",
    "A to Z             next title with that letter",
    "Enter              open the topic or menu",
    "/  Ctrl-F          find text in every topic",
    "Esc  q             close the menu",
    "F1                 this list of keys",
};

// A letter of the keyboard: ASCII, or an accented letter of code page 437.
bool isLetter(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c < 0x80) return false;
    for (int i = 0; nationalLowerChars[i] != 0; ++i) {
        if (nationalLowerChars[i] == c || nationalUpperChars[i] == c) return true;
    }
    return false;
}

// A byte upper-cased as text is compared: widened from a signed 8-bit value.
int16_t upper(uint8_t c) { return toUpperNational(static_cast<int16_t>(static_cast<int8_t>(c))); }

// The next item after the current one, round to the first, whose title starts with the letter.
void jumpToLetter(uint8_t letter, StringNode** currentNode) {
    StringNode* const start = *currentNode;
    StringNode* first = start;
    while (first->prev != nullptr) first = first->prev;
    const int16_t want = upper(letter);
    for (StringNode* node = start->next != nullptr ? start->next : first; node != start;
         node = node->next != nullptr ? node->next : first) {
        const auto* record = static_cast<const TopicRecord*>(node->data);
        if (upper(static_cast<uint8_t>(record->title[0])) == want) {
            *currentNode = node;
            return;
        }
    }
}

}  // namespace

void keyHelpShow(bool inTopic) {
    const char* const* lines = inTopic ? kTopicKeys : kMenuKeys;
    const int count = inTopic ? static_cast<int>(sizeof kTopicKeys / sizeof *kTopicKeys)
                              : static_cast<int>(sizeof kMenuKeys / sizeof *kMenuKeys);
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        const int length = scrMarkupLength(lines[i]);
        if (length > widest) widest = length;
    }
    // A blank column either side of the text inside the frame.
    if (!winOpen(1, 1, static_cast<int16_t>(widest + 4), static_cast<int16_t>(count + 2),
                 static_cast<uint16_t>(screenBrightAttr | WIN_CENTRED))) {
        return;
    }
    winTitle(" Keys ");
    for (int i = 0; i < count; ++i) {
        winPuts(2, static_cast<int16_t>(1 + i), screenNormalAttr, lines[i]);
    }
    getKey();
    winClose();
}

int16_t readerMenuKey(KeyCode key, StringNode** currentNode) {
    switch (key) {
        case KEY_LOWER_Q: return static_cast<int16_t>(KEY_ESC);
        case KEY_F1: keyHelpShow(false); return 0;
        case KEY_SLASH:
        case KEY_CTRL_F: return searchAllTopics();
        default: break;
    }
    if (key < 0x100 && isLetter(static_cast<uint8_t>(key)) && currentNode != nullptr &&
        *currentNode != nullptr) {
        jumpToLetter(static_cast<uint8_t>(key), currentNode);
    }
    return 0;
}
