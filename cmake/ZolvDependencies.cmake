# Outside libraries. LLVM is linked only by the targets that drive it
# (zolv_link_llvm); its headers stay out of every other target.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BDWGC REQUIRED IMPORTED_TARGET bdw-gc)
# Boost.Regex as its archive: the shared library brings ICU and a second C++
# library into every process, a third of zolvw's start-up, for code that
# calls neither.
set(Boost_USE_STATIC_LIBS ON)
find_package(Boost 1.74 REQUIRED COMPONENTS regex)
find_package(Threads REQUIRED)
# The display's libraries give only their headers: platform/display loads
# each shared object at its first use (Xlib when a connection opens, FreeType
# and fontconfig with the first font, libpng and TurboJPEG with the first
# image), so neither zolvw nor a native executable links them. A tool that
# links one itself (bench/gui/measure) links it as its shared library.
find_package(X11 REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
# The image codecs: libpng and TurboJPEG (libturbojpeg0-dev). zlib also
# compresses the image data of exported PNG files.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
# TurboJPEG's headers (its imported target stands for its shared library).
pkg_check_modules(TURBOJPEG REQUIRED libturbojpeg)
find_library(ZOLV_TURBOJPEG_LIBRARY NAMES turbojpeg HINTS ${TURBOJPEG_LIBRARY_DIRS} REQUIRED)
add_library(TurboJPEG::TurboJPEG SHARED IMPORTED)
set_target_properties(TurboJPEG::TurboJPEG PROPERTIES IMPORTED_LOCATION "${ZOLV_TURBOJPEG_LIBRARY}")
foreach(display_library X11::X11 X11::Xext X11::Xrandr Freetype::Freetype Fontconfig::Fontconfig PNG::PNG
        TurboJPEG::TurboJPEG)
  if(TARGET ${display_library})
    set_target_properties(${display_library} PROPERTIES ZOLV_LINK_SHARED TRUE)
  endif()
endforeach()

set(ZOLV_LLVM_DIR "/usr/lib/llvm-22/lib/cmake/llvm" CACHE PATH "LLVM 22 CMake package")
find_package(LLVM REQUIRED CONFIG PATHS "${ZOLV_LLVM_DIR}" NO_DEFAULT_PATH)
if(NOT LLVM_VERSION_MAJOR EQUAL 22)
  message(FATAL_ERROR "LLVM 22 is required, found ${LLVM_PACKAGE_VERSION}")
endif()
message(STATUS "LLVM ${LLVM_PACKAGE_VERSION} in ${LLVM_INSTALL_PREFIX}")
set(ZOLV_LLVM_TOOLS_DIR "${LLVM_TOOLS_BINARY_DIR}")

# LLVM's headers for a target that drives LLVM (libraries): no link. Every
# executable that links such a library links LLVM once, one way or the other.
# A library precompiles the LLVM headers its files share (test binaries and
# tools precompile GoogleTest instead, or nothing).
set(ZOLV_LLVM_PRECOMPILED_HEADERS <llvm/IR/Module.h> <llvm/IR/IRBuilder.h> <llvm/ExecutionEngine/Orc/LLJIT.h>)
# LLVM's own definitions (LLVM_DEFINITIONS) are not passed: C++ needs none of
# them here. The compilers predefine _GNU_SOURCE, _GLIBCXX_USE_CXX11_ABI=1 is
# the standard library's default, and C++11 headers ignore the
# __STDC_*_MACROS (which, defined in a test binary, would also make gcc refuse
# the GoogleTest header the test binaries precompile once and share).
function(zolv_llvm_headers target)
  target_include_directories(${target} SYSTEM PRIVATE ${LLVM_INCLUDE_DIRS})
  get_target_property(type ${target} TYPE)
  if(ZOLV_PRECOMPILED_HEADERS AND type STREQUAL "STATIC_LIBRARY")
    target_precompile_headers(${target} PRIVATE ${ZOLV_LLVM_PRECOMPILED_HEADERS})
  endif()
endfunction()

# Tests and tools: the shared libLLVM keeps their links short.
function(zolv_link_llvm target)
  zolv_llvm_headers(${target})
  # Kept whatever its place on the link line: libraries linked after it (the
  # class loader reads object files through LLVM) need it too.
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed LLVM -Wl,--pop-state)
endfunction()

