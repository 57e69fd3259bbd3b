// An open bouquet order of a farm. So far an empty order; its products,
// layout, price and record come with the bouquets.
#pragma once

namespace tavik::quorvanel {

class BouquetOrder {
public:
    int price() const { return 0; }
};

} // namespace tavik::quorvanel
