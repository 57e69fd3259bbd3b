// Small pictures that the property window shows next to properties: game
// code registers drawable objects under a name, or under a node path, a
// property name and a property manager id, and the window asks for the size
// of the picture the objects make and for its 32-bit pixels in a buffer of
// its own. One process-wide holder, made on request.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>

#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
}

namespace tavik::wendle {

// One object of a picture, drawn at its position.
class PreviewDrawable {
public:
    virtual ~PreviewDrawable();
    virtual math::Point2<int> position() = 0;
    virtual math::Dimensions2<int> size() = 0;
    virtual void draw(Velk::Graphics& g) = 0;
};

class PropertyWndInfoHolder {
public:
    struct Entry {
        int mask = 0;
        std::shared_ptr<PreviewDrawable> object;
    };
    using EntryList = std::list<Entry>;

    virtual ~PropertyWndInfoHolder();

    void add_entry(const std::string& name, std::shared_ptr<PreviewDrawable> object, int mask);
    void remove_entries(const std::string& name);
    void add_entry(const std::string& path, const std::string& name,
                   const std::string& manager_id, std::shared_ptr<PreviewDrawable> object,
                   int mask);
    // Erases the list, then the maps left empty; absent keys change nothing.
    void remove_entries(const std::string& path, const std::string& name,
                        const std::string& manager_id);

    // The picture of the entries whose mask shares a bit with `mask`:
    // width and height reach the right and bottom edges of the objects,
    // stride is width * 4 and format 5. Nothing is written when no entry
    // takes part or the picture would be empty or too big.
    void preview_size(const std::string& path, const std::string& name,
                      const std::string& manager_file, int* width, int* height, int* stride,
                      int* format, int mask) const;
    void preview_size(const std::string& name, int* width, int* height, int* stride,
                      int* format, int mask) const;
    // Draws the picture and copies its rows into the buffer; answers the
    // bytes written, 0 when there is no picture or it does not fit.
    int render_preview(const std::string& path, const std::string& name,
                       const std::string& manager_file, void* buffer, int capacity,
                       int mask) const;
    int render_preview(const std::string& name, void* buffer, int capacity, int mask) const;

private:
    const EntryList* keyed(const std::string& path, const std::string& name,
                           const std::string& manager_file) const;
    const EntryList* named(const std::string& name) const;

    std::map<std::string, EntryList> named_;
    std::map<std::string, std::map<std::string, std::map<std::string, EntryList>>> keyed_;
};

// The process-wide holder: made when there is none, or null, or deleted.
PropertyWndInfoHolder& make_property_wnd_info();
PropertyWndInfoHolder* property_wnd_info();
void destroy_property_wnd_info();

} // namespace tavik::wendle
