// Helpers shared by the picture readers and writers (not for other callers).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "velk/images/ImageLib.h"

namespace ImageLib::detail {

// A zero-filled pixel buffer for a picture of the given size, or null when
// the size is not positive, exceeds kMaxPixels or cannot be allocated.
uint32_t* AllocatePixels(int64_t width, int64_t height);

// An Image owning `bits` (new[]); null, with the bits freed, when the Image
// cannot be allocated or `bits` is null.
ImagePtr AdoptPixels(int width, int height, uint32_t* bits);
// An Image with AllocatePixels' zero-filled buffer, or null.
ImagePtr NewImage(int width, int height);

// Reads a whole file through the pak layer; false when it is missing, empty,
// larger than 1 GiB or cannot be read completely.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Logs a message of a decoding library on the warning channel.
void LogLibraryMessage(const char* library, const char* path, const char* message);

// A file being written under a temporary name beside its final path.
struct PendingFile {
    std::string path;
    std::string temp;
    FILE* file = nullptr;
};

// Opens the temporary file; false when it cannot be created.
bool BeginWrite(PendingFile& pending, const std::string& path);
// Closes the file; with `ok` renames it over the final path, else (or when
// closing or renaming fails) removes it. Returns whether the final file was
// replaced.
bool EndWrite(PendingFile& pending, bool ok);

} // namespace ImageLib::detail
