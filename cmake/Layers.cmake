# One static library per layer. Sources are collected from the layer's folders
# so that adding a file needs no edit here; a layer with no sources yet makes
# no target.
include_guard(GLOBAL)

set(QV_LAYER_LIBS "" CACHE INTERNAL "")

# EXCLUDE names folders below DIRS that belong to another layer.
function(qv_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPENDS;EXCLUDE" ${ARGN})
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
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/inc ${PROJECT_SOURCE_DIR})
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
  foreach(f IN LISTS s)
    file(STRINGS ${f} hits REGEX "^TEST(_F|_P)?\\(.*Thread")
    if(hits)
      set(threaded ON)
    endif()
  endforeach()
  if(QV_TSAN AND NOT threaded)
    return()
  endif()
  set(exe tests_${folder})
  # Every test program starts headless (tests/support/test_environment.cpp).
  add_executable(${exe} ${s} ${PROJECT_SOURCE_DIR}/tests/support/test_environment.cpp)
  target_link_libraries(${exe} PRIVATE ${lib} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${exe} PRIVATE
    QV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Listing the tests starts a sanitizer build of the program, which takes
  # far more than the default 5 s on a loaded machine.
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    TEST_FILTER "-*Thread*"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(threaded)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 300
      TEST_FILTER "*Thread*"
      PROPERTIES LABELS tsan
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests ${exe})
  endif()
endfunction()
