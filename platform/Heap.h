// The C library's heap as the operating system sees it.
#pragma once

namespace zolv::platform {

// Hands the free memory at the top and inside the C library's heap back to
// the operating system (its pages leave the resident set). What is in use
// stays where it is; later allocations take pages again as they need them.
// Nothing happens with a C library that cannot do it.
void releaseFreeHeap();

} // namespace zolv::platform
