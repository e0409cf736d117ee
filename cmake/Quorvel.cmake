# quorvel_unity(TARGET): with QUORVEL_UNITY_BUILD, TARGET compiles its
#   sources in batches of QUORVEL_UNITY_BATCH_SIZE, each batch one file that
#   parses the heavy headers once and compiles their inline code once;
#   larger batches build faster on few cores (32 rather than 16 sources took
#   a fifth off a two-batch library) and take more memory each (about 2 GB
#   under the sanitizers). A program that needs one file of a library
#   then links that file's whole batch, static initialisers included (the
#   core's hang watchdog starts its thread as the program loads): no program
#   may count on having no thread before its main.
set(QUORVEL_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per unity batch")
function(quorvel_unity target)
  if(NOT QUORVEL_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${QUORVEL_UNITY_BATCH_SIZE})
  # GCC takes a class of a source included by the batch file for one of a
  # header and warns that its fields use that source's anonymous namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# quorvel_library(NAME [DEPS lib...] [PRIVATE_DEPS lib...] [EXCLUDE regex...] [ONLY regex...]
#                 [TEST_NAMED file...])
#   One static library from every .cc below the calling folder, tests excluded
#   (and those EXCLUDE matches; with ONLY, just those it matches).
#   PRIVATE_DEPS are linked into every program that links the library, but
#   their headers are not offered to its dependents (Qt behind the platform).
#   TEST_NAMED lists sources (relative to the folder) whose own name ends in
#   "_test.cc"; their tests are then "<name>_test_test.cc".
#   Include paths are rooted at the repository, so headers are included as
#   "core/comm/autobuffer.h".
function(quorvel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE;ONLY;TEST_NAMED" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")
  foreach(rx IN LISTS ARG_ONLY)
    list(FILTER sources INCLUDE REGEX "${rx}")
  endforeach()
  foreach(file IN LISTS ARG_TEST_NAMED)
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/(test_main|main)\\.cc$")
  foreach(rx IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${rx}")
  endforeach()
  if(NOT sources)
    # Nothing built here yet: an empty interface keeps dependents linkable.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  quorvel_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUORVEL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  # A static library's private dependencies still reach the link of whatever
  # uses it (CMake passes them on as link-only).
  target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# quorvel_links_to(TARGET WANTED OUT): OUT is true when TARGET links WANTED,
#   directly or through its libraries.
function(quorvel_links_to target wanted out)
  set(${out} FALSE PARENT_SCOPE)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending t)
    if(t STREQUAL wanted)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links interface_links)
      if(l AND NOT l MATCHES "NOTFOUND$")
        list(APPEND pending ${l})
      endif()
    endforeach()
  endwhile()
endfunction()

# quorvel_threads_sources(LIST)
#   In the ThreadSanitizer build only the tests labelled "threads" run, so LIST
#   keeps just the test sources that hold a suite whose name ends in "Threads".
function(quorvel_threads_sources out)
  if(NOT QUORVEL_SANITIZE STREQUAL "thread")
    return()
  endif()
  set(kept)
  foreach(src IN LISTS ${out})
    file(STRINGS ${src} suites REGEX "TEST(_F|_P)?\\([A-Za-z0-9_]*Threads,")
    if(suites)
      list(APPEND kept ${src})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# quorvel_tests(LIBRARY [DEPS lib...] [TEST_NAMED file...] [EXCLUDE regex...] [ONLY regex...])
