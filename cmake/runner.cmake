# Shared build rules: warnings, sanitizers, one library per folder, one test binary per test folder.

add_library(runner_options INTERFACE)
# -Wrestrict misfires on std::string concatenation in GCC 12 at -O2.
target_compile_options(runner_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers -Wno-restrict)
target_include_directories(runner_options INTERFACE ${PROJECT_SOURCE_DIR})
if(RUNNER_SANITIZE)
  target_compile_options(runner_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(runner_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(runner_options INTERFACE RUNNER_SANITIZED=1)
endif()
if(RUNNER_FUZZ)
  # clang 14 cannot emit coroutines with both coverage and its function-type check.
  target_compile_options(runner_options INTERFACE -fsanitize=fuzzer-no-link -fno-sanitize=function
    -Wno-unknown-warning-option)
endif()

# runner_library(<target> DEPS ...): a static library of every .cpp in the calling folder.
function(runner_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC runner_options ${ARG_DEPS})
  else()  # headers only
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE runner_options ${ARG_DEPS})
  endif()
endfunction()

# runner_test_folder(<folder relative to tests/> [LOCK <resource>] DEPS ...)
# Builds every *_test.cpp of the folder into one binary, labelled with the folder (dots for slashes);
# each case runs in a process of its own, and the whole binary once more as one process. Cases of
# folders that name the same LOCK never run at the same time (the display: one window's focus is
# another's loss).
function(runner_test_folder folder)
  cmake_parse_arguments(ARG "" "LOCK" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" binary "${folder}")
  string(REPLACE "/" "." label "${folder}")
  add_executable(${binary}_test ${sources})
  target_link_libraries(${binary}_test PRIVATE runner_options test_support ${ARG_DEPS}
    GTest::gtest GTest::gmock GTest::gtest_main)
  set(lock_property)
  if(ARG_LOCK)
    set(lock_property RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${binary}_test
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${label} TIMEOUT 120 ${lock_property})
  # The same cases once more in one process, shuffled: state that one case leaves behind for the
  # next shows here, where each case alone in its process would hide it.
  add_test(NAME ${binary}_test.WholeBinary
    COMMAND ${binary}_test --gtest_shuffle --gtest_brief=1
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${binary}_test.WholeBinary PROPERTIES LABELS ${label} TIMEOUT 600 ${lock_property})
endfunction()
