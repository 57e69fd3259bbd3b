// A bouquet order of a farm: the flowers it asks for, one place per flower
// for the flowers the player puts in, where it shows on the bouquet screen,
// the extent of its laid-out flowers and the price it pays when complete.
#pragma once
#include <cstdint>
#include <vector>

#include "game/bouquets/BouquetItem.h"

namespace Velk {
class Graphics;
}

namespace tavik::quorvanel {

class BouquetOrder {
public:
    using Point = math::Point2<int>;

    // Appends the flower and an empty place for it.
    void add_required(const BouquetItemPtr& item);

    int required_count() const { return static_cast<int>(required_.size()); }
    // Raises "invalid vector<T> subscript" outside the list.
    const BouquetItemPtr& required(int i) const;
    // Empty outside the list.
    BouquetItemPtr placed(int i) const;
    // Both ignore an index outside the list.
    void set_placed(int i, const BouquetItemPtr& item);
    void clear_placed(int i);
    // The place holding the item, or -1.
    int place_of(const BouquetItem* item) const;

    void set_position(const Point& position) { position_ = position; }
    const Point& position() const { return position_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int price() const { return price_; }
    bool is_laid_out() const { return laid_out_; }
    // The screen point of place i: position plus the flower's offset.
    Point point(int i) const;
    // No empty place (an order without places is complete).
    bool is_complete() const;

    // Puts the flowers on the layout points of the language skin for their
    // number ("root/bouquets_screen/bouquet_points/c<n>/p<k>", read once per
    // number), sums their extent and prices, and scales the price by the
    // common "bouquet_price_k", rounded half up.
    void layout();
    // Each wanted flower's picture, translucent, centred on its place.
    void draw(Velk::Graphics* graphics);

    friend void write_bouquet(io::OStream& stream, const BouquetOrder& order);
    friend void read_bouquet(io::IStream& stream, BouquetOrder& order);

private:
    std::vector<BouquetItemPtr> required_;
    std::vector<BouquetItemPtr> placed_;
    Point position_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t price_ = 0;
    bool laid_out_ = false;
};

// Version 1: the required flowers, position, size, price, laid-out flag and
// the placed flowers (null for an empty place). Both lists accept -2 before
// their count; a count beyond the bytes left fails the stream. Reading
// matches the places to the flowers (version 0 has none) and lays the order
// out again.
void write_bouquet(io::OStream& stream, const BouquetOrder& order);
void read_bouquet(io::IStream& stream, BouquetOrder& order);

// Forgets the layout points read from the skin (after a skin change).
void clear_bouquet_layout_cache();

} // namespace tavik::quorvanel
