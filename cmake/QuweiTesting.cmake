# GoogleTest: Debian's libgtest-dev for the native build; for the Windows build the sources of
# Debian's googletest package, compiled with the cross compiler.
function(quwei_find_gtest)
  if(TARGET GTest::gtest_main)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
endfunction()

# The systems the Windows tests run on under Wine, by the locale that gives each its ANSI code
# page: 936 (Chinese), 1252 (English), 932 (Japanese). The first keeps the plain test names.
set(QUWEI_WINE_LOCALES "zh_CN.UTF-8;en_US.UTF-8;ja_JP.UTF-8" CACHE STRING
    "Locales whose Wine prefixes the Windows tests run in")

# quwei_add_wine_tests(NAME COMMAND... [ENVIRONMENT...] [PROPERTIES...]): the test once per locale
# of QUWEI_WINE_LOCALES, `NAME` for the first and `NAME.<language>` (NAME.en_US) for the others,
# each labelled with its code page (cp936, cp1252, cp932) and its locale in the environment.
function(quwei_add_wine_tests name)
  cmake_parse_arguments(T "" "" "COMMAND;ENVIRONMENT;PROPERTIES" ${ARGN})
  set(first TRUE)
  foreach(locale ${QUWEI_WINE_LOCALES})
    string(REGEX REPLACE "\\..*$" "" language "${locale}")
    if(first)
      set(test ${name})
      set(first FALSE)
    else()
      set(test ${name}.${language})
    endif()
    set(codepage ${language})
    if(language STREQUAL "zh_CN")
      set(codepage cp936)
    elseif(language STREQUAL "en_US")
      set(codepage cp1252)
    elseif(language STREQUAL "ja_JP")
      set(codepage cp932)
    endif()
    set(environment "QUWEI_WINE_LOCALE=${locale}" ${T_ENVIRONMENT})
    add_test(NAME ${test} COMMAND ${T_COMMAND})
    set_tests_properties(${test} PROPERTIES LABELS "${codepage}" ENVIRONMENT "${environment}"
                         ${T_PROPERTIES})
  endforeach()
endfunction()

# quwei_add_test(NAME SOURCES... LIBS ...): one test program, one ctest entry. Under the Windows
# preset ctest runs it through CMAKE_CROSSCOMPILING_EMULATOR (Wine), once per Wine locale.
function(quwei_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  quwei_find_gtest()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE quwei_includes ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(CMAKE_CROSSCOMPILING AND WIN32)
    quwei_add_wine_tests(${name} COMMAND ${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
