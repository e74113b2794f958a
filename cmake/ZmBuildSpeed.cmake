# Keeping the build inside CI's budget.
#
# Unity builds (ZM_UNITY, on in the sanitizer and fuzz presets): the sources of a target are
# compiled in batches, several .cpp files per compiler run. Names local to one .cpp (static
# functions, anonymous namespaces, macros) must not clash within a target; a file that cannot
# share a batch sets SKIP_UNITY_BUILD_INCLUSION.
option(ZM_UNITY "Compile the sources of each target in batches (unity build)" OFF)

if(ZM_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A class with a member of a file-local type is fine in its own .cpp; GCC warns only because
    # in a batch that .cpp is no longer the main file.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()
