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
  set(QV_LAYER_LIBS ${QV_LAYER_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# Test executable of one layer: every .cpp under tests/<folder>. LABELS are
# given to each of its tests (tsan: the tests that start threads).
function(qv_layer_tests folder lib)
  cmake_parse_arguments(T "" "" "LABELS" ${ARGN})
  if(NOT TARGET ${lib})
    return()
  endif()
  file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT s)
    return()
  endif()
  set(exe tests_${folder})
  set(labels "")
  if(T_LABELS)
    set(labels LABELS ${T_LABELS})
  endif()
  add_executable(${exe} ${s})
  target_link_libraries(${exe} PRIVATE ${lib} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${exe} PRIVATE
    QV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;QV_HEADLESS=1"
               ${labels}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
