# Shared build rules for the project's own targets.

# Compile options for code we own (not for third-party sources).
function(kelvasto_target_options target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(KELVASTO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # GCC 12 reports false overflows inside libstdc++'s string and vector code at -O2 and above
    # (GCC bugs 105329, 105651); out-of-bounds access is what the sanitizer build checks.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow
                                                 -Wno-stringop-overread)
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    if(WIN32)
        target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
    endif()
endfunction()

function(kelvasto_library name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${arg_SOURCES})
    kelvasto_target_options(${name})
    target_link_libraries(${name} PUBLIC ${arg_LIBS})
endfunction()

function(kelvasto_executable name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    kelvasto_target_options(${name})
    target_link_libraries(${name} PRIVATE ${arg_LIBS})
endfunction()

# One GoogleTest executable per folder. Natively every test case is its own CTest test; under Wine
# the whole executable is one CTest test, since each Wine start costs a good part of a second.
function(kelvasto_tests name)
    if(NOT KELVASTO_TESTS)
        return()
    endif()
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    kelvasto_target_options(${name})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} kelvasto_test_support)
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS windows)
    else()
        include(GoogleTest)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS native)
    endif()
endfunction()
