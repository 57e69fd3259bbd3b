target_link_libraries(velk PUBLIC lz4)

# The software rasteriser's float arithmetic must not be fused into
# multiply-adds: clipped shared-edge vertices have to come out identical.
file(GLOB qv_velk_swtri CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/velk/SwTri*.cpp)
set_source_files_properties(${qv_velk_swtri} TARGET_DIRECTORY velk
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off;-fno-fast-math")
