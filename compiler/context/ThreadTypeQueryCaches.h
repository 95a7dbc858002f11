// The calling thread's type-query memo tables belong to expression typing,
// which sits above the type context. The context empties them through
// clearThreadTypeQueryCaches whenever it records a change; typing installs
// the routine that empties its tables once, before any compilation starts.
#pragma once

namespace zolv::compiler {

using ThreadTypeQueryCacheClearer = void (*)();

// Empties the calling thread's type-query memo tables (nothing while no
// clearer is installed: no typer, no tables).
void clearThreadTypeQueryCaches();

// Installs the routine that empties the calling thread's tables; returns the
// previous one. Any thread may call it; the clearer must be thread-safe.
ThreadTypeQueryCacheClearer installThreadTypeQueryCacheClearer(ThreadTypeQueryCacheClearer clearer);

} // namespace zolv::compiler
