target_link_libraries(velk PUBLIC lz4)
