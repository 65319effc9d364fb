// The program's heap. Every allocation of the viewer that the program checks goes through here,
// so that tests can make the heap run out at a chosen allocation and watch the program cope.
#pragma once

#include <cstddef>

void* heapAlloc(std::size_t size);  // null when the heap is out of memory
void heapFree(void* block);         // null is allowed

// Test control: let the next `count` allocations succeed, then fail every one after them;
// a negative count (the start value) never fails.
void heapFailAfter(long count);
