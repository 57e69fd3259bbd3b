/*
 * Binds typed settings to keys of a ConfigFile. Each constructor registers its object with the
 * file, and a later init_value writes the default under a missing key. The two read-only kinds
 * also copy the value into value_ at that point, while UserConfigValue keeps no copy and goes to
 * the file on every get and set. DemoConfigValueReadOnly settles its value on the first value()
 * call, where a recorded session stores it and a played one replaces it.
 */
#include "wendle/config/ConfigValue.h"

#include <locale>
#include <sstream>

#include "velk/app/SessionRecording.h"

namespace tavik::wendle {
namespace {

bool get_value(const ConfigFile& file, const std::string& key, bool fallback) {
    return file.get_bool(key, fallback);
}
int32_t get_value(const ConfigFile& file, const std::string& key, int32_t fallback) {
    return file.get_int(key, fallback);
}
float get_value(const ConfigFile& file, const std::string& key, float fallback) {
    return file.get_float(key, fallback);
}

void set_value(ConfigFile& file, const std::string& key, bool value) {
    file.set_bool(key, value);
}
void set_value(ConfigFile& file, const std::string& key, int32_t value) {
    file.set_int(key, value);
}
void set_value(ConfigFile& file, const std::string& key, float value) {
    file.set_float(key, value);
}

// A recorded text back into a value; false leaves the value as it was.
bool read_recorded(const std::string& text, bool& value) {
    // Takes just the two words ConfigAttribute writes for a bool; "1", though true in a
    // configuration file, returns false here.
    if (text == "true")
        value = true;
    else if (text == "false")
        value = false;
    else
        return false;
    return true;
}

template <class T> bool read_recorded(const std::string& text, T& value) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    // Extraction into a local, because a failed >> can overwrite its target with 0 or a range
    // limit.
    T read{};
    if (!(in >> read))
        return false;
    value = read;
    return true;
}

} // namespace

BasicConfigValue::~BasicConfigValue() = default;

// ConfigValueReadOnly<bool>

ConfigValueReadOnly<bool>::ConfigValueReadOnly(const char* key, bool fallback)
    : ConfigValueReadOnly(application_config_file(), key, fallback) {}

ConfigValueReadOnly<bool>::ConfigValueReadOnly(ConfigFile& file, const char* key, bool fallback)
    : file_(file), default_(fallback), key_(key) {
    // The file holds the bare pointer, so the object must stay alive at this address as long as
    // init_values can run.
    file_.register_value(this);
}

bool ConfigValueReadOnly<bool>::init_value() {
    const bool added = !file_.has_value(key_);
    if (added)
        file_.set_bool(key_, default_);
    // The key exists by now, so the text alone decides: "yes" gives false even when default_ is
    // true.
    value_ = file_.get_bool(key_, false);
    return added;
}

// UserConfigValue<T>

template <class T>
UserConfigValue<T>::UserConfigValue(const char* key, T fallback)
    : UserConfigValue(user_config_file(), key, fallback) {}

template <class T>
UserConfigValue<T>::UserConfigValue(ConfigFile& file, const char* key, T fallback)
    : file_(file), default_(fallback), key_(key) {
    file_.register_value(this);
}

template <class T> bool UserConfigValue<T>::init_value() {
    if (!file_.has_value(key_))
        set_value(file_, key_, default_);
    return true;
}

template <class T> T UserConfigValue<T>::get() const {
    if (!file_.has_value(key_))
        return default_;
    return get_value(file_, key_, default_);
}

template <class T> void UserConfigValue<T>::set(T value) {
    set_value(file_, key_, value);
}

// DemoConfigValueReadOnly<T>

template <class T>
DemoConfigValueReadOnly<T>::DemoConfigValueReadOnly(const char* key, T fallback)
    : DemoConfigValueReadOnly(application_config_file(), key, fallback) {}

template <class T>
DemoConfigValueReadOnly<T>::DemoConfigValueReadOnly(ConfigFile& file, const char* key, T fallback)
    : file_(file), default_(fallback), key_(key) {
    file_.register_value(this);
}

template <class T> bool DemoConfigValueReadOnly<T>::init_value() {
    const bool added = !file_.has_value(key_);
    if (added)
        set_value(file_, key_, default_);
    // An int text such as "12x" does not convert, so value_ becomes default_ while the file keeps
    // "12x".
    value_ = get_value(file_, key_, default_);
    return added;
}

// init_value must have run and the session's mode must be set before the first call: read_ then
// skips the session for good.
template <class T> T DemoConfigValueReadOnly<T>::value() {
    if (read_)
        return value_;
    Velk::SessionRecording& session = Velk::session_recording();
    if (session.recording) {
        // The configuration file's text of the value (floats to nine
        // significant digits), so that playback restores it exactly.
        ConfigAttribute text;
        text = value_;
        session.settings[key_] = text.text();
    } else if (session.playing) {
        const auto found = session.settings.find(key_);
        // A key missing from the recording, or an unreadable text, leaves the configured value in
        // place.
        if (found != session.settings.end())
            read_recorded(found->second, value_);
    }
    read_ = true;
    return value_;
}

// The templates are defined in this source, so a further type needs its line here and matching
// get_value and set_value overloads.
template class UserConfigValue<bool>;
template class UserConfigValue<int32_t>;
template class DemoConfigValueReadOnly<bool>;
template class DemoConfigValueReadOnly<int32_t>;
template class DemoConfigValueReadOnly<float>;

} // namespace tavik::wendle
