# camlinq_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# Builds one QtTest executable and registers it with CTest. Each run gets a
# fresh HOME and XDG folders (run-isolated.sh) and the offscreen platform.
# CAMLINQ_WEB_PORT=0: windows made by unit tests put their web bridge on a
# free port, since these tests share the machine's loopback.
set(CAMLINQ_RUN_ISOLATED ${CMAKE_CURRENT_LIST_DIR}/run-isolated.sh)

function(camlinq_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${CAMLINQ_RUN_ISOLATED} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "CAMLINQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;CAMLINQ_SOURCE_DIR=${CMAKE_SOURCE_DIR};CAMLINQ_WEB_PORT=0"
        LABELS "unit;${T_LABELS}"
        TIMEOUT 120)
endfunction()
