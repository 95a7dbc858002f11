# Outside libraries. LLVM is linked only by the targets that drive it
# (zolv_link_llvm); its headers stay out of every other target.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BDWGC REQUIRED IMPORTED_TARGET bdw-gc)
find_package(Boost 1.74 REQUIRED)
find_package(Threads REQUIRED)

set(ZOLV_LLVM_DIR "/usr/lib/llvm-22/lib/cmake/llvm" CACHE PATH "LLVM 22 CMake package")
find_package(LLVM REQUIRED CONFIG PATHS "${ZOLV_LLVM_DIR}" NO_DEFAULT_PATH)
if(NOT LLVM_VERSION_MAJOR EQUAL 22)
  message(FATAL_ERROR "LLVM 22 is required, found ${LLVM_PACKAGE_VERSION}")
endif()
message(STATUS "LLVM ${LLVM_PACKAGE_VERSION} in ${LLVM_INSTALL_PREFIX}")
set(ZOLV_LLVM_TOOLS_DIR "${LLVM_TOOLS_BINARY_DIR}")

function(zolv_link_llvm target)
  target_include_directories(${target} SYSTEM PRIVATE ${LLVM_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE ${LLVM_DEFINITIONS})
  target_link_libraries(${target} PRIVATE LLVM)
endfunction()
