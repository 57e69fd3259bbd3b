find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(platform PUBLIC PkgConfig::SDL2 ${CMAKE_DL_LIBS})
