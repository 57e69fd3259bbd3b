// The folders and programs of the build that a test, fuzz target or benchmark
// reads: its data, the sources, the built programs. Each is a macro
// (QV_TEST_DATA, QV_SOURCE_DIR, ...) that reads its path here, from a source
// CMake writes for each program (qv_build_paths in cmake/Layers.cmake): the
// files that use them compile alike in every clone and build folder, so the
// compiler cache hands them over instead of compiling them again.
#pragma once

// The path named `name` ("QV_TEST_DATA"), or a null pointer when the
// program was given none.
const char* qv_build_path(const char* name);
