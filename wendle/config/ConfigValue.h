// Typed settings. Each setting is one object declared once with its key and
// default; it registers with its configuration file when it is constructed
// (during static initialisation). After the application has loaded the file,
// ConfigFile::init_values runs init_value of every setting: missing keys are
// added with their defaults and read-only values are cached.
//
//   ConfigValueReadOnly<bool>      application file, value cached
//   UserConfigValue<bool / int>    user file, read and written through the file
//   DemoConfigValueReadOnly<T>     application file, value carried by session
//                                  recordings (bool, int, float)
#pragma once
#include <cstdint>
#include <string>

#include "wendle/config/ConfigAttribute.h"

namespace tavik::wendle {

class BasicConfigValue {
public:
    virtual ~BasicConfigValue();
    // True when the call added the default to the file.
    virtual bool init_value() = 0;
};

template <class T> class ConfigValueReadOnly;

// A read-only switch of the application file.
template <> class ConfigValueReadOnly<bool> : public BasicConfigValue {
public:
    ConfigValueReadOnly(const char* key, bool fallback);
    // Registers with `file` instead of the application file.
    ConfigValueReadOnly(ConfigFile& file, const char* key, bool fallback);

    // Adds the default when the key is absent, then caches the value.
    bool init_value() override;
    // The cached value (false until init_value).
    bool value() const { return value_; }
    const std::string& key() const { return key_; }

private:
    ConfigFile& file_;
    bool default_;
    bool value_ = false;
    std::string key_;
};

// An option of the user file. Nothing is cached: readers and writers go
// through the file with the setting's key.
template <class T> class UserConfigValue : public BasicConfigValue {
public:
    UserConfigValue(const char* key, T fallback);
    UserConfigValue(ConfigFile& file, const char* key, T fallback);

    // Adds the default when the key is absent. Always true.
    bool init_value() override;
    T get() const;
    void set(T value);
    T default_value() const { return default_; }
    const std::string& key() const { return key_; }

private:
    ConfigFile& file_;
    T default_;
    std::string key_;
};

// A read-only setting of the application file whose value travels with
// session recordings, so that a recorded session plays back with the
// timing it was recorded with.
template <class T> class DemoConfigValueReadOnly : public BasicConfigValue {
public:
    DemoConfigValueReadOnly(const char* key, T fallback);
    DemoConfigValueReadOnly(ConfigFile& file, const char* key, T fallback);

    // Adds the default when the key is absent, then caches the file's value;
    // a text that does not convert gives the default (and is told).
    bool init_value() override;
    // The value, fixed at its first read: while recording its text is stored
    // under the key in the recorded settings; while playing back, a text
    // stored under the key replaces the file's value.
    T value();
    const std::string& key() const { return key_; }

private:
    ConfigFile& file_;
    bool read_ = false;
    T default_;
    T value_{};
    std::string key_;
};

extern template class UserConfigValue<bool>;
extern template class UserConfigValue<int32_t>;
extern template class DemoConfigValueReadOnly<bool>;
extern template class DemoConfigValueReadOnly<int32_t>;
extern template class DemoConfigValueReadOnly<float>;

} // namespace tavik::wendle
