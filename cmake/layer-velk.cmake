target_link_libraries(velk PUBLIC lz4)
# Picture file libraries (their headers are included by velk sources only; the
# tests use them too, to write fixtures).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg libwebp)
target_link_libraries(velk PUBLIC PkgConfig::QV_IMAGE_LIBS)
