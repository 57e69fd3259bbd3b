// The property manager of the program's XML property files.
//
// Elements are path steps and attributes are properties: every element with
// at least one attribute is a node at the path of element names from the top
// element down ("root/shop_items/water"). The items of a list are elements
// whose name ends in "."; each gets a five-digit sequence number in the tree
// (the children "wave." of "waves" are root/waves/wave.00001, wave.00002...).
// The file is written as UTF-8 with a byte-order mark to a temporary file
// that then replaces it; the old file is never lost.
#pragma once
#include <string>

#include "wendle/properties/PropertyManager.h"

namespace tavik::wendle {

class WendlePropertyManager : public properties::PropertyManager {
public:
    WendlePropertyManager();
    // Saves (when modified and writable) before the manager goes.
    ~WendlePropertyManager() override;

protected:
    // A missing file is an empty tree; a malformed one raises the reader's
    // "Error loading <file> error offset: ... error description: ..." error.
    void load_file(const std::string& file) override;
    // A failed write keeps the old file and shows "Properties was not
    // saved: <file>" once; nothing is thrown.
    void save_file(const std::string& file) override;
};

} // namespace tavik::wendle
