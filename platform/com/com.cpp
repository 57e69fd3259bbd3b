/*
 * Keeps a process-wide, mutex-guarded table of class factories and creates objects through it.
 * Registering takes a reference on the factory and hands out a cookie; revoking by that cookie
 * gives the reference back.
 */
#include "platform/com/com.h"

#include <mutex>
#include <vector>

namespace {

struct Registered {
    CLSID clsid;
    IClassFactory* factory;
    DWORD cookie;
};

struct Registry {
    std::mutex lock;
    std::vector<Registered> entries;
    DWORD nextCookie = 1;
};

// Built on first use, so registrations made during static initialisation find it ready.
Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out) {
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    IClassFactory* factory = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        // With a class registered twice, the earliest remaining registration answers.
        for (const Registered& e : r.entries)
            if (e.clsid == clsid) {
                factory = e.factory;
                // This reference keeps the factory alive if it is revoked once the lock is gone.
                // CreateInstance runs unlocked, so it may call back into these functions.
                factory->AddRef();
                break;
            }
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    const HRESULT hr = factory->CreateInstance(outer, iid, out);
    factory->Release();
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IClassFactory* factory, DWORD, DWORD, DWORD* cookie) {
    if (!factory || !cookie)
        return E_INVALIDARG;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    factory->AddRef();
    *cookie = r.nextCookie++;
    r.entries.push_back({clsid, factory, *cookie});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IClassFactory* factory = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (auto it = r.entries.begin(); it != r.entries.end(); ++it)
            if (it->cookie == cookie) {
                factory = it->factory;
                r.entries.erase(it);
                break;
            }
    }
    if (!factory)
        return E_INVALIDARG;
    // Done after unlocking, because a last Release may run a destructor that needs the registry.
    factory->Release();
    return S_OK;
}
