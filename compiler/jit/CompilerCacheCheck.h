// The check of the compiler cache's ABI stamp before the first compilation of
// a process, and the rebuild of a stale version branch.
#pragma once

#include <filesystem>

namespace zolv::compiler {

// The file whose flock(2) serialises the check and rebuild of one cache home
// among processes: ".zolv-compiler-abi.lock" beside the version branch.
std::filesystem::path compilerAbiLockPath();

// Returns at once once a check of this process completed. Otherwise, under
// the process's check mutex and the cache home's file lock, reads the stamp;
// when it does not hold the current ABI number, moves the version branch
// aside, recreates it empty, removes the old one, resets the in-process caches
// and writes the stamp. Throws std::runtime_error "Failed to invalidate Zolv
// compiler cache '...': ...; remove fallback: ...", "Failed to recreate Zolv
// compiler cache '...': ..." or "Failed to write Zolv compiler cache stamp: ...".
void ensureCompilerCacheAbi();

// Forgets this process's completed check (tests, and a run list that saw
// another process rewrite the stamp).
void resetCompilerCacheAbiCheck();

// Drops what the process holds in memory about cached files: object images,
// source snapshots, directory listings and, when full, the API-hash memo and
// the currency memo.
void resetInProcessCompilerCaches(bool full);

// For a run list that saw another process rewrite the stamp: forgets the
// generated sources published under the version branch and resets every
// in-process cache; touches neither the ABI check nor the cache directory.
void invalidateCompilerCacheState();

} // namespace zolv::compiler
