/*
 * Answers look-ups of typed values, images, fonts, animations and texts for two process-wide
 * skins, one for the language and one common. A skin reads its XML file once into a flat map keyed
 * by path and attribute; a typed getter asks the property tree first, then that map, then its
 * default, and hands a value not taken from the tree to the property holder. Look-ups by file go
 * through caches kept per skin, look-ups by id go to the resource manager. The constructors read
 * the manifest settings and the create functions the skin file names, so those must be set before
 * create_skin or create_common_skin. Texts are held beside the skins and stay when a skin is
 * destroyed.
 */
#include "wendle/gui/skin/Skin.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "a3d/AnimationRender.h"
#include "platform/text/text.h"
#include "t/Log.h"
#include "t/Profiler.h"
#include "t/Raise.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/resources/ResourceManager.h"
#include "velk/resources/XMLParser.h"
#include "wendle/AnimationData.h"
#include "wendle/config/PathManager.h"
#include "wendle/config/Settings.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/statics/StaticParticles.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/sound/ResourceSound.h"
#include "wendle/xml/LanguageText.h"

namespace tavik::wendle {

namespace {

Logger skin_log("WendleWrapper.Skin", kLogError, 0);

// The manifest and file names matter only when a skin is created, whereas data_folder and
// lazy_resources are read again on each look-up, so changing those two affects skins that already
// exist.
struct ModuleSettings {
    std::string language_skin_file;
    std::string common_skin_file;
    std::string language_texts_file;
    std::string resource_manifest = "properties/resources.xml";
    std::string language_resource_manifest;
    std::string data_folder = "data/";
    bool lazy_resources = false;
};

ModuleSettings& module() {
    static ModuleSettings settings;
    return settings;
}

// The four cache locks, shared by both skins.
std::recursive_mutex& image_lock() {
    static std::recursive_mutex lock;
    return lock;
}
std::recursive_mutex& a3d_lock() {
    static std::recursive_mutex lock;
    return lock;
}
// Has to be recursive: animation_data by file calls the overload for an image while holding it.
// That path also takes the image lock inside this one, so code that takes both must keep this
// order or two threads can block each other.
std::recursive_mutex& animation_data_lock() {
    static std::recursive_mutex lock;
    return lock;
}
std::recursive_mutex& resource_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// Owner of both skins. The texts are shared, so a caller that got them from skin_texts keeps them
// alive even when create_skin replaces them here.
struct Instances {
    std::unique_ptr<Skin> language;
    std::unique_ptr<Skin> common;
    std::shared_ptr<LanguageText> texts;
};

Instances& instances() {
    static Instances skins;
    return skins;
}

// Raise sites keep the names the error reports have always carried.
SourceLocation skin_site(int32_t line, const char* function) {
    return SourceLocation{"wendle/gui/Skin", line, function};
}

// Integers as a stream extracts them: blanks, an optional sign, digits, each
// followed by one separator character that is not blank. Stops at the first
// text that is no integer (one beyond int32 included) or at `most`.
std::vector<int> read_int_list(const std::string& text, size_t most) {
    // For example "10, -20" gives 10 and -20, and so does "10,-20,", because a trailing separator
    // leads to an empty read that ends the loop. The getters ask for one number more than they
    // need, so that a text with too many can be told from a fitting one.
    std::vector<int> out;
    size_t i = 0;
    const auto skip_blanks = [&] {
        // The cast matters, since isspace is undefined for a negative char, which UTF-8 bytes can
        // be.
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    while (out.size() < most) {
        skip_blanks();
        size_t start = i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == digits)
            break;
        // from_chars takes a leading minus but no plus, so the plus is stepped over here.
        if (text[start] == '+')
            ++start;
        int value = 0;
        const auto r = std::from_chars(text.data() + start, text.data() + i, value);
        // A number beyond int ends the list and keeps what was read before it: "5,99999999999"
        // gives just 5, which a getter wanting two numbers then treats as a misfit.
        if (r.ec != std::errc())
            break;
        out.push_back(value);
        skip_blanks();
        if (i >= text.size())
            break;
        ++i; // the separator
    }
    return out;
}

// The whole text as one float, as a lexical cast reads it: an optional sign,
// digits with an optional exponent, or "inf", "infinity", "nan" in any case.
bool parse_float(const std::string& text, float& value) {
    size_t start = 0;
    // from_chars accepts no leading plus, so it is skipped by hand. Without the check for a
    // following minus, "+-1" would then pass as -1.
    if (!text.empty() && text[0] == '+') {
        start = 1;
        if (text.size() > 1 && text[1] == '-')
            return false;
    }
    if (start >= text.size())
        return false;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data() + start, end, value, std::chars_format::general);
    // The text must be used up to its end: "1.5" passes, while "1.5px" and "1.5 " fail. A leading
    // blank fails as well, because from_chars skips none.
    return r.ec == std::errc() && r.ptr == end;
}

// Cuts toward zero, so 2.9 becomes 2 and -2.9 becomes -2. Casting a float outside the range of int
// is undefined, hence the limits are handled before the cast and NaN gives 0.
int truncate_to_int(float value) {
    if (std::isnan(value))
        return 0;
    // The nearest float to 2147483647 is 2147483648, so this comparison already catches the first
    // float that no longer fits an int.
    if (value >= 2147483647.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

[[noreturn]] void report_cast_error(const std::string& path, const std::string& attribute) {
    throw_runtime_error(skin_site(396, "tavik::wendle::`anonymous-namespace'::report_cast_error"),
                        "Attempt to read incorrect value of parameter '" + attribute +
                            "' on a path '" + path + "'");
}

// One spelling per font file: "Fonts\Main.txt" becomes "fonts/main.txt". Storing and finding fonts
// both go through here, so the two must keep using the same form.
std::string normalised_font_name(const std::string& file) {
    std::string name = file;
    std::replace(name.begin(), name.end(), '\\', '/');
    return platform::ascii_lower(name);
}

// Gives null when there is no application object, which cached_load treats like an image that was
// not found.
std::shared_ptr<Velk::Image> app_image(const std::string& path) {
    return Velk::gVelkApp ? Velk::gVelkApp->GetImage(path, nullptr) : nullptr;
}

// A cached look-up by file: the entry when present (null included), else
// the local copy's load, else the original's, stored unless no_cache.
template <class T, class Load>
std::shared_ptr<T> cached_load(std::map<std::string, std::shared_ptr<T>>& cache,
                               const std::string& file, bool no_cache, Load load) {
    {
        // The cache is asked even with no_cache set; that flag only stops the store below. As a
        // failed load is stored as null, a file that appears later is not tried again until the
        // cache is cleared. The callers hold the lock of the cache they pass in.
        const auto it = cache.find(file);
        if (it != cache.end()) {
            ProfileScope scope("exists in cache");
            return it->second;
        }
    }
    std::shared_ptr<T> found;
    {
        ProfileScope scope("load by resource_local_path");
        found = load(resource_local_path(file));
    }
    if (!found) {
        ProfileScope scope("load by orig path");
        found = load(file);
    }
    if (!no_cache)
        cache[file] = found;
    return found;
}

} // namespace

// ---- module settings

void set_language_skin_file(const std::string& file) {
    module().language_skin_file = file;
}
const std::string& language_skin_file() {
    return module().language_skin_file;
}
void set_common_skin_file(const std::string& file) {
    module().common_skin_file = file;
}
const std::string& common_skin_file() {
    return module().common_skin_file;
}
void set_language_texts_file(const std::string& file) {
    module().language_texts_file = file;
}
const std::string& language_texts_file() {
    return module().language_texts_file;
}
void set_resource_manifest(const std::string& file) {
    module().resource_manifest = file;
}
const std::string& resource_manifest() {
    return module().resource_manifest;
}
void set_language_resource_manifest(const std::string& file) {
    module().language_resource_manifest = file;
}
const std::string& language_resource_manifest() {
    return module().language_resource_manifest;
}

// Keeps the rule that the folder ends in a slash, since the getters join it to a file name without
// adding one: "data" and "data\" both become "data/". Backslashes further inside stay as they are.
void set_data_folder(const std::string& folder) {
    std::string f = folder;
    if (!f.empty() && f.back() == '\\')
        f.back() = '/';
    else if (f.empty() || f.back() != '/')
        f += '/';
    module().data_folder = f;
}

const std::string& data_folder() {
    return module().data_folder;
}

// The window size is kept once, with the screens' dimensions.
void set_screen_size(int width, int height) {
    set_screen_dimensions({width, height});
}

math::Dimensions2<int> screen_size() {
    return screen_dimensions();
}

void set_lazy_resources(bool lazy) {
    module().lazy_resources = lazy;
}
bool lazy_resources() {
    return module().lazy_resources;
}

// Puts the language before the extension: "properties/resources.xml" with "en" gives
// "properties/resources_en.xml". A name without an extension gets it at the end.
std::string localized_file_name(const std::string& path, const std::string& language) {
    const size_t slash = path.find_last_of("/\\");
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot left of the last slash belongs to a folder, not to an extension: "v1.2/skin" becomes
    // "v1.2/skin_en" rather than "v1_en.2/skin".
    const size_t ext = dot == std::string::npos || dot < name_start ? path.size() : dot;
    return path.substr(0, ext) + "_" + language + path.substr(ext);
}

std::string element_path(const std::string& full_path) {
    return node_path_of(full_path);
}

std::string attribute_name(const std::string& full_path) {
    return attribute_of(full_path);
}

// ---- construction

Skin::Skin(Velk::ResourceManager* resource_manager, const std::string& skin_file,
           const std::string& language)
    : common_(false), language_(language), resource_manager_(resource_manager) {
    // Only this constructor reads manifests, the general one first and then the one for the
    // language, whose name is derived from the general one unless it was set. The constructor with
    // the common flag reads just the skin file.
    if (resource_manager_) {
        resource_manager_->ReadManifestFile(resource_manifest());
        resource_manager_->ReadManifestFile(
            language_resource_manifest().empty() ? localized_file_name(resource_manifest(), language)
                                                 : language_resource_manifest());
    }
    read_skin_file(skin_file);
}

Skin::Skin(Velk::ResourceManager* resource_manager, const std::string& skin_file,
           const std::string& language, bool common)
    : common_(common), language_(language), resource_manager_(resource_manager) {
    read_skin_file(skin_file);
}

// The caches are emptied by hand so that each is cleared under its lock, which the members' own
// destruction would not take. The locks are held one after another, never nested, so no lock order
// arises here.
Skin::~Skin() {
    font_cache_.clear();
    {
        std::lock_guard<std::recursive_mutex> guard(a3d_lock());
        a3d_cache_.clear();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(animation_data_lock());
        animation_data_cache_.clear();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(image_lock());
        image_cache_.clear();
    }
}

// A file name that is empty or cannot be opened leaves the map empty without an error; the getters
// then work from the property tree and their defaults alone.
void Skin::read_skin_file(const std::string& file) {
    if (file.empty())
        return;
    Velk::XMLParser parser;
    if (!parser.OpenFile(file))
        return;
    Velk::XMLParserElement e;
    while (parser.ReadElement(&e)) {
        if (e.kind == Velk::XMLParserElement::TYPE_START && !e.attributes.empty()) {
            // The key is what skin_value and value_exist look for: section "screen", element
            // "title" and attribute "color" give "screen/title/@color". If the same key comes
            // twice, the later value wins. Values stay wide here and are converted to UTF-8 when
            // they are read.
            const std::string prefix =
                platform::wide_to_utf8(e.section) + "/" + platform::wide_to_utf8(e.value) + "/@";
            for (const auto& [name, value] : e.attributes)
                values_[prefix + platform::wide_to_utf8(name)] = value;
        } else if (e.kind == Velk::XMLParserElement::TYPE_TEXT) {
            values_[platform::wide_to_utf8(e.section)] = e.value;
        }
    }
}

// ---- typed values

namespace {

// The holder of the skin's tree at the path, with the attribute moved over
// from the other tree; answers whether the tree has the attribute.
bool tree_has(WendlePropertyHolder& holder, const std::string& attribute) {
    holder.take_over_property(attribute);
    // A holder without a tree counts as not having the attribute, which sends the getters on to
    // the skin file's values.
    return holder.properties() && holder.properties()->property(attribute) != nullptr;
}

} // namespace

math::Point2<int> Skin::position(const std::string& path) {
    WendlePropertyHolder holder(path, common_);
    if (tree_has(holder, "position"))
        return holder.get_position("position", {});
    // Three numbers are allowed so that "1,2,3" is seen as a misfit. Anything but exactly two
    // gives the zero point, a missing attribute included, as its empty text yields no numbers.
    const std::vector<int> n = read_int_list(skin_value(path, "position", ""), 3);
    const math::Point2<int> result = n.size() == 2 ? math::Point2<int>(n[0], n[1])
                                                   : math::Point2<int>();
    // Called for its effect on the holder, as its return value is dropped. The other getters end
    // in the same way.
    holder.get_position("position", result);
    return result;
}

math::Dimensions2<int> Skin::dimensions(const std::string& path) {
    WendlePropertyHolder holder(path, common_);
    if (tree_has(holder, "dimensions"))
        return holder.get_dimensions("dimensions", {});
    const std::vector<int> n = read_int_list(skin_value(path, "dimensions", ""), 3);
    const math::Dimensions2<int> result = n.size() == 2 ? math::Dimensions2<int>(n[0], n[1])
                                                        : math::Dimensions2<int>();
    holder.get_dimensions("dimensions", result);
    return result;
}

math::Vector2<int> Skin::offset(const std::string& path) {
    WendlePropertyHolder holder(path, common_);
    if (tree_has(holder, "offset"))
        return holder.get_offset("offset", {});
    const std::vector<int> n = read_int_list(skin_value(path, "offset", ""), 3);
    const math::Vector2<int> result = n.size() == 2 ? math::Vector2<int>(n[0], n[1])
                                                    : math::Vector2<int>();
    holder.get_offset("offset", result);
    return result;
}

Velk::Color Skin::color(const std::string& path) {
    WendlePropertyHolder holder(path, common_);
    if (tree_has(holder, "color"))
        return holder.get_color("color", Velk::Color(0, 0, 0, 255));
    // Three numbers give an opaque colour, a fourth sets the alpha: "255,0,0" has alpha 255 and
    // "255,0,0,128" has 128. Fewer than three give opaque black, and a fifth is read but ignored.
    const std::vector<int> n = read_int_list(skin_value(path, "color", ""), 5);
    Velk::Color result(0, 0, 0, 255);
    if (n.size() >= 3)
        result = Velk::Color(n[0], n[1], n[2], n.size() >= 4 ? n[3] : 255);
    holder.get_color("color", result);
    return result;
}

std::string Skin::string_value(const std::string& path, const std::string& attribute,
                               const std::string& fallback) {
    WendlePropertyHolder holder(path, common_);
    if (tree_has(holder, attribute))
        return holder.get_string(attribute, fallback);
    // The holder gets the result even when it is the fallback, so it sees the same value as the
    // caller.
    const std::string result = skin_value(path, attribute, fallback);
    holder.get_string(attribute, result);
    return result;
}

// Only "true" in any case counts as true, so "1" and "yes" are false. The fallback is used just
// when the tree lacks the attribute and the skin's text is missing or empty; other unknown words
// do not bring it back.
bool Skin::bool_value(const std::string& path, const std::string& attribute, bool fallback) {
    WendlePropertyHolder holder(path, common_);
    std::string text;
    if (tree_has(holder, attribute)) {
        text = holder.get_string(attribute, "");
    } else {
        text = skin_value(path, attribute, "");
        if (text.empty())
            text = fallback ? "true" : "false";
    }
    const bool result = platform::ascii_lower(text) == "true";
    holder.get_bool(attribute, result);
    return result;
}

// The worker behind the float and int getters. Text from the property tree that is no number
// raises even when a default was given. Text from the skin file that is missing or no number takes
// the default if there is one, and raises otherwise.
float Skin::float_variator_(const std::string& path, const std::string& attribute,
                            bool has_default, float fallback) {
    ProfileScope scope("Skin::float_variator_()");
    WendlePropertyHolder holder(path, common_);
    float value = 0;
    if (tree_has(holder, attribute)) {
        if (!parse_float(holder.get_string(attribute, ""), value))
            report_cast_error(path, attribute);
        return value;
    }
    if (!parse_float(skin_value(path, attribute, ""), value)) {
        if (!has_default)
            report_cast_error(path, attribute);
        value = fallback;
    }
    holder.get_float(attribute, value);
    return value;
}

float Skin::float_variator(const std::string& path, const std::string& attribute) {
    return float_variator_(path, attribute, false, 0);
}

float Skin::float_variator(const std::string& path, const std::string& attribute,
                           float fallback) {
    return float_variator_(path, attribute, true, fallback);
}

// The value travels as a float and is cut at the end, so a skin may hold "2.9" for an int and the
// caller gets 2.
int Skin::int_variator(const std::string& path, const std::string& attribute) {
    return truncate_to_int(float_variator_(path, attribute, false, 0));
}

int Skin::int_variator(const std::string& path, const std::string& attribute, int fallback) {
    return truncate_to_int(float_variator_(path, attribute, true, float(fallback)));
}

// Without a "psi" attribute the result is a default ParticleInfo and no file is read. Settings are
// not cached here, so each call with a file name reads them again.
ParticleInfo Skin::particles(const std::string& path) {
    const std::string file = string_value(path, "psi", "");
    return file.empty() ? ParticleInfo() : read_particle_settings(data_folder() + file);
}

// Unlike image_at this does not test for a missing "path" attribute; the result is then the data
// folder alone.
std::string Skin::path_value(const std::string& path,
                             const std::map<std::string, std::string>& parameters) {
    std::string text = string_value(path, "path", "");
    apply_string_parameters(parameters, text);
    return data_folder() + text;
}

std::shared_ptr<Velk::Image> Skin::image_at(const std::string& path,
                                            const std::map<std::string, std::string>& parameters,
                                            bool no_cache) {
    std::string text = string_value(path, "path", "");
    // Tested before the folder is added, as the joined name would never be empty and a missing
    // attribute would turn into a request for the folder.
    if (text.empty())
        return nullptr;
    apply_string_parameters(parameters, text);
    return get_image(data_folder() + text, no_cache);
}

std::shared_ptr<Velk::Image> Skin::image_at(const std::string& path, bool no_cache) {
    return image_at(path, {}, no_cache);
}

// Returns a render object in every case; when the path is missing or no animation is found it
// simply has none set, so callers need not test for null.
std::shared_ptr<a3d::AnimationRender> Skin::a3d_animation(
    const std::string& path, const std::map<std::string, std::string>& parameters) {
    auto render = std::make_shared<a3d::AnimationRender>();
    std::string text = string_value(path, "path", "");
    apply_string_parameters(parameters, text);
    if (!text.empty()) {
        // The namespace is needed because the plain name would find the member function of this
        // class. This route therefore does not use the skin's own a3d cache.
        if (std::shared_ptr<a3d::Animation> a = wendle::get_a3d_animation(data_folder() + text))
            render->set_animation(a);
    }
    return render;
}

// A missing id gives null, but an id the resource manager does not know raises in font().
std::shared_ptr<Velk::Font> Skin::font_at(const std::string& path) {
    const std::string id = string_value(path, "id", "");
    return id.empty() ? nullptr : font(id);
}

bool Skin::value_exist(const std::string& full_path) {
    ProfileScope scope("Skin::value_exist()");
    const size_t at = full_path.rfind('@');
    if (at == std::string::npos)
        throw_runtime_error(skin_site(988, "tavik::wendle::Skin::value_exist"),
                            "Invalid path at attempt to check up existence of attribute");
    // Takes off the "/" before the "@" as well: for "screen/title/@color" the "@" is at 13, so the
    // path is the first 12 characters, "screen/title". With "@" at the very start the path is
    // empty, and the test keeps the subtraction from wrapping round.
    const std::string path = full_path.substr(0, at == 0 ? 0 : at - 1);
    const std::string attribute = full_path.substr(at + 1);
    WendlePropertyHolder holder(path, common_);
    if (tree_has(holder, attribute))
        return true;
    const auto it = values_.find(full_path);
    if (it == values_.end())
        return false;
    // Hands the skin file's value to the holder as a string, so a check for existence also has an
    // effect on the holder.
    holder.get_string(attribute, platform::wide_to_utf8(it->second));
    return true;
}

bool Skin::value_exist(const std::string& path, const std::string& attribute) {
    return value_exist(path + "/@" + attribute);
}

bool Skin::string_if_exist(const std::string& path, const std::string& attribute,
                           std::string& out) {
    // Leaves out as it was when the value is missing, so callers can put their default into it
    // beforehand.
    if (!value_exist(path, attribute))
        return false;
    out = string_value(path, attribute, "");
    return true;
}

std::string Skin::skin_value(const std::string& path, const std::string& attribute,
                             const std::string& fallback) const {
    const auto it = values_.find(path + "/@" + attribute);
    return it == values_.end() ? fallback : platform::wide_to_utf8(it->second);
}

// ---- images, fonts and animations by file

std::shared_ptr<Velk::Image> Skin::get_image(const std::string& file, bool no_cache) {
    ProfileScope scope("Skin::get_image");
    // Held during the load too, so two threads asking for one file do not both load it.
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    return cached_load(image_cache_, file, no_cache, app_image);
}

std::shared_ptr<Velk::Image> Skin::image_ptr(const std::string& file, bool no_cache) {
    return get_image(file, no_cache);
}

std::shared_ptr<a3d::Animation> Skin::get_a3d_animation(const std::string& file, bool no_cache) {
    ProfileScope scope("Skin::get_a3d_animation");
    std::lock_guard<std::recursive_mutex> guard(a3d_lock());
    return cached_load(a3d_cache_, file, no_cache,
                       [](const std::string& p) { return wendle::get_a3d_animation(p); });
}

std::shared_ptr<Velk::Font> Skin::get_font(const std::string& file, bool no_cache) {
    const std::string name = normalised_font_name(file);
    if (name.empty())
        return nullptr;
    // An entry for the local copy comes before one for the original name. Loaded fonts are stored
    // under the plain name only, and a failed load is not stored, so it is tried again on the next
    // call.
    for (const std::string& key : {resource_local_path(name), name}) {
        const auto it = font_cache_.find(key);
        if (it != font_cache_.end())
            return it->second;
    }
    std::shared_ptr<Velk::Font> font = Velk::GetFontResource(name);
    if (font && !no_cache)
        font_cache_[name] = font;
    return font;
}

// Lets get_font find fonts the resource manager already holds, by their file path. Records whose
// font is not loaded are skipped, and an existing entry with the same name is replaced.
void Skin::collect_resource_fonts() {
    if (!resource_manager_)
        return;
    for (const auto& [id, record] : resource_manager_->FontRecords()) {
        const auto* font = static_cast<const Velk::ResourceManager::FontRes*>(record.get());
        if (font->font)
            font_cache_[normalised_font_name(font->path)] = font->font;
    }
}

// Tries the cache, then packed data on disk, then the image itself. Null comes back when there is
// no image or it is not a MemoryImage, since the regular data is built from one.
std::shared_ptr<AnimationData> Skin::animation_data(const std::string& file, bool no_cache) {
    std::lock_guard<std::recursive_mutex> guard(animation_data_lock());
    const auto it = animation_data_cache_.find(file);
    if (it != animation_data_cache_.end())
        return it->second;
    auto packed = std::make_shared<AnimationOptimizedData>();
    if (packed->load(animation_data_path(file))) {
        if (!no_cache)
            animation_data_cache_[file] = packed;
        return packed;
    }
    // Loaded with no_cache so that the source image does not stay in the image cache once the
    // animation data has been built from it.
    auto image = std::dynamic_pointer_cast<Velk::MemoryImage>(get_image(file, true));
    return image ? animation_data(image, no_cache) : nullptr;
}

std::shared_ptr<AnimationData> Skin::animation_data(const std::shared_ptr<Velk::MemoryImage>& image,
                                                    bool no_cache) {
    if (!image)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(animation_data_lock());
    const std::string& name = image->name;
    // Without a name there is no key for the cache and no packed file to look for, so each call
    // builds new data from the image.
    if (name.empty())
        return std::make_shared<AnimationRegularData>(*image);
    const auto it = animation_data_cache_.find(name);
    if (it != animation_data_cache_.end())
        return it->second;
    std::shared_ptr<AnimationData> data;
    auto packed = std::make_shared<AnimationOptimizedData>();
    if (packed->load(animation_data_path(name)))
        data = packed;
    else
        data = std::make_shared<AnimationRegularData>(*image);
    if (!no_cache)
        animation_data_cache_[name] = data;
    return data;
}

// Packed data on disk wins over the given size and grid, which are used only when none can be
// loaded. With an empty file name the disk is not tried and the new data is not stored, so it
// belongs to the caller alone.
std::shared_ptr<AnimationData> Skin::animation_data(const std::string& file,
                                                    const math::Point2<int>& size,
                                                    const math::Point2<int>& grid, bool no_cache) {
    std::lock_guard<std::recursive_mutex> guard(animation_data_lock());
    if (!file.empty()) {
        auto packed = std::make_shared<AnimationOptimizedData>();
        if (packed->load(animation_data_path(file)))
            return packed;
    }
    auto data = std::make_shared<AnimationRegularData>(size, grid);
    if (!no_cache && !file.empty())
        animation_data_cache_[file] = data;
    return data;
}

// Also drops the remembered failures, so files that were missing are tried again. Images still
// shared elsewhere live on.
void Skin::clear_image_cache() {
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    image_cache_.clear();
}

void Skin::cache_loaded_images() {
    if (!resource_manager_)
        return;
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    for (const auto& [id, record] : resource_manager_->ImageRecords()) {
        const auto* res = static_cast<const Velk::ResourceManager::ImageRes*>(record.get());
        if (!res->image)
            continue;
        // The key is the id, not a file path, in lower case with forward slashes: "UI\Button"
        // becomes "ui/button". get_image compares names as given, so a request must be spelled
        // this way to find the entry.
        std::string key = platform::ascii_lower(id);
        std::replace(key.begin(), key.end(), '\\', '/');
        image_cache_[key] = res->image;
    }
}

void Skin::clear_font_cache() {
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    font_cache_.clear();
}

void Skin::clear_a3d_animation_cache() {
    std::lock_guard<std::recursive_mutex> guard(a3d_lock());
    a3d_cache_.clear();
}

// ---- resources by id

std::shared_ptr<Velk::Image> Skin::resource_image(const std::string& id) {
    if (!resource_manager_)
        return nullptr;
    // In lazy mode load_resources loads nothing ahead, so the look-up goes through the fetching
    // call; otherwise it relies on the group having been loaded before.
    return lazy_resources() ? resource_manager_->FetchImage(id) : resource_manager_->PeekImage(id);
}

std::shared_ptr<Velk::Font> Skin::resource_font(const std::string& id) {
    if (!resource_manager_)
        return nullptr;
    return lazy_resources() ? resource_manager_->FetchFont(id) : resource_manager_->PeekFont(id);
}

// The raising form of resource_image: the result is never null, so use resource_image where a
// missing id is acceptable.
std::shared_ptr<Velk::Image> Skin::image(const std::string& id) {
    std::shared_ptr<Velk::Image> found = resource_image(id);
    if (!found)
        throw_runtime_error(skin_site(594, "tavik::wendle::Skin::image"),
                            "Image resource not found: " + id);
    return found;
}

std::shared_ptr<Velk::Font> Skin::font(const std::string& id) {
    std::shared_ptr<Velk::Font> found = resource_font(id);
    if (!found)
        throw_runtime_error(skin_site(874, "tavik::wendle::Skin::font"),
                            "Font resource not found: " + id);
    return found;
}

// Does nothing in lazy mode or without a resource manager. A failed group is logged before it is
// raised, so the error text is kept even if a caller catches the exception.
void Skin::load_resources(const std::string& group) {
    std::lock_guard<std::recursive_mutex> guard(resource_lock());
    if (lazy_resources() || !resource_manager_)
        return;
    if (!resource_manager_->LoadGroup(group)) {
        const std::string error = resource_manager_->ErrorText();
        log_text_entry(skin_log, error);
        throw_runtime_error(skin_site(548, "tavik::wendle::Skin::load_resources"), error);
    }
}

void Skin::unload_resources(const std::string& group) {
    if (resource_manager_)
        resource_manager_->ReleaseGroup(group);
}

// ---- texts

std::wstring Skin::text(const std::string& path) {
    // Without texts the path itself is returned, so a caller gets something to show instead of an
    // empty string.
    const std::shared_ptr<LanguageText> texts = skin_texts();
    return texts ? texts->get_text(path) : platform::utf8_to_wide(path);
}

std::wstring Skin::text_with_parameters(const std::string& path,
                                        const TextParameters& parameters) {
    std::wstring t = text(path);
    apply_text_parameters(parameters, t);
    return t;
}

bool Skin::text_exists(const std::string& path) {
    const std::shared_ptr<LanguageText> texts = skin_texts();
    return texts && texts->exists(element_path(path));
}

bool Skin::text_exists(const std::string& path, const std::string& attribute) {
    const std::shared_ptr<LanguageText> texts = skin_texts();
    return texts && texts->exists(path + "/@" + attribute);
}

void Skin::set_text(const std::string& path, const std::wstring& text) {
    if (const std::shared_ptr<LanguageText> texts = skin_texts())
        texts->set_text(path, text);
}

void Skin::remove_text(const std::string& path) {
    if (const std::shared_ptr<LanguageText> texts = skin_texts())
        texts->remove(path);
}

void Skin::remove_text(const std::string& path, const std::string& attribute) {
    remove_text(path + "/@" + attribute);
}

// After freeze_texts this skin writes nothing more, although set_text and remove_text still change
// the texts in memory. The flag belongs to one skin, while the texts are common to both.
void Skin::save_texts() {
    if (texts_frozen_)
        return;
    if (const std::shared_ptr<LanguageText> texts = skin_texts())
        texts->save();
}

void Skin::freeze_texts() {
    texts_frozen_ = true;
    if (const std::shared_ptr<LanguageText> texts = skin_texts())
        texts->set_locked(false);
}

// ---- the two instances

void create_skin(Velk::ResourceManager* resource_manager) {
    Instances& i = instances();
    // The old skin is destroyed before the new one is built, so the two never hold their caches at
    // the same time. Meanwhile skin() gives null, and it stays null if the constructor throws.
    i.language.reset();
    i.language = std::make_unique<Skin>(resource_manager, language_skin_file(), language_id());
    std::shared_ptr<LanguageText> texts = create_language_text(language_texts_file());
    // create_language_text may hand back the object already held; removing it then would take away
    // the texts just being put in place, hence the comparison.
    if (i.texts && texts != i.texts)
        remove_language_text(i.texts);
    i.texts = std::move(texts);
    set_create_missing_texts(settings::create_path_in_language_xml().value());
}

void create_common_skin(Velk::ResourceManager* resource_manager) {
    Instances& i = instances();
    i.common.reset();
    i.common = std::make_unique<Skin>(resource_manager, common_skin_file(), language_id(), true);
}

// The skin is in place before its group loads, because load_resources is called on it. If loading
// raises, the new skin stays and skin() still returns it.
void load_skin(Velk::ResourceManager* resource_manager, const std::string& group) {
    create_skin(resource_manager);
    skin()->load_resources(group);
}

void load_common_skin(Velk::ResourceManager* resource_manager, const std::string& group) {
    create_common_skin(resource_manager);
    common_skin()->load_resources(group);
}

// Leaves the texts in place, so skin_texts() goes on working after the skin is gone.
void destroy_skin() {
    instances().language.reset();
}

void destroy_common_skin() {
    instances().common.reset();
}

// The pointer is only lent: null before create_skin and after destroy_skin, and invalid once
// either is called again. Fetch it anew rather than keeping it.
Skin* skin() {
    return instances().language.get();
}

Skin* common_skin() {
    return instances().common.get();
}

std::shared_ptr<LanguageText> skin_texts() {
    return instances().texts;
}

} // namespace tavik::wendle
