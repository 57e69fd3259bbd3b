// The core file stream opened in text mode (CR LF reads as LF): numbers,
// texts and raw blocks read with seeks and tells between them, as the
// 8-bit text readers do.
#include <t/File.h>
#include <t/FileStream.h>
#include <t/Stream.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("input.txt", data, size);
    {
        tavik::io::IFStream in(path, tavik::kOpenRead);
        char block[37];
        int32_t i32 = 0;
        std::string text;
        for (std::size_t step = 0; in.good() && step < 200; ++step) {
            switch (step % 5) {
            case 0: tavik::io::read_int32(in, i32); break;
            case 1: in.read_some(block, sizeof block); break;
            case 2: in.bytes_left(); in.check_count(i32, 4); break;
            case 3: in.seek(in.tell() > 3 ? in.tell() - 3 : 0); in.skip(5); break;
            default: tavik::io::read_string(in, text); break;
            }
        }
        in.close();
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("lines.txt", "first line\r\nsecond\rthird\n\r\n\x1A tail");
    seeds.add("record.txt", qv_fuzz::le32(5) + "hello" + qv_fuzz::le32(-1) + "\r\n\r\n");
}
