# Keeping the build inside CI's budget.
#
# Unity builds (ZM_UNITY, on in the sanitizer and fuzz presets and in CI's default build, which
# .ci/run asks for through scripts/test.sh): the sources of a target are compiled in batches,
# several .cpp files per compiler run. Names local to one .cpp (static functions, anonymous
# namespaces, macros) must not clash within a target; a file that cannot share a batch sets
# SKIP_UNITY_BUILD_INCLUSION. A developer's default build leaves it off, so that an error points
# at one file.
option(ZM_UNITY "Compile the sources of each target in batches (unity build)" OFF)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# A class with a member of a file-local type is fine in its own .cpp; GCC warns only because in a
# batch that .cpp is no longer the main file.
set(ZM_UNITY_CXX_OPTIONS $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
if(ZM_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  add_compile_options(${ZM_UNITY_CXX_OPTIONS})
endif()

# The sanitizer builds link every suite on its own, against big instrumented libraries: lld
# (package lld, installed by scripts/setup.sh) does that with about 40 % less CPU time than GNU ld.
# Used when the compiler accepts it; without it the build links with the default linker.
option(ZM_LLD "Link the sanitizer builds with lld when it is installed" ON)
if(ZM_LLD AND (ZM_SANITIZE OR ZM_SANITIZE_THREAD) AND NOT ZM_BUILD_FUZZ)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ZM_HAVE_LLD)
  if(ZM_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    message(STATUS "lld not found: the sanitizer build links with the default linker")
  endif()
endif()

# Precompiled headers (ZM_PCH, GCC only; on in the sanitizer presets and in CI's default build,
# off in a developer's default build): the standard headers most sources include, and GoogleTest
# for the suites, are parsed once per build folder instead of once per source. Three small host targets compile them (the flags must match the users':
# -fPIC for libraries, -fPIE for programs); zm_precompile_headers() makes every other library
# and program reuse the matching one. The headers end up included in front of every source, so
# a missing #include of one of them goes unnoticed there; a build without ZM_PCH still sees it.
# A target that sets its own PRECOMPILE_HEADERS, or DISABLE_PRECOMPILE_HEADERS, is left alone.
option(ZM_PCH "Precompile the widely used standard and GoogleTest headers (GCC only)" OFF)
if(ZM_PCH AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "ZM_PCH is for GCC only; ${CMAKE_CXX_COMPILER_ID} builds without precompiled headers")
  set(ZM_PCH OFF)
endif()

set(ZM_PCH_STD_HEADERS
  <cstdint> <cstddef> <cstring> <cstdio> <cstdlib> <cmath> <cerrno> <climits>
  <string> <string_view> <vector> <map> <set> <list> <deque> <unordered_map> <optional>
  <memory> <functional> <utility> <algorithm> <new> <limits>
  <atomic> <mutex> <thread> <condition_variable> <chrono> <sstream>)

if(ZM_PCH)
  # ccache keeps hitting with precompiled headers only when it may ignore their time stamps and
  # the macros they define, and (in its preprocessor mode) sees them named in GCC's output.
  if(ZM_CCACHE)
    find_program(ZM_ENV env REQUIRED)
    set(_zm_launcher ${ZM_ENV}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${ZM_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_zm_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_zm_launcher})
  endif()
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  # Some libraries' flags (pkg-config's) bring -pthread, which defines _REENTRANT; GCC uses a
  # precompiled header only where such macros are as they were when it was made, so every
  # source gets the flag.
  add_compile_options(-pthread)

  set(_zm_pch_dir ${CMAKE_BINARY_DIR}/zm_pch)
  file(CONFIGURE OUTPUT ${_zm_pch_dir}/lib.cpp CONTENT "// Compiles the libraries' precompiled headers.\n")
  file(CONFIGURE OUTPUT ${_zm_pch_dir}/main.cpp CONTENT "// Compiles the programs' precompiled headers.\nint main() { return 0; }\n")
  set(_zm_pch_std)
  foreach(h IN LISTS ZM_PCH_STD_HEADERS)
    list(APPEND _zm_pch_std "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()

  add_library(zm_pch_lib STATIC ${_zm_pch_dir}/lib.cpp)
  target_link_libraries(zm_pch_lib PRIVATE Threads::Threads)
  target_precompile_headers(zm_pch_lib PRIVATE ${_zm_pch_std})

  add_executable(zm_pch_exe ${_zm_pch_dir}/main.cpp)
  target_link_libraries(zm_pch_exe PRIVATE Threads::Threads)
  target_precompile_headers(zm_pch_exe PRIVATE ${_zm_pch_std})

  if(ZM_BUILD_TESTS)
    add_executable(zm_pch_test ${_zm_pch_dir}/main.cpp)
    target_link_libraries(zm_pch_test PRIVATE GTest::gtest Threads::Threads)
    target_precompile_headers(zm_pch_test PRIVATE ${_zm_pch_std} "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h>>")
  endif()
endif()

# Every library and program below <dir> (all of them when called from the top folder).
function(_zm_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _zm_targets_below(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# zm_precompile_headers(): called once, after every target exists. Libraries reuse the
# libraries' headers, programs linking GoogleTest the suites' headers, other programs the
# programs' headers.
function(zm_precompile_headers)
  if(NOT ZM_PCH)
    return()
  endif()
  _zm_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    if(t MATCHES "^zm_pch_(lib|exe|test)$")
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(off ${t} DISABLE_PRECOMPILE_HEADERS)
    if(own OR reuse OR off)
      continue()
    endif()
    if(type STREQUAL "STATIC_LIBRARY")
      target_precompile_headers(${t} REUSE_FROM zm_pch_lib)
    elseif(type STREQUAL "EXECUTABLE")
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(TARGET zm_pch_test AND "GTest::gtest" IN_LIST libs)
        target_precompile_headers(${t} REUSE_FROM zm_pch_test)
      else()
        target_precompile_headers(${t} REUSE_FROM zm_pch_exe)
      endif()
    endif()
  endforeach()
endfunction()
