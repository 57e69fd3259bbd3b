// The names the screens and controls of the game ask the pack for: skin
// values, language texts, property nodes, resource ids, pictures and sounds,
// each row naming the code that asks. contentcheck looks every row up the way
// the program does and reports a missing one as "required by READER".
//
// A row's name is the full path the code builds: "root/a/b" for a node,
// "root/a/b/@c" for an attribute, "data/..." for a picture or sound without
// its extension. Names built from run-time data (a location, an item id) are
// checked where that data is, not here.
#pragma once
#include <cstddef>

namespace contentcheck {

enum class Asks {
    text,     // xml/LANG/LANG.xml, through the skin's texts
    property, // xml/properties_LANG.xml, the language property manager (or the common file)
    common,   // xml/properties.xml only: read through the common property manager
    skin,     // a skin value: the skin files, or a property node in their place
    resource, // an Image, Font or Sound id of the resource manifests
    picture,  // a picture file of any picture kind
    sound,    // a .wav or .ogg file
};

struct ScreenName {
    Asks kind;
    const char* reader;
    const char* name;
};

extern const ScreenName kScreenNames[];
extern const std::size_t kScreenNameCount;

} // namespace contentcheck
