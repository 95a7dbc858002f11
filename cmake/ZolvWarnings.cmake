# Warnings on and clean for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(ZOLV_SANITIZE_THREAD)
  # The build type decides optimisation and debug information (CI: -O0 with
  # line tables: the concurrency tests run seconds, their compile minutes).
  add_compile_options(-fsanitize=thread)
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

# One GoogleTest binary per subsystem, registered with CTest: one CTest test
# per GoogleTest case (the default, so `ctest -R Name` runs one case), or,
# with ZOLV_TEST_SHARDS=N, N CTest tests per binary. Each case in a process
# of its own costs the process start (for the binaries that link LLVM's shared
# library, ~0.25 s of CPU: its relocations and option registrations) on every
# one of ~1,200 cases; CI runs the shards.
set(ZOLV_TEST_SHARDS 0 CACHE STRING "CTest tests per unit-test binary (0: one per GoogleTest case)")
# Each CTest test of a binary (a shard, or a case) ends as failed after
# TIMEOUT seconds, 300 unless given: the longest shard takes about 15 s on 15
# cores and five times that on the 2 cores of CI. Sanitized code runs a few
# times slower again (tests/support/Sanitizers.h).
# ALONE names GoogleTest suites that run as one CTest test of their own,
# NAME.SUITE, left out of the shards: a suite that skips itself where data
# from outside the project is missing then shows as skipped in CTest's
# summary, where a skip inside a shard would go unseen.
function(zolv_unit_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;ALONE" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(ZOLV_SANITIZE_THREAD OR ZOLV_SANITIZE_ADDRESS)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${T_SOURCES})
  # The C++ library comes first: in C++20 every object defines weak copies
  # of std::string's members, and GoogleTest (built for an older standard)
  # leaves them undefined; resolved from the library, they can no longer pull
  # an arbitrary member of the project's archives into the test, which would
  # clash with the test doubles that stand in for later stages.
  target_link_libraries(${name} PRIVATE stdc++ ${T_LIBS} zolv_test_support GTest::gtest GTest::gtest_main
                        GTest::gmock Threads::Threads)
  target_compile_options(${name} PRIVATE ${ZOLV_TEST_COMPILE_OPTIONS})
  if(ZOLV_PRECOMPILED_TEST_HEADERS)
    target_precompile_headers(${name} REUSE_FROM zolv_test_support)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # One label per binary: gtest_discover_tests splits a list given as a property value.
  set(label unit)
  if(T_LABELS)
    list(GET T_LABELS 0 label)
  endif()
  if(ZOLV_TEST_SHARDS GREATER 0)
    # N processes per binary, each running every N-th of its tests
    # (GoogleTest's sharding): the whole suite starts ~25 processes per shard
    # count instead of one per test.
    math(EXPR last "${ZOLV_TEST_SHARDS} - 1")
    foreach(suite IN LISTS T_ALONE)
      add_test(NAME ${name}.${suite} COMMAND ${name} --gtest_filter=${suite}.*)
      set_tests_properties(${name}.${suite} PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT}
                           SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
      if(T_FIXTURES)
        set_tests_properties(${name}.${suite} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
      endif()
    endforeach()
    set(shard_environment "GTEST_TOTAL_SHARDS=${ZOLV_TEST_SHARDS}")
    if(T_ALONE)
      list(JOIN T_ALONE ".*:" alone_suites)
      list(APPEND shard_environment "GTEST_FILTER=-${alone_suites}.*")
    endif()
    foreach(shard RANGE ${last})
      add_test(NAME ${name}.shard${shard} COMMAND ${name})
      set_tests_properties(${name}.shard${shard} PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT}
                           ENVIRONMENT "${shard_environment};GTEST_SHARD_INDEX=${shard}")
      if(T_FIXTURES)
        set_tests_properties(${name}.shard${shard} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
      endif()
    endforeach()
  else()
    if(T_FIXTURES)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT}
                           FIXTURES_REQUIRED "${T_FIXTURES}")
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT})
    endif()
  endif()
  if("tsan" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZOLV_TSAN_TARGETS ${name})
  endif()
endfunction()
