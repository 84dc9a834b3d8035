# Helpers every folder uses, so that a library, a test program or a benchmark is one call.

# Our own code builds without warnings, and keeps doing so: in it every warning is an error.
# Googletest and the third-party builds keep their own flags. QZ_WERROR=OFF turns this off
# (a newer compiler with new warnings, while they are being fixed).
option(QZ_WERROR "Treat warnings in the project's own code as errors" ON)
function(qz_own_code target)
  if(QZ_WERROR)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
  endif()
endfunction()

# A library's C++ sources are compiled a few at a time, each batch as one unit that includes
# them: most of a unit's compile time is spent parsing the same Windows, standard and project
# headers, and a cold build (a new machine, CI) compiles every library twice, for x86_64 and
# i686. The batches include their sources by paths relative to the source tree, so the compiler
# cache still serves another checkout. QZ_UNITY=OFF compiles each source alone (quicker rebuilds
# while editing one file).
option(QZ_UNITY "Compile the libraries' sources in batches" ON)
set(QZ_UNITY_BATCH 8 CACHE STRING "Sources per batch of a library")
function(qz_unity_sources name var)
  set(kept)
  set(batch)
  set(batches)
  foreach(src IN LISTS ${var})
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    if(abs MATCHES "\\.cpp$" AND NOT rel MATCHES "^\\.\\.")
      list(APPEND batch ${rel})
      list(LENGTH batch n)
      if(n EQUAL QZ_UNITY_BATCH)
        string(REPLACE ";" "|" b "${batch}")
        list(APPEND batches "${b}")
        set(batch)
      endif()
    else()
      list(APPEND kept ${src})
    endif()
  endforeach()
  if(batch)
    string(REPLACE ";" "|" b "${batch}")
    list(APPEND batches "${b}")
  endif()
  set(k 0)
  foreach(b IN LISTS batches)
    string(REPLACE "|" "\"\n#include \"" lines "${b}")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${k}.cpp)
    file(CONFIGURE OUTPUT ${out} CONTENT "// Sources of ${name} compiled as one unit.\n#include \"${lines}\"\n")
    list(APPEND kept ${out})
    math(EXPR k "${k} + 1")
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# qz_library(<name> [PCH] SOURCES <files...> [ALONE <files...>] [DEPS <targets/libs...>])
# A static library of one folder. Includes are rooted at the source tree ("platform/rtl/Classes.h").
# PCH precompiles the heavy Windows headers for folders that use them. ALONE sources are never
# put in a batch: a file-local name of theirs is also a file-local name of a neighbour's.
function(qz_library name)
  cmake_parse_arguments(A "PCH" "" "SOURCES;DEPS;ALONE" ${ARGN})
  if(QZ_UNITY)
    qz_unity_sources(${name} A_SOURCES)
  endif()
  add_library(${name} STATIC ${A_SOURCES} ${A_ALONE})
  qz_own_code(${name})
  if(QZ_UNITY)
    # In a batch each source is an included file, so a class of the source that holds a type of
    # its anonymous namespace looks to the compiler like a header's class doing so.
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_PCH)
    qz_windows_pch(${name})
  endif()
endfunction()

# One precompiled header serves every target that asks for it: it is made once, by a library of
# its own, and reused. Made per target it cost 15-60 s of compiling and 185 MB of disk each, and
# there are about twenty such targets per architecture.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/qz_windows_pch.cpp
  CONTENT "// Owner of the shared precompiled header.\n")
set(QZ_WINDOWS_PCH_HEADERS
  <windows.h> <commctrl.h> <shlobj.h> <shlwapi.h> <string> <vector> <memory> <functional>)
add_library(qz_windows_pch STATIC ${CMAKE_BINARY_DIR}/generated/qz_windows_pch.cpp)
target_precompile_headers(qz_windows_pch PRIVATE ${QZ_WINDOWS_PCH_HEADERS})

# qz_windows_pch(<target> [<owner>]): <owner> is another owner of the same header, made with the
# flags of <target> (a header precompiled at -O2 is refused by an -O0 compile).
function(qz_windows_pch target)
  set(owner qz_windows_pch)
  if(ARGC GREATER 1)
    set(owner ${ARGV1})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# qz_test(<name> SOURCES <files...> [DEPS <targets...>] [TIMEOUT <s>] [SHARDS <n>] [GUI])
# One GoogleTest program, run by CTest through the Wine wrapper. GUI tests share one display
# and take the foreground, so they run one at a time; the others run in parallel.
function(qz_test name)
  cmake_parse_arguments(A "GUI;PCH" "TIMEOUT;SHARDS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES} $<TARGET_OBJECTS:qz_manifest> $<TARGET_OBJECTS:qz_throw_trace>)
  target_link_options(${name} PRIVATE -Wl,--wrap=__cxa_throw)
  qz_own_code(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  add_dependencies(${name} qz_runtree)
  if(A_PCH)
    qz_windows_pch(${name} qz_windows_pch_tests)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(env "QZ_SOURCE_DIR=${PROJECT_SOURCE_DIR};QZ_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  # SHARDS n: the program's tests are split into n test runs of their own (GoogleTest's
  # sharding), so that a long program runs on n cores and each part has its own time limit.
  set(tests ${name})
  if(A_SHARDS)
    set(tests)
    math(EXPR last "${A_SHARDS} - 1")
    foreach(k RANGE ${last})
      add_test(NAME ${name}_${k} COMMAND ${name} WORKING_DIRECTORY ${QZ_RUNTREE})
      set_tests_properties(${name}_${k} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${k}")
      list(APPEND tests ${name}_${k})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${QZ_RUNTREE})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(A_GUI)
    set_tests_properties(${tests} PROPERTIES LABELS gui RUN_SERIAL TRUE)
  endif()
endfunction()

# qz_bench(<name> SOURCES <files...> [DEPS <targets...>])
# A benchmark program bench_<name>; bench/<name>/run drives it beside its peer (tools/bench).
function(qz_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${A_SOURCES})
  qz_own_code(bench_${name})
  target_link_libraries(bench_${name} PRIVATE ${A_DEPS})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(bench_${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  add_dependencies(bench_${name} qz_runtree)
endfunction()
