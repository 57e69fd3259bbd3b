/*
 * Builds, lays out, draws and saves one bouquet order, kept as two parallel lists: the wanted
 * flowers and the item put in each place. add_required grows both together, and read_bouquet
 * brings them back to one length after loading. layout() has to run after the last flower is
 * added, because it looks the points up by the number of flowers and works out extent and price
 * from them. The points come from the skin through one cache shared by all orders and guarded by a
 * mutex.
 */
#include "game/bouquets/BouquetOrder.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "game/common/CommonParam.h"
#include "game/saving/StreamBindings.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/Subscript.h"

namespace tavik::quorvanel {

namespace {

// Keyed by the number of flowers; lock must be held for any access to points.
struct LayoutCache {
    std::mutex lock;
    std::map<int, std::vector<math::Point2<int>>> points;
};

// The local static is built on the first call, and the language makes that first call thread-safe.
LayoutCache& layout_cache() {
    static LayoutCache cache;
    return cache;
}

// The layout points for n flowers; read from the language skin on the first
// request for n (nothing, and nothing kept, while there is no skin).
std::vector<math::Point2<int>> layout_points(int n) {
    LayoutCache& cache = layout_cache();
    // Held while the skin is read too, so two threads cannot both fill the entry for the same n.
    // The result is a copy, so a later clear does not touch it.
    std::lock_guard<std::mutex> guard(cache.lock);
    const auto found = cache.points.find(n);
    if (found != cache.points.end())
        return found->second;
    wendle::Skin* skin = wendle::skin();
    if (!skin)
        return {};
    std::vector<math::Point2<int>> points;
    // For n = 3 the names end in "c3/p1", "c3/p2" and "c3/p3"; numbering starts at 1, so p1
    // becomes points[0].
    const std::string base = "root/bouquets_screen/bouquet_points/c" + std::to_string(n) + "/p";
    for (int k = 1; k <= n; ++k)
        points.push_back(skin->position(base + std::to_string(k)));
    cache.points[n] = points;
    return points;
}

void read_item_list(io::IStream& stream, std::vector<BouquetItemPtr>& items) {
    io::read_list(stream, items,
                  [](io::IStream& s, BouquetItemPtr& item) { read_bouquet_item(s, item); });
}

void write_item_list(io::OStream& stream, const std::vector<BouquetItemPtr>& items) {
    io::write_container(stream, items, [](io::OStream& s, const BouquetItemPtr& item) {
        write_bouquet_item(s, item);
    });
}

} // namespace

// Orders already laid out keep their old positions until layout() runs on them again.
void clear_bouquet_layout_cache() {
    LayoutCache& cache = layout_cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.points.clear();
}

// Both lists grow together, which keeps index i meaning the same place in each.
void BouquetOrder::add_required(const BouquetItemPtr& item) {
    required_.push_back(item);
    placed_.emplace_back();
}

const BouquetItemPtr& BouquetOrder::required(int i) const {
    return checked_at(required_, i);
}

BouquetItemPtr BouquetOrder::placed(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= placed_.size())
        return nullptr;
    return placed_[static_cast<std::size_t>(i)];
}

void BouquetOrder::set_placed(int i, const BouquetItemPtr& item) {
    if (i >= 0 && static_cast<std::size_t>(i) < placed_.size())
        placed_[static_cast<std::size_t>(i)] = item;
}

void BouquetOrder::clear_placed(int i) {
    set_placed(i, nullptr);
}

