# Warnings are errors on our own code only; Qt and system headers come in as system includes.
function(tolvane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

if(TOLVANE_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(TOLVANE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

include(GoogleTest)

# tolvane_gtest(NAME LABEL label SOURCES ... LIBS ...): one GoogleTest program, run by ctest.
# Widget tests get the offscreen platform so they need no display.
function(tolvane_gtest name)
    cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    tolvane_warnings(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Tests include by path from the top, as the sources do (tests/support/..., store/...).
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    # Test programs live apart from the shipped ones but load our libraries from bin/.
    # Each case runs from a folder of its own (its own log), with its own runtime
    # folder and session bus: side by side with other cases, and never on the desktop's.
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        INSTALL_RPATH "$ORIGIN/../bin"
        CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/run_apart)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(env QT_QPA_PLATFORM=offscreen ${T_ENV})
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
    set_property(GLOBAL APPEND PROPERTY TOLVANE_TESTS_${T_LABEL} ${name})
    set_property(GLOBAL APPEND PROPERTY TOLVANE_TEST_LABELS ${T_LABEL})
endfunction()

# One target per test label (tests_unit, tests_integration, ...) that builds just the
# programs of that label and what they run, so a sanitizer build can skip the rest.
function(tolvane_test_groups)
    get_property(labels GLOBAL PROPERTY TOLVANE_TEST_LABELS)
    list(REMOVE_DUPLICATES labels)
    foreach(label IN LISTS labels)
        get_property(programs GLOBAL PROPERTY TOLVANE_TESTS_${label})
        add_custom_target(tests_${label})
        add_dependencies(tests_${label} ${programs})
    endforeach()
endfunction()
