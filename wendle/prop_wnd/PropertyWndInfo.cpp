/*
 * Measures and draws the small pictures registered for properties. Entries are kept in lists,
 * either under a plain name or under manager id, path and name; a request finds one list, picks
 * the entries whose mask matches and works out their size with picture_size(). Size calls and
 * render calls share that measurement, so a caller can ask for the size, allocate stride times
 * height bytes and then render. A request that finds no list passes null on and ends as no
 * picture. The holder lives in one process-wide pointer, made and deleted by explicit calls.
 */
#include "wendle/prop_wnd/PropertyWndInfo.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/properties/PropertyManagerSelecter.h"

namespace tavik::wendle {

namespace {

// Answers a reference to the pointer itself, so that making and destroying can replace what it
// holds. As a function-local static it is ready at the first call, even from another static
// initialiser.
std::unique_ptr<PropertyWndInfoHolder>& holder_instance() {
    static std::unique_ptr<PropertyWndInfoHolder> holder;
    return holder;
}

constexpr int kFormat32 = 5;

struct PictureSize {
    int width = 0;
    int height = 0;
    int stride() const { return width * 4; }
};

// The picture of the entries taking part: none when no entry does, when a
// side is 0 or less, or when its bytes do not fit an int.
std::optional<PictureSize> picture_size(const PropertyWndInfoHolder::EntryList* entries,
                                        int mask) {
    if (!entries)
        return std::nullopt;
    // The sums are made in 64 bits because a position plus a size may exceed an int. Only right
    // and bottom edges count, as the picture starts at (0, 0): objects at (10, 5) of 20 x 10 and
    // at (0, 0) of 8 x 30 give 30 x 30, stride 120, 3600 bytes.
    int64_t right = INT_MIN, bottom = INT_MIN;
    bool any = false;
    for (const PropertyWndInfoHolder::Entry& e : *entries) {
        // One common bit is enough: an entry with mask 6 takes part in a request for 2 but not for
        // 1, and a mask of 0 on either side matches nothing. render() repeats this test and must
        // stay in step with it, or the size would not fit what is drawn.
        if (!(e.mask & mask) || !e.object)
            continue;
        any = true;
        const math::Point2<int> p = e.object->position();
        const math::Dimensions2<int> d = e.object->size();
        right = std::max<int64_t>(right, int64_t(p.x) + d.width);
        bottom = std::max<int64_t>(bottom, int64_t(p.y) + d.height);
    }
    if (!any || right <= 0 || bottom <= 0 || right * 4 * bottom > INT_MAX)
        return std::nullopt;
    return PictureSize{int(right), int(bottom)};
}

void write_size(const std::optional<PictureSize>& size, int* width, int* height, int* stride,
                int* format) {
    if (!size)
        return;
    *width = size->width;
    *height = size->height;
    *stride = size->stride();
    *format = kFormat32;
}

int render(const PropertyWndInfoHolder::EntryList* entries, int mask, void* buffer,
           int capacity) {
    const std::optional<PictureSize> size = picture_size(entries, mask);
    if (!size)
        return 0;
    const int64_t bytes = int64_t(size->stride()) * size->height;
    // The capacity counts bytes. The check comes before any drawing, so a buffer that is too short
    // is left untouched.
    if (capacity < bytes)
        return 0;
    Velk::MemoryImage image;
    image.Create(size->width, size->height);
    image.Clear();
    bool drawn = false;
    {
        // The inner scope ends the Graphics object before the pixels are read below.
        Velk::Graphics g(&image);
        g.BeginDrawing();
        for (const PropertyWndInfoHolder::Entry& e : *entries) {
            if (!(e.mask & mask) || !e.object)
                continue;
            const math::Point2<int> p = e.object->position();
            // The origin moves to the object and back by the same amount; otherwise the offsets
            // would add up from entry to entry. Entries draw in list order, so a later one covers
            // an earlier one where they overlap.
            g.Translate(p.x, p.y);
            e.object->draw(g);
            g.Translate(-p.x, -p.y);
            drawn = true;
        }
        g.EndDrawing();
    }
    if (!drawn)
        return 0;
    // One copy takes all rows, which relies on the image holding them width * 4 bytes apart
    // without padding.
    std::memcpy(buffer, image.GetBits(), std::size_t(bytes));
    return int(bytes);
}

} // namespace

PreviewDrawable::~PreviewDrawable() = default;

PropertyWndInfoHolder::~PropertyWndInfoHolder() = default;

void PropertyWndInfoHolder::add_entry(const std::string& name,
                                      std::shared_ptr<PreviewDrawable> object, int mask) {
    named_[name].push_back(Entry{mask, std::move(object)});
}

void PropertyWndInfoHolder::remove_entries(const std::string& name) {
    named_.erase(name);
}

void PropertyWndInfoHolder::add_entry(const std::string& path, const std::string& name,
                                      const std::string& manager_id,
                                      std::shared_ptr<PreviewDrawable> object, int mask) {
    // Missing maps are made on the way. A key already in use gets the object appended, so several
    // objects can share one picture.
    keyed_[manager_id][path][name].push_back(Entry{mask, std::move(object)});
}

void PropertyWndInfoHolder::remove_entries(const std::string& path, const std::string& name,
                                           const std::string& manager_id) {
    const auto by_id = keyed_.find(manager_id);
    if (by_id == keyed_.end())
        return;
    const auto by_path = by_id->second.find(path);
    if (by_path == by_id->second.end())
        return;
    by_path->second.erase(name);
    if (by_path->second.empty())
        by_id->second.erase(by_path);
    // by_path may have been erased just above, so from here on only by_id is used.
    if (by_id->second.empty())
        keyed_.erase(by_id);
}

const PropertyWndInfoHolder::EntryList*
PropertyWndInfoHolder::keyed(const std::string& path, const std::string& name,
                             const std::string& manager_file) const {
    // Requests name a manager file while entries are filed under a manager id, so the selecter
    // translates first. The lookups use find() so that asking for an unknown key adds no empty
    // maps.
    const PropertyManagerSelecter* selecter = property_manager_selecter();
    const std::string id = selecter ? selecter->manager_id_for_file(manager_file) : std::string();
    const auto by_id = keyed_.find(id);
    if (by_id == keyed_.end())
        return nullptr;
    const auto by_path = by_id->second.find(path);
    if (by_path == by_id->second.end())
        return nullptr;
    const auto by_name = by_path->second.find(name);
    return by_name == by_path->second.end() ? nullptr : &by_name->second;
}

const PropertyWndInfoHolder::EntryList*
PropertyWndInfoHolder::named(const std::string& name) const {
    const auto it = named_.find(name);
    return it == named_.end() ? nullptr : &it->second;
}

void PropertyWndInfoHolder::preview_size(const std::string& path, const std::string& name,
                                         const std::string& manager_file, int* width,
                                         int* height, int* stride, int* format, int mask) const {
    write_size(picture_size(keyed(path, name, manager_file), mask), width, height, stride, format);
}

void PropertyWndInfoHolder::preview_size(const std::string& name, int* width, int* height,
                                         int* stride, int* format, int mask) const {
    write_size(picture_size(named(name), mask), width, height, stride, format);
}

int PropertyWndInfoHolder::render_preview(const std::string& path, const std::string& name,
                                          const std::string& manager_file, void* buffer,
                                          int capacity, int mask) const {
    return render(keyed(path, name, manager_file), mask, buffer, capacity);
}

int PropertyWndInfoHolder::render_preview(const std::string& name, void* buffer, int capacity,
                                          int mask) const {
    return render(named(name), mask, buffer, capacity);
}

// Repeated calls answer the same holder with its entries intact.
PropertyWndInfoHolder& make_property_wnd_info() {
    if (!holder_instance())
        holder_instance() = std::make_unique<PropertyWndInfoHolder>();
    return *holder_instance();
}

PropertyWndInfoHolder* property_wnd_info() {
    return holder_instance().get();
}

// References and pointers handed out earlier dangle after this; a later make call starts with an
// empty holder.
void destroy_property_wnd_info() {
    holder_instance().reset();
}

} // namespace tavik::wendle
