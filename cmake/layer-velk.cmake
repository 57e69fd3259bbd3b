target_link_libraries(velk PUBLIC lz4)
# Picture file libraries (their headers are included by velk sources only; the
# tests use them too, to write fixtures).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg libwebp)
target_link_libraries(velk PUBLIC PkgConfig::QV_IMAGE_LIBS)
# Ogg Vorbis sounds are decoded with vorbisfile.
pkg_check_modules(QV_VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
target_link_libraries(velk PUBLIC PkgConfig::QV_VORBISFILE)

# Video: VP8 decoding with libvpx, colour conversion with libyuv (no
# pkg-config file).
pkg_check_modules(QV_VPX REQUIRED IMPORTED_TARGET vpx)
target_link_libraries(velk PUBLIC PkgConfig::QV_VPX yuv)

# The version text the application reports for its own executable.
target_compile_definitions(velk PRIVATE QV_PRODUCT_VERSION="1.030")

# Crash reports: source lines and function parameters from the modules' DWARF
# debug information (elfutils' libdw and libelf).
pkg_check_modules(QV_LIBDW REQUIRED IMPORTED_TARGET libdw libelf)
target_link_libraries(velk PUBLIC PkgConfig::QV_LIBDW)
