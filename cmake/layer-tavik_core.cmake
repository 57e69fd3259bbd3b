find_package(ZLIB REQUIRED)
target_link_libraries(tavik_core PUBLIC ZLIB::ZLIB)
