// The string list: a doubly linked list of data blocks, each copied into the list.
#pragma once

#include <cstdint>

constexpr int16_t SL_COPY = 1;    // each node points to its own heap copy of the data
constexpr int16_t SL_INLINE = 2;  // the data lies in the node's own allocation, after the links

struct StringNode {
    StringNode* next;
    StringNode* prev;
    // The node's data: for SL_COPY a separate block, for SL_INLINE the bytes directly behind
    // this record within the same allocation.
    void* data;
};

struct StringList {
    StringNode* first;
    StringNode* last;
    // Held in 32 bits: a text of 65,519 line feeds has more lines than 16 bits can count.
    int32_t count;
    int16_t itemSize;
    int16_t maxCount;  // 0: no limit
    int16_t storage;   // SL_COPY or SL_INLINE
};

void stringListInit(StringList* list, int16_t itemSize, int16_t storage, int16_t maxCount);
// Adds a copy of `size` bytes at the end. 1 on success; 0 when the list is full or memory ran
// out, and the list is then exactly as it was.
int stringListAppend(StringList* list, const void* data, uint16_t size);
int stringListAdd(StringList* list, const void* data);
void stringListFree(StringList* list);
