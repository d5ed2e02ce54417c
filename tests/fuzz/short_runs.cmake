# The short variant of `make fuzz` in the test suite, when clang can build libFuzzer
# targets with the sanitizers: fuzz.build builds every target in a folder of its own
# (scripts/run-fuzz, a fixture), then each fuzz.<name> runs its target for
# QUILLARY_FUZZ_SHORT_SECONDS from its seed corpus. Without clang the suite has no fuzz tests.
set(QUILLARY_FUZZ_SHORT_SECONDS 15 CACHE STRING "Seconds each fuzz target runs in the test suite (0: none)")
find_program(QUILLARY_FUZZ_CLANG clang++)
if(NOT QUILLARY_FUZZ_CLANG OR QUILLARY_FUZZ_SHORT_SECONDS LESS_EQUAL 0)
  return()
endif()

if(NOT DEFINED QUILLARY_FUZZ_CLANG_WORKS)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe.cpp)
  file(WRITE ${probe} "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n")
  execute_process(
    COMMAND ${QUILLARY_FUZZ_CLANG} -fsanitize=fuzzer,address,undefined ${probe} -o ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(works ON)
  else()
    set(works OFF)
  endif()
  set(QUILLARY_FUZZ_CLANG_WORKS ${works} CACHE BOOL "clang++ links libFuzzer targets with the sanitizers")
  message(STATUS "Short fuzz runs in the test suite: ${works}")
endif()
if(NOT QUILLARY_FUZZ_CLANG_WORKS)
  return()
endif()

set(fuzz_build ${CMAKE_BINARY_DIR}/fuzz)
add_test(NAME fuzz.build COMMAND ${CMAKE_COMMAND} -E env JOBS=2 ${PROJECT_SOURCE_DIR}/scripts/run-fuzz 0 ${fuzz_build})
set_tests_properties(fuzz.build PROPERTIES FIXTURES_SETUP fuzzers TIMEOUT 3600)
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
foreach(source ${fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${name})
  add_test(NAME fuzz.${name}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-fuzz --no-build ${QUILLARY_FUZZ_SHORT_SECONDS} ${fuzz_build} ${name})
  set_tests_properties(fuzz.${name} PROPERTIES FIXTURES_REQUIRED fuzzers TIMEOUT 600)
endforeach()