// Compares addresses, not contents. A null item gives -1 instead of matching the first empty
// place.
int BouquetOrder::place_of(const BouquetItem* item) const {
    for (std::size_t i = 0; i < placed_.size(); ++i)
        if (item && placed_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

BouquetOrder::Point BouquetOrder::point(int i) const {
    const Point& offset = required(i)->position();
    return {position_.x + offset.x, position_.y + offset.y};
}

bool BouquetOrder::is_complete() const {
    return std::all_of(placed_.begin(), placed_.end(), [](const auto& p) { return p != nullptr; });
}

void BouquetOrder::layout() {
    // The sum starts from 0 on each call, so laying out again does not scale an already scaled
    // price.
    price_ = 0;
    laid_out_ = true;
    const int n = required_count();
    const std::vector<math::Point2<int>> points = layout_points(n);
    // Without a skin the points are empty: for n > 0 the positions and the extent stay as they
    // were and the price ends at 0.
    if (static_cast<int>(points.size()) == n) {
        width_ = 0;
        height_ = 0;
        for (int i = 0; i < n; ++i) {
            BouquetItem& flower = *required_[static_cast<std::size_t>(i)];
            const math::Point2<int>& p = points[static_cast<std::size_t>(i)];
            flower.set_position(p);
            const std::shared_ptr<Velk::Image> picture = flower.image();
            const int w = picture ? picture->GetWidth() : 0;
            const int h = picture ? picture->GetHeight() : 0;
            // A flower at x = 40 with a picture 30 wide raises the width to at least 70; a missing
            // picture counts as 0 by 0.
            width_ = std::max(width_, p.x + w);
            height_ = std::max(height_, p.y + h);
            price_ += flower.price();
        }
    }
    // The cast truncates, so adding 0.5 rounds: a sum of 25 with a factor of 1.5 gives 37.5 + 0.5
    // = 38.
    price_ = static_cast<int32_t>(
        static_cast<float>(price_) * CommonParam::instance().bouquet_price_k() + 0.5f);
}

void BouquetOrder::draw(Velk::Graphics* graphics) {
    // The colour and tint set here are undone by PopState, so later drawing does not inherit them.
    graphics->PushState();
    graphics->SetColor(Velk::Color(255, 255, 255, 150));
    graphics->SetTintImages(true);
    for (const BouquetItemPtr& flower : required_) {
        const std::shared_ptr<Velk::Image> picture = flower->image();
        if (!picture)
            continue;
        graphics->DrawImage(picture, position_.x + flower->position().x - picture->GetWidth() / 2,
                            position_.y + flower->position().y - picture->GetHeight() / 2);
    }
    graphics->PopState();
}

void write_bouquet(io::OStream& stream, const BouquetOrder& order) {
    // The version tells read_bouquet that the placed list follows at the end.
    io::write_int32(stream, 1);
    write_item_list(stream, order.required_);
    io::write_point(stream, order.position_);
    io::write_int32(stream, order.width_);
    io::write_int32(stream, order.height_);
    io::write_int32(stream, order.price_);
    io::write_bool(stream, order.laid_out_);
    write_item_list(stream, order.placed_);
}

void read_bouquet(io::IStream& stream, BouquetOrder& order) {
    int32_t version = 0;
    io::read_int32(stream, version);
    read_item_list(stream, order.required_);
    read_field_point(stream, order.position_, "bouquet position");
    io::read_int32(stream, order.width_);
    io::read_int32(stream, order.height_);
    check_field_size(stream, order.width_, order.height_, "bouquet size");
    io::read_int32(stream, order.price_);
    io::read_bool(stream, order.laid_out_);
    // Version 0 data has no placed list, so items left from the order's earlier state must go
    // first.
    order.placed_.clear();
    if (version >= 1)
        read_item_list(stream, order.placed_);
    // A failed stream leaves the order partly read and not laid out; the caller has to check the
    // stream.
    if (!stream)
        return;
    // Pads with empty places or cuts surplus ones, so the paired erases below use valid indexes.
    order.placed_.resize(order.required_.size());
    // A flower of a class without a factory reads as null: it goes, and its
    // place with it.
    for (std::size_t i = order.required_.size(); i-- > 0;)
        if (!order.required_[i]) {
            // Going from the back keeps the indexes still to be visited unchanged by the erase.
            order.required_.erase(order.required_.begin() + static_cast<std::ptrdiff_t>(i));
            order.placed_.erase(order.placed_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    // Works the price out anew from the current factor, and with a skin the positions and extent
    // too, replacing the values just read.
    order.layout();
}

} // namespace tavik::quorvanel
