# Shared compile settings for every target of the project.
add_library(ridgemere_options INTERFACE)
if(MSVC)
    target_compile_options(ridgemere_options INTERFACE /W4 /permissive- /utf-8 /Zc:__cplusplus)
else()
    target_compile_options(ridgemere_options INTERFACE -Wall -Wextra -Wpedantic)
endif()
if(RIDGEMERE_SANITIZE)
    target_compile_options(ridgemere_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(ridgemere_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(ridgemere_options INTERFACE ${PROJECT_SOURCE_DIR})

# ridgemere_library(<name> [QT] SOURCES ... [LIBS ...])
# QT runs Qt's meta-object compiler over the sources (classes with Q_OBJECT).
function(ridgemere_library name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ridgemere_options ${ARG_LIBS})
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    endif()
endfunction()

# ridgemere_test(<name> [QT] SOURCES ... [LIBS ...] [ENV ...])
# QT gives the program the shared Qt test main (tests/support), with its one application.
# ENV entries are NAME=VALUE pairs set while the tests run (for example QT_QPA_PLATFORM=xcb).
function(ridgemere_test name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
        set(main ridgemere_qt_test_main)
    else()
        set(main GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ridgemere_options GTest::gtest ${main} ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        RIDGEMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        RIDGEMERE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    # Tests on the real display share its pointer and stacking order, so they take turns.
    set(display_lock "")
    if("QT_QPA_PLATFORM=xcb" IN_LIST ARG_ENV)
        set(display_lock RESOURCE_LOCK x-display)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${ARG_ENV}" TIMEOUT 300 ${display_lock})
endfunction()

# ridgemere_benchmark(<name> SOURCES ... [LIBS ...])
function(ridgemere_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/bench/EditorAllocator.cpp)
    target_link_libraries(${name} PRIVATE ridgemere_options benchmark::benchmark benchmark::benchmark_main
        ridgemere_base ${ARG_LIBS})
endfunction()
