// Factories of stored classes and the process-wide factory registry.
//
// A stored class has one factory, registered under the class's stored type
// name ("class tavik::quorvanel::Water"). Registering it also records that name
// as the run-time type name of the class, so the streams store an object under
// the name its factory is found by.
#pragma once
#include <cstdint>
#include <new>
#include <string>

#include "t/Exception.h"
#include "t/TypeName.h"

namespace tavik {

class AbstractFactory {
public:
    // A factory without a name: neither registered nor unregistered.
    AbstractFactory() = default;
    AbstractFactory(const AbstractFactory&) = delete;
    AbstractFactory& operator=(const AbstractFactory&) = delete;
    // Unregisters the factory: the factory registered before it under the
    // same name becomes visible again, or the name goes.
    virtual ~AbstractFactory();

    // Raw memory for one object of the factory's class, or null.
    virtual void* allocate() = 0;
    // Destroys an object the factory created.
    virtual void delete_obj(void* object) = 0;
    // A new object of the factory's class.
    virtual void* create_obj() = 0;
    // Builds a copy of `object` in memory from allocate().
    virtual void uninitialized_copy(void* memory, const void* object) = 0;

    const std::string& name() const { return name_; }
    // The factory registered earlier under the same name, or null.
    AbstractFactory* next() const { return next_; }

protected:
    // Registers the factory under `name`; the newest registration is found
    // first.
    void register_name(const char* name);

private:
    std::string name_;
    AbstractFactory* next_ = nullptr;
};

// The factory registered under the name, retrying once with the legacy
// namespace names rewritten ("graphics::" as "g::" and so on); null when none.
AbstractFactory* find_factory(const char* name);
AbstractFactory* find_factory(const std::string& name);

// Raised when a factory is missing or cannot do what it is asked.
class FactoryExc : public Exception {
public:
    explicit FactoryExc(std::string name, int32_t code = 0);
    const std::string& name() const { return name_; }
    int32_t code() const { return code_; }

protected:
    // "Factory<name> not found"
    void describe(char* buffer) const override;

private:
    std::string name_;
    int32_t code_;
};

// Reports the raise of a FactoryExc with this name and throws it.
[[noreturn]] void throw_factory_exception(const char* text);
[[noreturn]] void throw_factory_exception(const std::string& text);

// The text of the raise of a factory that cannot copy.
inline constexpr const char* kFactoryCopyUnsupported =
    "t::Factory::uninitialized_copy(): The factory does not support this method.";

// Registers the stored type names (and factories) of the core library's
// classes. The program entry and the tests call it once; further calls do
// nothing. Static registrars would be dropped from a static library.
void register_core_types();

// The factory of class T. N = 3 copies objects; N = 2 refuses to.
template <class T, int N> class Factory : public AbstractFactory {
public:
    Factory() = default;
    // Registers the factory and T's stored type name.
    explicit Factory(const char* name) {
        register_type_name(typeid(T), name);
        register_name(name);
    }

    void* allocate() override { return ::operator new(sizeof(T)); }
    void delete_obj(void* object) override { delete static_cast<T*>(object); }
    void* create_obj() override { return new T(); }
    void uninitialized_copy(void* memory, const void* object) override {
        if constexpr (N == 3) {
            if (memory)
                new (memory) T(*static_cast<const T*>(object));
        } else {
            (void)memory;
            (void)object;
            throw_factory_exception(kFactoryCopyUnsupported);
        }
    }
};

} // namespace tavik
