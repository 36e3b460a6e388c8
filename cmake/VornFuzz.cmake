# Fuzz targets: one line per parser of outside input.
#
#   vorn_add_fuzzer(<name> SOURCES a.cpp ... [CORPUS <dir>] [REPLAY_SOURCES ...] [LIBS ...])
#
# SOURCES define libFuzzer's entry `LLVMFuzzerTestOneInput` (and, if they
# need one, `LLVMFuzzerInitialize`); a target aborts on a broken invariant.
# Two things come of it:
#   - always, with whatever compiler builds the tree, the GoogleTest suite
#     <name>_fuzz_replay_test: it feeds every file of the corpus (default
#     tests/fuzz/corpus/<name>) through the same entry, so the normal
#     sanitized run replays the seeds and every input that once found a
#     fault (REPLAY_SOURCES add further tests to that suite);
#   - when clang compiles the tree (and not under ThreadSanitizer), the
#     libFuzzer executable <name>_fuzz (-fsanitize=fuzzer,address,undefined),
#     part of the custom target `fuzzers`. The code under test is libvorn
#     itself: in such a tree every folder library is also compiled with
#     -fsanitize=fuzzer-no-link, so libvorn carries the coverage
#     instrumentation the fuzzer steers by. tools/fuzz.sh makes that tree
#     (build/fuzz) and runs the executables.
# LIBS are linked into both (vorn is always linked).

set(VORN_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
set(VORN_FUZZERS OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT VORN_SANITIZE STREQUAL "thread")
  set(VORN_FUZZERS ON)
  add_custom_target(fuzzers)
  get_property(_vorn_fuzz_objlibs GLOBAL PROPERTY VORN_OBJECT_LIBS)
  foreach(_l ${_vorn_fuzz_objlibs})
    target_compile_options(${_l} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
endif()

function(vorn_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;REPLAY_SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${VORN_FUZZ_DIR}/corpus/${name})
  endif()

  vorn_add_test(${name}_fuzz_replay_test SOURCES ${F_SOURCES} ${F_REPLAY_SOURCES} ${VORN_FUZZ_DIR}/ReplayMain.cpp)
  target_compile_definitions(${name}_fuzz_replay_test PRIVATE
    VORN_FUZZ_NAME="${name}" VORN_FUZZ_CORPUS="${F_CORPUS}")
  target_include_directories(${name}_fuzz_replay_test PRIVATE ${CMAKE_SOURCE_DIR})
  if(F_LIBS)
    target_link_libraries(${name}_fuzz_replay_test PRIVATE ${F_LIBS})
  endif()

  if(VORN_FUZZERS)
    add_executable(${name}_fuzz ${F_SOURCES})
    target_include_directories(${name}_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name}_fuzz PRIVATE vorn ${F_LIBS})
    set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${name}_fuzz)
  endif()
endfunction()
