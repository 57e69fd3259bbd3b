// An open bouquet order of a farm. So far an empty order; its products,
// layout, price and record come with the bouquets: until then a farm has no
// orders, and an order in a record cannot be read (the stream fails).
#pragma once

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class BouquetOrder {
public:
    int price() const { return 0; }
};

// The bouquet order record (version 1).
void write_bouquet(io::OStream& stream, const BouquetOrder& order);
void read_bouquet(io::IStream& stream, BouquetOrder& order);

} // namespace tavik::quorvanel
