find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(platform PUBLIC PkgConfig::SDL2 ${CMAKE_DL_LIBS})
# System fonts: FreeType renders, fontconfig finds the face files.
pkg_check_modules(QV_FONT_LIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
target_link_libraries(platform PUBLIC PkgConfig::QV_FONT_LIBS)
find_package(pugixml REQUIRED)
target_link_libraries(platform PUBLIC pugixml::pugixml)
