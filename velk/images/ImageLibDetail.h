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

// A file being encoded into memory (a picture is at most kMaxPixels), to be
// written whole by the safe writer.
struct PendingFile {
    std::string path;
    FILE* file = nullptr;
    char* bytes = nullptr;
    std::size_t size = 0;
};

// Opens the stream the encoder writes into; false when it cannot be made.
bool BeginWrite(PendingFile& pending, const std::string& path);
// Closes the stream; with `ok` writes its bytes to the final path through
// tavik::write_file_safely, else (or when that fails) leaves the final path
// as it was. Returns whether the final file was replaced.
bool EndWrite(PendingFile& pending, bool ok);

} // namespace ImageLib::detail
