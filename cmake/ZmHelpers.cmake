# zm_module(<target> [DEPS <libs...>])
#   One static library per module folder: every .cpp below the calling folder.
#   Headers are included by their path from the project root, e.g.
#   #include "framecore/base/WThread.h".
function(zm_module target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # The fuzz preset builds the fuzz targets and only the libraries they link.
  set(exclude)
  if(ZM_BUILD_FUZZ)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_library(${target} STATIC ${exclude} ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# zm_gtest(<name> LABELS <labels...> SOURCES <files...> [LIBS <libs...>])
#   A GoogleTest executable registered with CTest under the given labels
#   (the module folder's last name, plus e2e for end-to-end tests).
function(zm_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zm_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The sanitizers run the code several times slower (ThreadSanitizer threaded code many times),
  # and a run of every suite at once on a busy machine slows it further: the bound that catches a
  # hung suite grows with it.
  if(ZM_SANITIZE_THREAD OR ZM_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  # The suites read the English string tables whatever the machine's language: the pictures and
  # the texts they compare were made with them (a suite that tries other languages sets its own).
  # A modification, so that it holds where a suite sets an ENVIRONMENT of its own.
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "ZM_TEST=1" ENVIRONMENT_MODIFICATION "ZM_PREFERRED_LANGUAGES=set:en")
  foreach(label IN LISTS ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZM_TEST_LABELS ${label})
    set_property(GLOBAL APPEND PROPERTY ZM_TESTS_LABELLED_${label} ${name})
  endforeach()
endfunction()

# zm_label_targets(): one build target per test label, tests_<label>, made of the suites that
# carry it, so that a run of some labels (scripts/test.sh tsan 'a|b') builds only those suites.
# Called once, after every zm_gtest().
function(zm_label_targets)
  get_property(labels GLOBAL PROPERTY ZM_TEST_LABELS)
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(suites GLOBAL PROPERTY ZM_TESTS_LABELLED_${label})
    add_custom_target(tests_${label})
    add_dependencies(tests_${label} ${suites})
  endforeach()
endfunction()

# zm_bench(<name> SOURCES <files...> [LIBS <libs...>])
#   A benchmark program: built by default, never run by the tests.
function(zm_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# zm_fuzz(<name> SOURCES <files...> [LIBS <libs...>] SEEDS <folder> [DICT <file>] [MAX_LEN <bytes>])
#   A libFuzzer target; only built with -DZM_BUILD_FUZZ=ON and clang. Its seeds folder (valid
#   inputs, kept in the source tree), dictionary and longest input go to
#   <build>/fuzz/targets.txt, which fuzz/run.sh reads.
function(zm_fuzz name)
  cmake_parse_arguments(ARG "" "SEEDS;DICT;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SEEDS)
    message(FATAL_ERROR "zm_fuzz(${name}): every target needs a SEEDS folder")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  set(dict "")
  if(ARG_DICT)
    set(dict ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICT})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZM_FUZZ_TARGETS
    "${name}|$<TARGET_FILE:${name}>|${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SEEDS}|${dict}|${ARG_MAX_LEN}")
endfunction()

# Adds every listed folder below the caller that has a CMakeLists.txt.
function(zm_add_existing_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
