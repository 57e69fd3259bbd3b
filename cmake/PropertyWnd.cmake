# The property window library ("libproperty_wnd.so" beside the program) links
# no library of the project: it binds, when loaded, to the symbols of the
# program that loads it. Such a program exports its symbols and holds the
# libraries the window calls whole (an executable otherwise keeps only the
# archive members it uses itself), so that loading with RTLD_NOW finds them.
# Only the programs that load the library get this: it makes them larger.
include_guard(GLOBAL)

option(QV_PROPERTY_WND "Build the property window library of the developer tools" ON)

function(qv_loads_property_wnd target)
  if(NOT QV_PROPERTY_WND)
    return()
  endif()
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,wendle>")
  # The layers below reach the link through the layers above, without the
  # feature: every occurrence takes it (one occurrence each, so no member
  # is linked twice).
  foreach(lib IN ITEMS wendle velk platform)
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
  endforeach()
endfunction()