# zolvw: LLVM's static component libraries, linked by ld.lld-22 with
# --gc-sections. The shared library alone doubles a run's start-up (190,000
# relocations and its option registrations on every run). Nothing is exported
# dynamically: generated code reaches the runtime through the host symbol
# table's absolute addresses and the C libraries through the process search,
# so --gc-sections can drop the LLVM code that nothing calls (a quarter of
# the text, and the start-up's relocations with it).
set(ZOLV_LLVM_COMPONENTS orcjit x86codegen x86asmparser x86desc x86info passes irreader object)
# The compiler driver finds LLVM 22's ld.lld through -B (the unversioned
# ld.lld on the path may be an older one).
find_program(ZOLV_LLD NAMES ld.lld PATHS "${LLVM_TOOLS_BINARY_DIR}" NO_DEFAULT_PATH)
function(zolv_link_llvm_static target)
  zolv_llvm_headers(${target})
  llvm_map_components_to_libnames(zolv_llvm_static_libs ${ZOLV_LLVM_COMPONENTS})
  target_link_libraries(${target} PRIVATE ${zolv_llvm_static_libs})
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(ZOLV_LLD)
    target_link_options(${target} PRIVATE "-B${LLVM_TOOLS_BINARY_DIR}" -fuse-ld=lld -Wl,--as-needed)
  endif()
  # Start-up of a warm run, measured (bench/startup): most of it is page
  # faults, not instructions. The executable stays position-independent, so
  # its own addresses are randomised like everything else in the process;
  # its relative relocations are packed (DT_RELR), which keeps the loader's
  # work on them small. The C++ library linked in needs no symbol lookups at
  # load (half the loader's instructions) nor a mapping of its own, and the
  # static initialisers grouped in one place touch fewer pages of code. The
  # sanitizer builds keep the defaults their runtimes expect.
  # With lld, the functions a warm run executes come first in the text
  # (driver/zolvw-symbol-order.txt, written by bench/startup/symbol-order.sh;
  # names no longer present are skipped): a warm run faults in about 40 pages
  # of code instead of about 270 with them spread over the whole text.
  if(NOT ZOLV_SANITIZE_THREAD AND NOT ZOLV_SANITIZE_ADDRESS)
    target_link_options(${target} PRIVATE -static-libstdc++ -Wl,-z,pack-relative-relocs -Wl,-z,keep-text-section-prefix)
    if(ZOLV_LLD)
      # The compression libraries LLVM calls (zlib, zstd) come from their
      # archives: two shared objects fewer to map and relocate at every
      # start. lld takes a symbol from an archive named before the
      # objects, so with --as-needed the shared objects later on the line
      # are not needed. The display's libraries (Xlib, FreeType, fontconfig,
      # libpng, TurboJPEG) are not linked at all: platform/display loads each
      # at its first use.
      set(display_archives "")
      foreach(name z zstd)
        find_library(ZOLV_ARCHIVE_${name} NAMES lib${name}.a)
        if(ZOLV_ARCHIVE_${name})
          list(APPEND display_archives "${ZOLV_ARCHIVE_${name}}")
        else()
          set(display_archives "")
          break()
        endif()
      endforeach()
      target_link_options(${target} PRIVATE ${display_archives})
      set(order "${PROJECT_SOURCE_DIR}/driver/zolvw-symbol-order.txt")
      target_link_options(${target} PRIVATE "-Wl,--symbol-ordering-file=${order}" -Wl,--no-warn-symbol-ordering)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${order}")
    endif()
  endif()
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
endfunction()
