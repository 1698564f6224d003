# Tests against a real SFTP server: scripts/sftp-server runs an OpenSSH sshd on 127.0.0.1 as a CTest
# fixture, started before the first test that needs it and stopped after the last one, even when
# tests fail.
#
# tizanova_sftp_test(<name> SOURCES ... LIBS ... [GUI])
#   Builds and discovers a GoogleTest binary as tizanova_test does, with a server of its own in
#   <current build folder>/<name>.sftp. Every test of the binary requires that server and holds its
#   lock (they share it, so they run one after another; other binaries run beside them with their
#   own servers). The tests reach it through tz::test::sftpServer() in tests/support/sftpserver.h.
#   They run as root (tests/support/run-as-root: through sudo -n for another user, handing back
#   what they write in the build folder), since they act on the server behind the client's back.
#
# tizanova_sftp_fixture(<fixture> <dir>)
#   Only the fixture: the tests <fixture>_start (FIXTURES_SETUP <fixture>) and <fixture>_stop
#   (FIXTURES_CLEANUP <fixture>), for tests that are not GoogleTest binaries.
#
# Every test here has the label "sftp": `ctest -LE sftp` runs the others, which need no root.
include_guard(GLOBAL)

function(tizanova_sftp_fixture fixture dir)
    set(script ${PROJECT_SOURCE_DIR}/scripts/sftp-server)
    add_test(NAME ${fixture}_start COMMAND ${script} start ${dir})
    set_tests_properties(${fixture}_start PROPERTIES
        FIXTURES_SETUP ${fixture} RESOURCE_LOCK ${fixture} TIMEOUT 60 LABELS sftp)
    add_test(NAME ${fixture}_stop COMMAND ${script} stop ${dir})
    set_tests_properties(${fixture}_stop PROPERTIES
        FIXTURES_CLEANUP ${fixture} RESOURCE_LOCK ${fixture} TIMEOUT 60 LABELS sftp)
endfunction()

function(tizanova_sftp_test name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    if(NOT TARGET tz_test_sftpserver)
        add_library(tz_test_sftpserver STATIC
            ${PROJECT_SOURCE_DIR}/tests/support/sftpserver.h
            ${PROJECT_SOURCE_DIR}/tests/support/sftpserver.cpp)
        target_link_libraries(tz_test_sftpserver PUBLIC Qt6::Core)
        target_include_directories(tz_test_sftpserver PUBLIC ${PROJECT_SOURCE_DIR}/tests)
        target_compile_definitions(tz_test_sftpserver PRIVATE TZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
        tizanova_warnings(tz_test_sftpserver)
    endif()

    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.sftp)
    set(fixture ${name}_sftp)
    tizanova_sftp_fixture(${fixture} ${dir})

    add_executable(${name} ${T_SOURCES})
    if(T_GUI)
        target_link_libraries(${name} PRIVATE tz_test_main_gui ${T_LIBS} tz_test_sftpserver)
    else()
        target_link_libraries(${name} PRIVATE tz_test_main_core ${T_LIBS} tz_test_sftpserver)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        TZ_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
        TZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        TZ_BINARY_DIR="${PROJECT_BINARY_DIR}"
        TZ_SFTP_SERVER_DIR="${dir}")
    tizanova_warnings(${name})
    # gtest_discover_tests puts the target's emulator before the program in every test it adds.
    set_target_properties(${name} PROPERTIES
        CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/run-as-root;${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                   ENVIRONMENT_MODIFICATION "LC_ALL=set:C.UTF-8"
                   FIXTURES_REQUIRED ${fixture}
                   RESOURCE_LOCK ${fixture}
                   LABELS sftp
        DISCOVERY_TIMEOUT 60)
endfunction()
