/*
 * Maps class names to factories in one process-wide table. Factories registered under the same
 * name form a chain through next_ with the newest in the table, so a later one hides an earlier
 * one until it is destroyed. Lookups share the lock, while registration and destruction take it
 * alone. throw_factory_exception takes the sought name, not a finished message.
 */
#include "t/Factory.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "t/Raise.h"
#include "t/TypeName.h"

namespace tavik {
namespace {

struct Registry {
    std::shared_mutex lock;
    std::unordered_map<std::string, AbstractFactory*> table;
};

// A function-local static exists from its first use, so factories that are static objects
// elsewhere can register during start-up in any order.
Registry& registry() {
    static Registry instance;
    return instance;
}

// The lock ends with the return, so the caller must know that the factory stays alive while it
// uses the pointer.
AbstractFactory* look_up(const std::string& name) {
    Registry& r = registry();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    const auto it = r.table.find(name);
    return it == r.table.end() ? nullptr : it->second;
}

// Namespace names of older library versions and the names that replaced them.
constexpr const char* kLegacyNames[][2] = {
    {"windows::", "win::"},    {"graphics::", "g::"},   {"mathematics::", "math::"},
    {"scene_graph::", "sg::"}, {"direct3d::", "d3d::"},
};

// Changes each occurrence, wherever it stands in the name: "mathematics::graphics::Plane" becomes
// "math::g::Plane". Moving pos past the replacement keeps the new text from being searched again.
bool rewrite_legacy(std::string& name) {
    bool changed = false;
    for (const auto& pair : kLegacyNames) {
        const std::string from = pair[0];
        const std::string to = pair[1];
        std::size_t pos = 0;
        while ((pos = name.find(from, pos)) != std::string::npos) {
            name.replace(pos, from.size(), to);
            pos += to.size();
            changed = true;
        }
    }
    return changed;
}

} // namespace

AbstractFactory::~AbstractFactory() {
    if (name_.empty())
        return;
    Registry& r = registry();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    const auto it = r.table.find(name_);
    if (it == r.table.end())
        return;
    if (it->second == this) {
        // With A and then B registered under one name, the table holds B and B links to A:
        // destroying B puts A back.
        if (next_)
            it->second = next_;
        else
            r.table.erase(it);
        return;
    }
    // Destroyed out of order: unlink it from the chain, keeping the factories
    // registered after it.
    for (AbstractFactory* f = it->second; f; f = f->next_) {
        if (f->next_ == this) {
            f->next_ = next_;
            return;
        }
    }
}

// Call this once per factory: a second call would overwrite name_ and next_, which the destructor
// needs to unlink it.
void AbstractFactory::register_name(const char* name) {
    name_ = name ? name : "";
    if (name_.empty())
        return;
    Registry& r = registry();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    auto [it, inserted] = r.table.try_emplace(name_, this);
    if (inserted) {
        next_ = nullptr;
    } else {
        next_ = it->second;
        it->second = this;
    }
}

// An exact match wins; old namespace names are rewritten only after a miss.
AbstractFactory* find_factory(const std::string& name) {
    if (AbstractFactory* factory = look_up(name))
        return factory;
    std::string rewritten = name;
    if (rewrite_legacy(rewritten))
        return look_up(rewritten);
    return nullptr;
}

AbstractFactory* find_factory(const char* name) {
    return find_factory(std::string(name ? name : ""));
}

void register_core_types() {
    static std::once_flag once;
    std::call_once(once, [] { register_type_name(typeid(FactoryExc), "class tavik::FactoryExc"); });
}

FactoryExc::FactoryExc(std::string name, int32_t code) : name_(std::move(name)), code_(code) {
    // Its raise report names the class even before the program registered
    // the core library's types.
    register_core_types();
}

// Reached through what, since the constructor leaves the text empty. A long name is cut by
// snprintf.
void FactoryExc::describe(char* buffer) const {
    std::snprintf(buffer, kTextSize, "Factory<%s> not found", name_.c_str());
}

} // namespace tavik

namespace tavik {

// The raise sites keep the lines that the program's reports have always shown.
void throw_factory_exception(const char* text) {
    raise(SourceLocation{"AbstractFactory", 301, "tavik::throw_factory_exception"},
          FactoryExc(text ? text : ""));
}

void throw_factory_exception(const std::string& text) {
    raise(SourceLocation{"AbstractFactory", 306, "tavik::throw_factory_exception"},
          FactoryExc(text));
}

} // namespace tavik
