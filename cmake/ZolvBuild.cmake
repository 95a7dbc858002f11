# How the project compiles fast, on a developer's machine and in CI.

# Unity builds: each library and test binary compiles in batches of
# ZOLV_UNITY_BATCH_SIZE sources, so the headers they share are parsed once per
# batch instead of once per source. Every .cpp must therefore compile beside
# the other sources of its target: no two files of a target may define the
# same name in an anonymous namespace or as `static`, no file-scope
# `using namespace` that could clash, no macro left defined at the end. It
# must compile on its own as well (ZOLV_UNITY_BUILD=OFF; the optional
# nounity stage of scripts/test-all.sh): it includes what it uses.
# The default batch size is CI's, so a developer's build (build-and-run.sh)
# groups the sources as the CI build that checked them does: a file that
# leans on a name only its batch mates bring in fails in CI, not only in the
# first build of a fresh machine.
option(ZOLV_UNITY_BUILD "Compile each target in unity batches" ON)
set(ZOLV_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per unity batch")
if(ZOLV_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ZOLV_UNITY_BATCH_SIZE})
endif()

# Test binaries may be compiled with options of their own: CI compiles the
# product optimised and the tests, whose code runs little but costs the most
# to compile, with -O0 (ZOLV_TEST_COMPILE_OPTIONS=-O0).
set(ZOLV_TEST_COMPILE_OPTIONS "" CACHE STRING "Extra compile options of the test binaries (a list)")

# The linker: lld (ZOLV_USE_LLD=ON) links several times faster than the
# default one.
option(ZOLV_USE_LLD "Link with lld" OFF)
if(ZOLV_USE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers: GoogleTest and GoogleMock once for every test binary
# (tests/CMakeLists.txt), the LLVM headers for the libraries that drive LLVM.
option(ZOLV_PRECOMPILED_HEADERS "Precompile the headers nearly every file of a target includes" ON)
# The test binaries' precompiled GoogleTest alone (CI: on, while the LLVM
# headers of the libraries are not precompiled).
option(ZOLV_PRECOMPILED_TEST_HEADERS "Precompile GoogleTest and GoogleMock once for every test binary"
       ${ZOLV_PRECOMPILED_HEADERS})

# ccache, set up by the build itself rather than by the user's ccache
# configuration, so that a clone in another folder (CI's fresh checkout, a
# second worktree) hits the cache too:
# - base_dir: absolute paths under the source tree are made relative to the
#   build folder before hashing;
# - hash_dir off: the working directory is not part of the key, and the debug
#   information and __FILE__ strings name source paths relative to the tree
#   (the prefix map below), so a reused object is right in any folder;
# - sloppiness: precompiled headers are cacheable (pch_defines, time_macros).
#   A header changed moments before a compile that includes it still keeps
#   that compile out of the cache: a worktree edited while it builds, with
#   the cache shared by several, must not store an object built from the old
#   text under the new one's key;
# - a statistics log in the build folder: `ccache --show-log-stats` with
#   CCACHE_STATSLOG set to it tells the hits and misses of this folder alone.
option(ZOLV_CCACHE "Compile through ccache when it is installed" ON)
find_program(ZOLV_CCACHE_PROGRAM ccache)
if(ZOLV_CCACHE AND ZOLV_CCACHE_PROGRAM)
  set(zolv_launcher env
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
      CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros
      "CCACHE_STATSLOG=${CMAKE_BINARY_DIR}/ccache-stats.log"
      "${ZOLV_CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${zolv_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${zolv_launcher})
endif()
# Paths in debug information and __FILE__ are relative to the source tree.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
