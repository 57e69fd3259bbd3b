/*
 * Feeds a file through a Hash in pieces of up to 4096 bytes and can compare its MD5 with an
 * expected text. A count of 0 hashes to the end of the file, any other count exactly that many
 * bytes.
 */
#include <algorithm>

#include "t/crypt/Hash.h"
#include "t/File.h"
#include "t/Raise.h"

namespace tavik::crypt {

void calculate_hash(const std::string& path, Hash& hash, uint64_t count) {
    File file;
    if (!file.open_file(path, kOpenRead | kOpenBinary)) {
        const SystemErrorInfo error = file.last_error();
        TAVIK_RAISE("tavik::crypt::calculate_hash",
                    tavik::Exception(ErrorInfo(path.c_str(), &error)));
    }
    hash.init();
    uint8_t buffer[4096];
    if (count == 0) {
        for (;;) {
            const std::size_t got = file.read(buffer, sizeof buffer);
            if (got == 0)
                break;
            hash.update(buffer, got);
        }
    } else {
        // Only the bytes a read delivered are hashed: a file shorter than
        // the count is an error, never a hash of stale buffer bytes.
        for (uint64_t left = count; left > 0;) {
            // For a count of 5000 the reads ask for 4096 and then 904; a short read just adds
            // another turn.
            const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(left, sizeof buffer));
            const std::size_t got = file.read(buffer, want);
            if (got == 0) {
                const TextualErrorInfo error("Unexpected end of file", path.c_str());
                TAVIK_RAISE("tavik::crypt::calculate_hash", tavik::Exception(error));
            }
            hash.update(buffer, got);
            left -= got;
        }
    }
    hash.finish();
    file.close_file();
}

// hex() gives lower-case digits and the comparison is exact, so expected must be lower case. A
// file that can't be opened raises instead of giving false.
bool file_md5_matches(const std::string& path, const std::string& expected) {
    Md5 md5;
    calculate_hash(path, md5, 0);
    return md5.hex() == expected;
}

} // namespace tavik::crypt
