# camlinq_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] [CORPUS <folder>])
# One harness (defines LLVMFuzzerTestOneInput, optionally LLVMFuzzerInitialize)
# built as fuzz_<name>. In a clang build with CAMLINQ_FUZZ it is a libFuzzer
# program (bench/fuzz.sh runs it); otherwise a small main() feeds it every
# file of its corpus (default corpus/<name> beside the harness) and ctest
# replays that corpus as fuzz_replay_<name>.
include_guard(GLOBAL)

if(CAMLINQ_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CAMLINQ_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
if(NOT TARGET camlinq_fuzzers)
    add_custom_target(camlinq_fuzzers)
endif()
set(CAMLINQ_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/../tests/fuzz/replay_main.cpp)

function(camlinq_add_fuzzer name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(NOT F_CORPUS)
        set(F_CORPUS corpus/${name})
    endif()
    get_filename_component(corpus "${F_CORPUS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(target fuzz_${name})
    if(CAMLINQ_FUZZ)
        add_executable(${target} ${F_SOURCES})
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${target} ${F_SOURCES} ${CAMLINQ_FUZZ_REPLAY_MAIN})
        add_test(NAME fuzz_replay_${name} COMMAND ${CAMLINQ_RUN_ISOLATED} $<TARGET_FILE:${target}> ${corpus})
        set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS "unit;fuzz" TIMEOUT 120)
    endif()
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE camlinq_test_common ${F_LIBS})
    add_dependencies(camlinq_fuzzers ${target})
    # bench/fuzz.sh finds each harness's seeds here.
    file(WRITE ${CMAKE_BINARY_DIR}/fuzzers/${target}.corpus "${corpus}\n")
endfunction()
