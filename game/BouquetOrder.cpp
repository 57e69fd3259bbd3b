#include "game/BouquetOrder.h"

#include "t/Log.h"
#include "t/Stream.h"

namespace tavik::quorvanel {

void write_bouquet(io::OStream& stream, const BouquetOrder&) {
    // An empty order of version 1: no flowers, no places, nothing to pay.
    io::write_int32(stream, 1);
    io::write_int32(stream, 0);
    for (int i = 0; i < 5; ++i)
        io::write_int32(stream, 0);
    io::write_bool(stream, false);
    io::write_int32(stream, 0);
}

void read_bouquet(io::IStream& stream, BouquetOrder&) {
    log_text_entry(io::io_error_log, "Bouquet orders cannot be read yet.") << std::endl;
    stream.setstate(io::Stream::failbit);
}

} // namespace tavik::quorvanel
