// The C library's heap as the operating system sees it.
#pragma once

namespace zolv::platform {

// Hands the free memory at the top and inside the C library's heap back to
// the operating system (its pages leave the resident set). What is in use
// stays where it is; later allocations take pages again as they need them.
// Nothing happens with a C library that cannot do it.
void releaseFreeHeap();

// While one lives, the C library's heap grows in large steps (64 MiB) and
// keeps the memory freed in it (up to 256 MiB free at its top) instead of
// handing every freed top back to the operating system at once: a
// compilation takes and frees hundreds of megabytes in small blocks, and
// each page handed back and taken again costs a fault and its clearing.
// Scopes nest and may overlap on several threads (a counter under a mutex);
// when the last one ends the usual steps return and the free memory goes
// back (releaseFreeHeap), so the program that runs next holds no more than
// before. Nothing happens with a C library that cannot do it.
class HeapRetentionScope {
public:
  HeapRetentionScope();
  ~HeapRetentionScope();
  HeapRetentionScope(const HeapRetentionScope &) = delete;
  HeapRetentionScope &operator=(const HeapRetentionScope &) = delete;
};

} // namespace zolv::platform