#   One test executable, LIBRARY_test, from every *_test.cc below the calling
#   folder, except the library's TEST_NAMED sources; EXCLUDE and ONLY narrow
#   the sources as for quorvel_library (two libraries sharing one folder). Test suites whose name
#   ends in "Threads" carry the CTest label "threads", so they also run under
#   ThreadSanitizer.
function(quorvel_tests lib)
  if(NOT QUORVEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_NAMED;EXCLUDE;ONLY" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  foreach(file IN LISTS ARG_TEST_NAMED)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  foreach(rx IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${rx}")
  endforeach()
  foreach(rx IN LISTS ARG_ONLY)
    list(FILTER sources INCLUDE REGEX "${rx}")
  endforeach()
  quorvel_threads_sources(sources)
  if(NOT sources)
    return()
  endif()
  set(exe ${lib}_test)
  add_executable(${exe} ${sources})
  quorvel_unity(${exe})
  target_compile_options(${exe} PRIVATE ${QUORVEL_WARNINGS} ${QUORVEL_TEST_SOURCE_OPTIONS})
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # A test program that reaches the store opens its databases with a cheap
  # key derivation (core/proto/src/db/testing).
  quorvel_links_to(${exe} core_proto reaches_store)
  if(reaches_store AND TARGET core_proto_cheap_keys)
    target_link_libraries(${exe} PRIVATE core_proto_cheap_keys)
  endif()
  gtest_discover_tests(${exe} TEST_FILTER "-*Threads.*" DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${exe} TEST_FILTER "*Threads.*" DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS threads)
endfunction()

# quorvel_executables(SUFFIX DEPS lib...)
#   One executable for every *SUFFIX.cc in the calling folder (benchmarks,
#   fuzzers, tools), named after the file.
function(quorvel_executables suffix)
  cmake_parse_arguments(ARG "" "" "DEPS;OPTIONS;LINK_OPTIONS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*${suffix}.cc)
  foreach(src IN LISTS sources)
    get_filename_component(exe ${src} NAME_WE)
    add_executable(${exe} ${src})
    target_compile_options(${exe} PRIVATE ${QUORVEL_WARNINGS} ${ARG_OPTIONS})
    target_link_options(${exe} PRIVATE ${ARG_LINK_OPTIONS})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS})
  endforeach()
endfunction()

# In the fuzz build every library carries libFuzzer's coverage hooks, so the
# fuzzer is guided by the code under test and not only by its harness.
if(QUORVEL_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUORVEL_BUILD_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# quorvel_module(NAME SOURCES src... [LIBS lib...])
#   A shared module, NAME.so in the build's module folder, opened by
#   platform/modules at its first use. It links only LIBS (the large
#   libraries it stands on): whatever else its code calls, the toolkit
#   included, binds to the program that opens it, which exports its symbols
#   for that (platform_modules). Every program that links platform_modules
#   depends on every module (quorvel_programs_build_modules), so that its
#   tests and runs find them built.
set(QUORVEL_MODULE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/modules)
add_custom_target(quorvel_modules)
function(quorvel_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                        ${QUORVEL_MODULE_OUTPUT_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUORVEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  add_dependencies(quorvel_modules ${name})
endfunction()

# The libraries whose code the modules call in the program that opens them.
set(QUORVEL_MODULE_HOST_LIBRARIES platform_dispatch platform_graphics platform_uikit platform_qr
    platform_media_files platform_media platform_web)

# quorvel_programs_build_modules(DIR): every executable under DIR that links
#   platform_modules, directly or not, builds the modules first, and takes
#   in the whole of each module host library it links: a static library
#   gives a program only the objects the program itself calls, and a module
#   opened later may call others (the camera's QR-code decoder in a program
#   that decodes nothing itself).
function(quorvel_programs_build_modules dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      quorvel_links_to(${t} platform_modules opens)
      if(opens)
        add_dependencies(${t} quorvel_modules)
        set(whole)
        foreach(host IN LISTS QUORVEL_MODULE_HOST_LIBRARIES)
          quorvel_links_to(${t} ${host} links_host)
          get_target_property(host_type ${host} TYPE)
          if(links_host AND host_type STREQUAL "STATIC_LIBRARY")
            string(APPEND whole " $<TARGET_FILE:${host}>")
          endif()
        endforeach()
        if(whole)
          target_link_options(${t} PRIVATE
                              "SHELL:-Wl,--whole-archive${whole} -Wl,--no-whole-archive")
        endif()
      endif()
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    quorvel_programs_build_modules(${child})
  endforeach()
endfunction()
