// The reader's additions to the viewer: finding text in a topic and across every topic, the
// key help window, and short messages in a window's bottom frame line.
#pragma once

#include <cstdint>

#include "app/viewer.h"
#include "keyboard/keyboard.h"

// --- Bottom frame line ---------------------------------------------------------------------------

// Draws the bottom frame line of currentWindow again over `count` cells from window column x
// (1-based, as winPuts counts), in the frame's own character and attribute; never over a corner.
void frameLineRestore(int16_t x, int16_t count);

// --- Finding text --------------------------------------------------------------------------------

// Longest text the Find window takes.
constexpr int SEARCH_TEXT_MAX = 40;

// The text last searched for (empty: none yet). `n` and `N` search for it again, in the topic
// where it was typed and in any topic opened afterwards.
extern char searchText[SEARCH_TEXT_MAX + 1];

// Set while a topic is opened from the search results: the viewer then starts with a search
// from its first line, so that the cursor stands on the first match.
extern bool searchOnOpen;

// What a search in a topic came to.
constexpr int SEARCH_NOT_FOUND = 0;
constexpr int SEARCH_FOUND = 1;
constexpr int SEARCH_WRAPPED = 2;  // found, after passing the end (or the start) of the text

// The messages the viewer shows in its bottom frame line after a search.
extern const char searchNotFoundText[];
extern const char searchWrappedText[];

// Forgets the last search: a new run of the program starts without one.
void searchReset();

// The Find window over the current window: the text typed so far, Backspace edits, Esc cancels,
// Enter searches. 1 when a text was entered (it is then searchText), 0 when cancelled.
int searchPrompt();

// Searches the view's document for searchText, forward (direction +1) from the cursor or
// backward (-1) from just before it, wrapping at the ends; the cursor position itself counts as
// a place to start only with `fromCursor`. On a match the match's line becomes current, moved
// into view by whole pages as the page keys move, the text is scrolled sideways where the match
// lies beyond the right edge, and the match is shown in reverse (searchHighlightOff removes
// that). Returns SEARCH_NOT_FOUND, SEARCH_FOUND or SEARCH_WRAPPED.
int searchInView(TextView* view, int direction, bool fromCursor);

// Draws the current row again without the reverse match, if one is shown.
void searchHighlightOff(TextView* view);

// `/` in a menu: asks for a text and searches the titles and texts of every topic reachable
// from the root menu; shows the topics found as a pick-list, or "Not found" in the menu's bottom
// frame line until the next key. Returns a follow-up key for the menu (the key that closed the
// message), or 0.
int16_t searchAllTopics();

// A case-folded match of `needle` at byte `at` of `text` (length n), with markup bytes in the
// text skipped as the screen skips them: the match's length in bytes, or 0 when there is none.
int searchMatchAt(const char* text, int n, int at, const char* needle);

// --- Key help ------------------------------------------------------------------------------------

// F1: a small window listing the keys of the topic viewer (inTopic) or of a menu, closed by any
// key.
void keyHelpShow(bool inTopic);

// The reader's keys in a topic menu, every key but Enter that the pick-list passes on: q leaves
// as Esc does, F1 shows the keys, / (or Ctrl-F) finds text in every topic, and any other letter
// (Q included) moves the bar to the next item whose title starts with it, ignoring case.
// Returns the follow-up key for the pick-list, 0 for none.
int16_t readerMenuKey(KeyCode key, StringNode** currentNode);
