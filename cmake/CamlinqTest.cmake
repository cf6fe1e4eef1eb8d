# camlinq_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [PRIVATE_PIDS])
# Builds one QtTest executable and registers it with CTest. Each run gets a
# fresh HOME and XDG folders (run-isolated.sh) and the offscreen platform.
# CAMLINQ_WEB_PORT=0: windows made by unit tests put their web bridge on a
# free port, since these tests share the machine's loopback.
# PRIVATE_PIDS runs it in its own PID namespace (run-private-pids.sh): for
# tests that start the real program and look for its processes.
include(${CMAKE_CURRENT_LIST_DIR}/CamlinqLibrary.cmake)
set(CAMLINQ_RUN_ISOLATED ${CMAKE_CURRENT_LIST_DIR}/run-isolated.sh)

# The tests' shared helpers, included as "tests/common/x.h"; linked by every test
# (collectinglogger.h needs OrluBase, which the test then links through its library).
if(NOT TARGET camlinq_test_common)
    get_filename_component(_camlinq_test_common "${CMAKE_CURRENT_LIST_DIR}/../tests/common" ABSOLUTE)
    camlinq_include_root(tests tests/common ${_camlinq_test_common})
    add_library(camlinq_test_common INTERFACE)
    target_include_directories(camlinq_test_common INTERFACE ${camlinq_include_root_dir})
    target_link_libraries(camlinq_test_common INTERFACE Qt5::Test)
endif()
set(CAMLINQ_RUN_PRIVATE_PIDS ${CMAKE_CURRENT_LIST_DIR}/run-private-pids.sh)

function(camlinq_add_test name)
    cmake_parse_arguments(T "PRIVATE_PIDS" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE camlinq_test_common ${T_LIBS})
    set(wrapper ${CAMLINQ_RUN_ISOLATED})
    if(T_PRIVATE_PIDS)
        set(wrapper ${CAMLINQ_RUN_PRIVATE_PIDS} ${CAMLINQ_RUN_ISOLATED})
    endif()
    add_test(NAME ${name} COMMAND ${wrapper} $<TARGET_FILE:${name}>)
    if(NOT CAMLINQ_TEST_TIME_SCALE)
        set(CAMLINQ_TEST_TIME_SCALE 1)
    endif()
    math(EXPR timeout "120 * ${CAMLINQ_TEST_TIME_SCALE}")
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "CAMLINQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;CAMLINQ_SOURCE_DIR=${CMAKE_SOURCE_DIR};CAMLINQ_WEB_PORT=0"
        LABELS "unit;${T_LABELS}"
        TIMEOUT ${timeout})
endfunction()
