// The bit buffer as a recording reader meets it: the bytes are the data,
// read back as a run of texts, numbers, booleans and bit fields of the widths
// the first bytes choose.
#include <velk/app/Buffer.h>

#include <stdexcept>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Velk::Buffer b;
    b.SetData(data, static_cast<int>(size));
    uint8_t scratch[64];
    for (std::size_t step = 0; step < 256 && !b.AtEnd(); ++step) {
        const uint8_t op = size ? data[step % size] : 0;
        switch (op % 6) {
        case 0: b.ReadString(); break;
        case 1: b.ReadInt32(); break;
        case 2: b.ReadBool(); break;
        case 3: b.ReadBits(op / 6 % 33, op & 0x80); break;
        case 4: b.ReadBytes(scratch, op % 65); break;
        default: b.ReadByte(); break;
        }
    }
    // A recording is appended to after it was read.
    b.WriteString("end");
    b.WriteBits(size, 7);
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    Velk::Buffer b;
    b.WriteString("player");
    b.WriteInt32(-5);
    b.WriteBool(true);
    b.WriteBits(0x1A5, 9);
    b.WriteByte(0xFE);
    seeds.add("fields", std::string(reinterpret_cast<const char*>(b.GetData()), b.GetDataSize()));
}
