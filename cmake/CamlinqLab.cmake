# camlinq_add_lab_test(<name> [COMMAND <target|program> [args...]]
#                      [SOURCES <files...> [LIBS <targets...>]]
#                      [CONFIG <json>] [TIMEOUT <seconds>] [ADAPTERS <cidr>...]
#                      [LABELS <labels>...] [ENVIRONMENT <VAR=value>...] [PRIVATE_PIDS])
# Registers a test that runs inside the network lab (tests/lab/lab.sh): the
# camera simulator plays the cameras of CONFIG, the command runs in the lab's
# host namespace with a fresh HOME (run-isolated.sh). A target name as the
# first COMMAND word is replaced by its binary. With SOURCES a QtTest
# executable <name> is built (linked with Qt5::Test and LIBS); COMMAND then
# defaults to it, and words given in COMMAND after it are its arguments. TIMEOUT (default 60) is the
# lab's own limit; ctest's is a little longer so the lab always tears down.
# PRIVATE_PIDS runs the command in its own PID namespace too (for commands
# that start the real program and look for its processes).
# Label "lab". Needs root (or unprivileged user namespaces): skipped (77)
# otherwise, except under CI=true, where it fails.
include_guard(GLOBAL)

find_package(Python3 COMPONENTS Interpreter REQUIRED)
get_filename_component(_camlinq_lab_dir "${CMAKE_CURRENT_LIST_DIR}/../tests/lab" ABSOLUTE)
set(CAMLINQ_LAB_SH "${_camlinq_lab_dir}/lab.sh" CACHE INTERNAL "network lab script")
set(CAMLINQ_LAB_RUN_ISOLATED "${CMAKE_CURRENT_LIST_DIR}/run-isolated.sh" CACHE INTERNAL "")
set(CAMLINQ_LAB_RUN_PRIVATE_PIDS "${CMAKE_CURRENT_LIST_DIR}/run-private-pids.sh" CACHE INTERNAL "")

function(camlinq_add_lab_test name)
    cmake_parse_arguments(L "PRIVATE_PIDS" "CONFIG;TIMEOUT" "COMMAND;SOURCES;LIBS;ADAPTERS;LABELS;ENVIRONMENT" ${ARGN})
    if(L_SOURCES)
        add_executable(${name} ${L_SOURCES})
        target_link_libraries(${name} PRIVATE camlinq_test_common ${L_LIBS})
        if(NOT L_COMMAND OR NOT "${L_COMMAND}" MATCHES "^${name}(;|$)")
            list(PREPEND L_COMMAND ${name})
        endif()
    endif()
    if(NOT L_COMMAND)
        message(FATAL_ERROR "camlinq_add_lab_test(${name}): COMMAND is required")
    endif()
    if(L_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "camlinq_add_lab_test(${name}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
    endif()
    list(POP_FRONT L_COMMAND program)
    if(TARGET ${program})
        set(program $<TARGET_FILE:${program}>)
    endif()
    if(NOT L_TIMEOUT)
        set(L_TIMEOUT 60)
    endif()
    if(CAMLINQ_TEST_TIME_SCALE)
        math(EXPR L_TIMEOUT "${L_TIMEOUT} * ${CAMLINQ_TEST_TIME_SCALE}")
    endif()
    set(lab_args --timeout ${L_TIMEOUT})
    if(L_CONFIG)
        get_filename_component(config "${L_CONFIG}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND lab_args --config "${config}")
    endif()
    foreach(adapter IN LISTS L_ADAPTERS)
        list(APPEND lab_args --adapter ${adapter})
    endforeach()
    math(EXPR ctest_timeout "${L_TIMEOUT} + 15")
    set(wrapper ${CAMLINQ_LAB_RUN_ISOLATED})
    if(L_PRIVATE_PIDS)
        set(wrapper ${CAMLINQ_LAB_RUN_PRIVATE_PIDS} ${CAMLINQ_LAB_RUN_ISOLATED})
    endif()
    add_test(NAME ${name}
             COMMAND ${CAMLINQ_LAB_SH} ${lab_args} -- ${wrapper} ${program} ${L_COMMAND})
    set_tests_properties(${name} PROPERTIES
        LABELS "lab;${L_LABELS}"
        TIMEOUT ${ctest_timeout}
        SKIP_RETURN_CODE 77
        ENVIRONMENT "CAMLINQ_LAB_PYTHON=${Python3_EXECUTABLE};CAMLINQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;CAMLINQ_SOURCE_DIR=${CMAKE_SOURCE_DIR};${L_ENVIRONMENT}")
endfunction()
