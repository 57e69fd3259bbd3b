# One static library per layer. Sources are collected from the layer's folders
# so that adding a file needs no edit here; a layer with no sources yet makes
# no target.
include_guard(GLOBAL)

set(QV_LAYER_LIBS "" CACHE INTERNAL "")
set(QV_LAYER_ORDER "" CACHE INTERNAL "")

# Each layer's sources see only their own layer and the layers below it: the
# layer's include folder under the build folder (layers/<name>/) holds links to
# those layers' folders and nothing else, so an include of a layer above fails
# to compile ("No such file or directory"). Programs, tools and tests above the
# layers see the whole project as before.
#
# Builds the include folder of layer `name` from the folders of `layers`
# (itself and everything below it), bottom first. A layer's folder with
# another layer's folder inside it (src/ holds src/resources/) is made a folder
# of links to its entries, so that the inner folder is seen only where its own
# layer is. The compiler still finds a quoted include beside its includer
# ("resources/X.h" from src/): tests/scripts/includes.sh refuses that.
function(qv_layer_include_tree name layers)
  set(tree ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  foreach(l IN LISTS layers)
    get_property(dirs GLOBAL PROPERTY QV_LAYER_DIRS_${l})
    get_property(excluded GLOBAL PROPERTY QV_LAYER_EXCLUDE_${l})
    get_property(headers GLOBAL PROPERTY QV_LAYER_HEADERS_${l})
    foreach(d IN LISTS dirs)
      get_filename_component(parent ${tree}/${d} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      set(inner "")
      foreach(x IN LISTS excluded)
        if(x MATCHES "^${d}/")
          list(APPEND inner ${x})
        endif()
      endforeach()
      if(NOT inner)
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${d} ${tree}/${d} SYMBOLIC)
        continue()
      endif()
      file(MAKE_DIRECTORY ${tree}/${d})
      # A new entry in the folder makes the build configure again.
      file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${d}/*)
      foreach(e IN LISTS entries)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${e})
        if(NOT rel IN_LIST inner)
          file(CREATE_LINK ${e} ${tree}/${rel} SYMBOLIC)
        endif()
      endforeach()
    endforeach()
    # Public headers kept apart from the sources (inc/t is included as "t/...").
    foreach(h IN LISTS headers)
      get_filename_component(hn ${h} NAME)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${h} ${tree}/${hn} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

# EXCLUDE names folders below DIRS that belong to another layer; HEADERS names
# folders of public headers outside DIRS, included by their last name.
function(qv_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPENDS;EXCLUDE;HEADERS" ${ARGN})
  # Every layer below this one, bottom first, for the include folder.
  set(below "")
  foreach(dep IN LISTS L_DEPENDS)
    get_property(dep_below GLOBAL PROPERTY QV_LAYER_BELOW_${dep})
    list(APPEND below ${dep_below} ${dep})
  endforeach()
  list(REMOVE_DUPLICATES below)
  set(ordered "")
  foreach(l IN LISTS QV_LAYER_ORDER)
    if(l IN_LIST below)
      list(APPEND ordered ${l})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY QV_LAYER_BELOW_${name} ${ordered})
  set_property(GLOBAL PROPERTY QV_LAYER_DIRS_${name} ${L_DIRS})
  set_property(GLOBAL PROPERTY QV_LAYER_EXCLUDE_${name} ${L_EXCLUDE})
  set_property(GLOBAL PROPERTY QV_LAYER_HEADERS_${name} ${L_HEADERS})
  set(QV_LAYER_ORDER ${QV_LAYER_ORDER} ${name} CACHE INTERNAL "")
  # The table tests/scripts/includes.sh reads (qv_write_layer_table).
  foreach(d IN LISTS L_DIRS)
    set_property(GLOBAL APPEND_STRING PROPERTY QV_LAYER_TABLE "folder ${name} ${d}\n")
  endforeach()
  foreach(h IN LISTS L_HEADERS)
    get_filename_component(hn ${h} NAME)
    set_property(GLOBAL APPEND_STRING PROPERTY QV_LAYER_TABLE "folder ${name} ${h} ${hn}\n")
  endforeach()
  list(JOIN ordered " " below_text)
  set_property(GLOBAL APPEND_STRING PROPERTY QV_LAYER_TABLE "below ${name} ${below_text}\n")
  set(sources "")
  foreach(d IN LISTS L_DIRS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${d}/*.cpp ${PROJECT_SOURCE_DIR}/${d}/*.c)
    list(APPEND sources ${s})
  endforeach()
  foreach(x IN LISTS L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${x}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  qv_layer_include_tree(${name} "${ordered};${name}")
  set(tree ${CMAKE_BINARY_DIR}/layers/${name})
  set_target_properties(${name} PROPERTIES QV_LAYER ON)
  target_include_directories(${name} PRIVATE ${tree})
  # What is not a layer sees the whole project.
  set(outside "$<NOT:$<BOOL:$<TARGET_PROPERTY:QV_LAYER>>>")
  target_include_directories(${name} INTERFACE
    "$<${outside}:${PROJECT_SOURCE_DIR}/inc>" "$<${outside}:${PROJECT_SOURCE_DIR}>")
  # Source paths in raise sites and in the debug information name a header
  # by its place in the project, not by its link here: the build folder's
  # form (through the compiler cache, relative to the build folder) too.
  file(RELATIVE_PATH tree_rel ${CMAKE_BINARY_DIR} ${tree})
  set(headers "")
  foreach(l IN LISTS ordered name)
    get_property(h GLOBAL PROPERTY QV_LAYER_HEADERS_${l})
    list(APPEND headers ${h})
  endforeach()
  # The compiler tries the last map first.
  foreach(t IN ITEMS ${tree} ${tree_rel})
    foreach(kind IN ITEMS macro debug)
      target_compile_options(${name} PRIVATE -f${kind}-prefix-map=${t}/=)
      foreach(h IN LISTS headers)
        get_filename_component(hn ${h} NAME)
        target_compile_options(${name} PRIVATE -f${kind}-prefix-map=${t}/${hn}/=${h}/)
      endforeach()
    endforeach()
  endforeach()
  foreach(dep IN LISTS L_DEPENDS)
    if(TARGET ${dep})
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
  set(extra "${PROJECT_SOURCE_DIR}/cmake/layer-${name}.cmake")
  if(EXISTS ${extra})
    include(${extra})
  endif()
  # Clang ignores "#pragma GCC target": its AVX2 kernel files (picked at run
  # time only where the processor has AVX2) take the option on the command line.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    foreach(f IN LISTS sources)
      if(f MATCHES "_[Aa]vx2\\.cpp$")
        set_property(SOURCE ${f} APPEND PROPERTY COMPILE_OPTIONS -mavx2)
      endif()
    endforeach()
  endif()
  set(QV_LAYER_LIBS ${QV_LAYER_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# Writes to FILE every layer's folders and the layers below it, for the
# include check (tests/scripts/includes.sh): "folder LAYER FOLDER [NAME]"
# (NAME: a public header folder's name on the include path) and
# "below LAYER LOWER...".
function(qv_write_layer_table file)
  get_property(table GLOBAL PROPERTY QV_LAYER_TABLE)
  file(CONFIGURE OUTPUT ${file} CONTENT "${table}" @ONLY)
endfunction()

# Writes to FILE the objects the build makes of TARGETS, one a line, when
# the build is generated: the include check (tests/scripts/includes.sh)
# finds each one's dependency list in the build's Ninja log, and fails where
# one is missing.
function(qv_write_product_objects file)
  set(lines "")
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      string(APPEND lines "$<JOIN:$<TARGET_OBJECTS:${t}>,\n>\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${lines}")
endfunction()

# Every header of every layer compiled alone, each in a source of one line
# (`#include "velk/app/App.h"`) compiled with exactly its layer's include
# folder, options and definitions: a header that leans on an include its
# includers happen to make before it does not build. One OBJECT library per
# layer (headers_alone_<layer>), all reached through the target headers_alone.
function(qv_headers_alone)
  add_custom_target(headers_alone ALL)
  set(out_root ${CMAKE_BINARY_DIR}/headers_alone)
  foreach(layer IN LISTS QV_LAYER_LIBS)
    get_property(dirs GLOBAL PROPERTY QV_LAYER_DIRS_${layer})
    get_property(excluded GLOBAL PROPERTY QV_LAYER_EXCLUDE_${layer})
    get_property(header_dirs GLOBAL PROPERTY QV_LAYER_HEADERS_${layer})
    # Each header as its includers name it: from the project's folder, or a
    # public header folder's by its last name ("t/Log.h").
    set(names "")
    foreach(d IN LISTS dirs)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${d}/*.h)
      foreach(x IN LISTS excluded)
        list(FILTER found EXCLUDE REGEX "^${x}/")
      endforeach()
      list(APPEND names ${found})
    endforeach()
    foreach(d IN LISTS header_dirs)
      get_filename_component(base ${PROJECT_SOURCE_DIR}/${d} DIRECTORY)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${base} ${PROJECT_SOURCE_DIR}/${d}/*.h)
      list(APPEND names ${found})
    endforeach()
    set(tus "")
    foreach(h IN LISTS names)
      set(tu ${out_root}/${layer}/${h}.cpp)
      # Written only when it changes, so a configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${tu} CONTENT "#include \"${h}\"\n" @ONLY)
      list(APPEND tus ${tu})
    endforeach()
    if(NOT tus)
      continue()
    endif()
    set(obj headers_alone_${layer})
    add_library(${obj} OBJECT ${tus})
    # The layer's own include folder, options and definitions in place of the
    # folder's, and its libraries' for the outside headers (SDL2, FreeType...).
    set_target_properties(${obj} PROPERTIES QV_LAYER ON
      INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>"
      COMPILE_OPTIONS "$<TARGET_PROPERTY:${layer},COMPILE_OPTIONS>"
      COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${layer},COMPILE_DEFINITIONS>")
    target_link_libraries(${obj} PRIVATE ${layer})
    add_dependencies(headers_alone ${obj})
  endforeach()
endfunction()

# qv_test_shards(NAME FILTER TESTS PER_SHARD LABEL [VAR=VALUE...]): the tests of the
# program tests_... that FILTER selects (about TESTS of them, counted in its
# sources) as CTest tests NAME:1ofN ... NAME:NofN, N = TESTS / PER_SHARD
# rounded up: gtest runs shard k of N in each (GTEST_TOTAL_SHARDS,
# GTEST_SHARD_INDEX; tests/support/test_environment.cpp clears both before the
# first test, so that a child process a test starts runs whole). In the
# output, each test says its name, "[ RUN ]" and "[ OK ]" or "[ FAILED ]";
# `PROGRAM --gtest_filter=NAME` runs one alone. LABEL is a CTest label, or "";
# the VAR=VALUE pairs are further environment of the shards.
function(qv_test_shards name filter tests per_shard label)
  string(REGEX REPLACE "^baseline:|\\.threads$" "" exe ${name})
  math(EXPR shards "(${tests} + ${per_shard} - 1) / ${per_shard}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    math(EXPR k "${i} + 1")
    set(test ${name}:${k}of${shards})
    add_test(NAME ${test} COMMAND ${exe} --gtest_filter=${filter}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    if(ARGN)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${ARGN})
    endif()
    if(label)
      set_tests_properties(${test} PROPERTIES LABELS ${label})
    endif()
  endforeach()
endfunction()

# Test executable of one layer: every .cpp under tests/<folder>.
# A test whose name holds "Thread" starts threads (a test that starts one
# without it fails: tests/support/test_environment.cpp): it carries the CTest label
# `tsan`, and the ThreadSanitizer build (QV_TSAN) makes only the executables
# holding such tests, all reached through the target `tsan_tests`.
function(qv_layer_tests folder lib)
  if(NOT TARGET ${lib})
    return()
  endif()
  file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  # A folder's harness/ holds a program of its own, not tests.
  list(FILTER s EXCLUDE REGEX "/${folder}/harness/")
  if(NOT s)
    return()
  endif()
  set(threaded OFF)
  set(tsan_sources)
  set(count 0)
  set(thread_count 0)
  foreach(f IN LISTS s)
    file(STRINGS ${f} tests REGEX "^TEST(_F|_P)?\\(")
    file(STRINGS ${f} hits REGEX "^TEST(_F|_P)?\\(.*Thread")
    list(LENGTH tests n)
    list(LENGTH hits nt)
    math(EXPR count "${count} + ${n} - ${nt}")
    math(EXPR thread_count "${thread_count} + ${nt}")
    if(hits)
      set(threaded ON)
      list(APPEND tsan_sources ${f})
    elseif(NOT tests)
      # A file of no tests holds what the tests share (fixtures, helpers).
      list(APPEND tsan_sources ${f})
    endif()
  endforeach()
  if(QV_TSAN)
    if(NOT threaded)
      return()
    endif()
    # The ThreadSanitizer build compiles only the files its tests are in.
    set(s ${tsan_sources})
  endif()
  set(exe tests_${folder})
  # Every test program starts headless (tests/support/test_environment.cpp).
  add_executable(${exe} ${s} ${PROJECT_SOURCE_DIR}/tests/support/test_environment.cpp)
  target_link_libraries(${exe} PRIVATE ${lib} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  qv_build_paths(${exe} QV_TEST_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data QV_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  # The tests run in shards of some dozens, each shard a process: starting a
  # sanitizer build of a test program costs more than most single tests do,
  # and with a process a test the suite spent most of its time starting them.
  # The pack's tests (tests/content) build whole applications over the
  # process's skins, tables and game state, and some leave a trace the next
  # one sees: a shard of their own for each.
  set(per_shard 60)
  set(per_thread_shard 15)
  if(folder STREQUAL "content")
    set(per_shard 1)
    set(per_thread_shard 1)
  endif()
  qv_test_shards(${exe} "-*Thread*" ${count} ${per_shard} "")
  if(threaded)
    qv_test_shards(${exe}.threads "*Thread*" ${thread_count} ${per_thread_shard} tsan)
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests ${exe})
  endif()
endfunction()

# qv_build_paths(TARGET NAME VALUE [NAME VALUE ...]): macros NAME in TARGET's
# files that stand for the paths VALUE (generator expressions allowed), read
# at run time from a source written for the target
# (tests/support/build_paths.h): a path in a compile definition would make
# every file that uses it differ from clone to clone for the compiler cache.
# A target may be given paths more than once.
function(qv_build_paths target)
  set(pairs ${ARGN})
  get_target_property(entries ${target} QV_BUILD_PATH_ENTRIES)
  if(NOT entries)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/build_paths/${target}.cpp)
    file(GENERATE OUTPUT ${file} CONTENT "#include \"tests/support/build_paths.h\"

#include <cstring>

namespace {
struct Entry {
    const char* name;
    const char* path;
};
const Entry kPaths[] = {
$<GENEX_EVAL:$<TARGET_PROPERTY:${target},QV_BUILD_PATH_ENTRIES>>};
} // namespace

const char* qv_build_path(const char* name) {
    for (const Entry& entry : kPaths)
        if (std::strcmp(entry.name, name) == 0)
            return entry.path;
    return nullptr;
}
")
    target_sources(${target} PRIVATE ${file})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
  while(pairs)
    list(POP_FRONT pairs name value)
    set_property(TARGET ${target} APPEND_STRING PROPERTY QV_BUILD_PATH_ENTRIES "    {\"${name}\", \"${value}\"},\n")
    target_compile_definitions(${target} PRIVATE "${name}=qv_build_path(\"${name}\")")
  endwhile()
endfunction()
