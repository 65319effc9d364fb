/*
 * Tests a doubly linked list of fixed-size items, set up by stringListInit with an item size, a
 * storage mode and a maximum count. With SL_COPY each item is copied into its own block beside the
 * node; with SL_INLINE it lies right behind the node record. stringListAdd returns 1 on success
 * and 0 when refused or out of memory, leaving the list untouched. stringListFree releases the
 * nodes but keeps the settings, so the list can be refilled.
 */
#include "list/string_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/heap.h"

namespace {

// Walks forward through the next links and reads every item as an int, so it suits only lists
// whose item size is sizeof(int).
std::vector<int> valuesOf(const StringList& list) {
    std::vector<int> out;
    for (StringNode* n = list.first; n != nullptr; n = n->next) out.push_back(*static_cast<int*>(n->data));
    return out;
}

TEST(StringList, AppendLinksNodesBothWays) {
    // Both storage modes must link nodes the same way.
    for (int16_t storage : {SL_COPY, SL_INLINE}) {
        StringList list;
        stringListInit(&list, sizeof(int), storage, 0);
        int v = 7;
        ASSERT_EQ(stringListAdd(&list, &v), 1);
        EXPECT_EQ(list.first, list.last);
        EXPECT_EQ(list.first->next, nullptr);
        EXPECT_EQ(list.first->prev, nullptr);
        EXPECT_EQ(list.count, 1);
        for (v = 8; v < 11; ++v) ASSERT_EQ(stringListAdd(&list, &v), 1);
        EXPECT_EQ(valuesOf(list), (std::vector<int>{7, 8, 9, 10}));
        int walked = 0;
        // Counting from the last node through the prev links checks the backward chain that the
        // forward walk leaves untested.
        for (StringNode* n = list.last; n != nullptr; n = n->prev) ++walked;
        EXPECT_EQ(walked, 4);
        EXPECT_EQ(list.count, 4);
        if (storage == SL_INLINE) {
            // The data lies in the node's own allocation, right behind the record.
            EXPECT_EQ(list.first->data, static_cast<void*>(list.first + 1));
        }
        stringListFree(&list);
    }
}

// With a maximum of 3, the fourth add is refused and the count stays at 3.
TEST(StringList, MaxCountRefusesAndLeavesListUnchanged) {
    StringList list;
    stringListInit(&list, 4, SL_COPY, 3);
    int v = 1;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stringListAdd(&list, &v), 1);
    EXPECT_EQ(stringListAdd(&list, &v), 0);
    EXPECT_EQ(list.count, 3);
    stringListFree(&list);
}

TEST(StringList, AddCopiesExactlyItemSizeBytesIncludingZeros) {
    unsigned char record[80];
    // Every third byte is zero (0, 3, 6, ...), so a copy that stopped at a zero byte would differ.
    // Byte 10 holds 10, since 10 is not a multiple of 3.
    for (int i = 0; i < 80; ++i) record[i] = static_cast<unsigned char>(i % 3 == 0 ? 0 : i);
    StringList list;
    stringListInit(&list, 80, SL_COPY, 0);
    ASSERT_EQ(stringListAdd(&list, record), 1);
    record[10] = 0xFF;  // the list holds its own copy
    EXPECT_EQ(static_cast<unsigned char*>(list.first->data)[10], 10);
    EXPECT_EQ(std::memcmp(list.first->data, record, 10), 0);
    stringListFree(&list);
}

// Appending zero bytes to an inline list still adds one node.
TEST(StringList, InlineAppendOfZeroBytesSucceeds) {
    StringList list;
    stringListInit(&list, 2, SL_INLINE, 0);
    EXPECT_EQ(stringListAppend(&list, "", 0), 1);
    EXPECT_EQ(list.count, 1);
    stringListFree(&list);
}

TEST(StringList, FreeKeepsSettingsAndListCanBeRefilled) {
    StringList list;
    stringListInit(&list, 4, SL_INLINE, 2);
    stringListFree(&list);  // empty: stays empty
    EXPECT_EQ(list.first, nullptr);
    int v = 5;
    ASSERT_EQ(stringListAdd(&list, &v), 1);
    stringListFree(&list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.itemSize, 4);
    EXPECT_EQ(list.storage, SL_INLINE);
    EXPECT_EQ(list.maxCount, 2);
    EXPECT_EQ(stringListAdd(&list, &v), 1);
    stringListFree(&list);
}

TEST(StringList, OutOfMemoryLeavesListAsItWas) {
    // heapFailAfter(n) lets n allocations succeed and fails the next one; -1 turns failures off
    // again before the checks and the free.
    for (long allowed : {0L, 1L}) {  // 0: the node fails; 1: the copy block fails
        StringList list;
        stringListInit(&list, 4, SL_COPY, 0);
        int v = 3;
        ASSERT_EQ(stringListAdd(&list, &v), 1);
        heapFailAfter(allowed);
        EXPECT_EQ(stringListAdd(&list, &v), 0);
        heapFailAfter(-1);
        EXPECT_EQ(list.count, 1);
        EXPECT_EQ(list.first, list.last);
        EXPECT_EQ(list.last->next, nullptr);
        stringListFree(&list);  // under the sanitizer build: nothing leaked
    }
}

}  // namespace
