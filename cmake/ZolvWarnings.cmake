# Warnings on and clean for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(ZOLV_SANITIZE_THREAD)
  # -O1 for the speed the sanitizer needs; the build type decides the debug information.
  add_compile_options(-fsanitize=thread -O1)
  add_link_options(-fsanitize=thread)
endif()
if(ZOLV_SANITIZE_ADDRESS)
  # The build type decides optimisation and debug information (CI: -O1 with line tables).
  # Locals stay on the real stack (no use-after-return frames on the heap):
  # the collector finds live objects by scanning the thread stacks.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fsanitize-address-use-after-return=never)
  add_link_options(-fsanitize=address,undefined)
endif()

# Libraries of the project: static, position independent, named zolv_<stage>.
function(zolv_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# One GoogleTest binary per subsystem, registered with CTest.
function(zolv_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The C++ library comes first: in C++20 every object defines weak copies
  # of std::string's members, and GoogleTest (built for an older standard)
  # leaves them undefined; resolved from the library, they can no longer pull
  # an arbitrary member of the project's archives into the test, which would
  # clash with the test doubles that stand in for later stages.
  target_link_libraries(${name} PRIVATE stdc++ ${T_LIBS} zolv_test_support GTest::gtest GTest::gtest_main
                        GTest::gmock Threads::Threads)
  target_compile_options(${name} PRIVATE ${ZOLV_TEST_COMPILE_OPTIONS})
  if(ZOLV_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} REUSE_FROM zolv_test_support)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # One label per binary: gtest_discover_tests splits a list given as a property value.
  set(label unit)
  if(T_LABELS)
    list(GET T_LABELS 0 label)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label})
  if("tsan" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZOLV_TSAN_TARGETS ${name})
  endif()
endfunction()
