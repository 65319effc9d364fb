/*
 * Keeps copied data blocks in a doubly linked list that grows only at its tail. Appending
 * allocates by the list's storage mode, copies the bytes and links the node last. Freeing walks
 * from the front, releasing each block, then resets the list for reuse.
 */
#include "list/string_list.h"

#include <cstring>

#include "platform/heap.h"

void stringListInit(StringList* list, int16_t itemSize, int16_t storage, int16_t maxCount) {
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
    list->itemSize = itemSize;
    list->maxCount = maxCount;
    list->storage = storage;
}

int stringListAppend(StringList* list, const void* data, uint16_t size) {
    // A full list returns 0 before allocating anything, so it stays unchanged.
    if (list->maxCount != 0 && list->count >= list->maxCount) return 0;

    StringNode* node;
    if (list->storage == SL_INLINE) {
        node = static_cast<StringNode*>(heapAlloc(sizeof(StringNode) + size));
        if (node == nullptr) return 0;
        // node + 1 is the first byte past the record, where the extra size bytes were allocated.
        node->data = node + 1;
        if (size != 0) std::memcpy(node->data, data, size);
    } else {
        node = static_cast<StringNode*>(heapAlloc(sizeof(StringNode)));
        if (node == nullptr) return 0;
        node->data = heapAlloc(size);
        if (node->data == nullptr) {
            // Releasing the node keeps the list unchanged when its data block fails.
            heapFree(node);
            return 0;
        }
        if (size != 0) std::memcpy(node->data, data, size);
    }

    node->next = nullptr;
    if (list->first == nullptr) {
        node->prev = nullptr;
        list->first = node;
    } else {
        node->prev = list->last;
        list->last->next = node;
    }
    list->last = node;
    ++list->count;
    return 1;
}

int stringListAdd(StringList* list, const void* data) {
    return stringListAppend(list, data, static_cast<uint16_t>(list->itemSize));
}

void stringListFree(StringList* list) {
    while (list->first != nullptr) {
        StringNode* node = list->first;
        list->first = node->next;
        // Only SL_COPY nodes own a separate data block; inline data goes with the node.
        if (list->storage == SL_COPY && node->data != nullptr) heapFree(node->data);
        heapFree(node);
    }
    // Keeps itemSize, storage and maxCount, so the emptied list can be appended to again.
    stringListInit(list, list->itemSize, list->storage, list->maxCount);
}
