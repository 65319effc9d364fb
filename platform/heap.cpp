#include "platform/heap.h"

#include <cstdlib>

namespace {
long allocationsLeft = -1;
}

void* heapAlloc(std::size_t size) {
    if (allocationsLeft == 0) return nullptr;
    if (allocationsLeft > 0) --allocationsLeft;
    // malloc(0) may return null; a zero-sized block is still a valid block here.
    return std::malloc(size == 0 ? 1 : size);
}

void heapFree(void* block) { std::free(block); }

void heapFailAfter(long count) { allocationsLeft = count; }
