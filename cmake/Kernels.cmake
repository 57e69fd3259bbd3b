# The drawing kernels (the graphics library, the software triangle and
# picture code, the software device's rasteriser and sampler) are compiled with at least
# -O2 in every build type, the sanitizer build included: the end-to-end
# sessions draw every update, and at -O0 these loops take most of their time.
# Release keeps its -O3, whose vectorised loops the rotated and filtered
# blits need. Their results do not change with the optimisation level, since
# no file is compiled with floating-point contraction or fast-math.
include_guard(GLOBAL)

set(qv_kernel_sources "")
foreach(pattern IN ITEMS g/*.cpp g/*/*.cpp velk/raster/SwTri*.cpp velk/graphics/MemoryImage*.cpp
                         platform/d3d9/raster*.cpp platform/d3d9/sample*.cpp)
  file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${pattern})
  list(APPEND qv_kernel_sources ${found})
endforeach()
set_property(SOURCE ${qv_kernel_sources} APPEND PROPERTY COMPILE_OPTIONS $<$<NOT:$<CONFIG:Release>>:-O2>)
