// Component templates and the module entry contract. Every module is linked into the
// program and reached through its ZMDll_<module> function, which fills a ComponentDll
// table with the module's entry functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framecore/framework/FrameUnknown.h"

// Makes one object of a class; null when nothing was made. *result carries the outcome.
typedef FRAMEWORKSDK::INonDelegatingUnknown* (*PFN_ComponentCreateInstance)(IUnknown* outer,
                                                                           IComponentFactory* factory,
                                                                           int32_t* result);

// One record per creatable class.
struct ComponentTemplate {
    const char* m_pszName;
    const _GUID* m_pClsid;
    const _GUID* m_pCategory;  // null = none
    PFN_ComponentCreateInstance CreateInstance;
};

typedef HRESULT (*PFN_DllGetInfo)(uint32_t* version, uint32_t* count, uint32_t* reserved);
typedef HRESULT (*PFN_DllGetComponentObject)(const ComponentTemplate** table, int32_t* count);
typedef HRESULT (*PFN_DllCanUnloadNow)();
typedef HRESULT (*PFN_DllCreateComponent)(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* factory,
                                          void** ppv);
typedef HRESULT (*PFN_DllInitFrameWork)(bool runserver, const wchar_t* pathList, const wchar_t* logDir);
typedef HRESULT (*PFN_DllReleaseFrameWork)();
typedef HRESULT (*PFN_DllGetInterface)(REFIID iid, void** ppv);

// Entry table of a module. The caller sets cbSize before calling ZMDll_<module>: a
// component module fills the first four entries and expects COMPONENTDLL_MODULE_SIZE, the
// framework module fills all seven and expects COMPONENTDLL_FRAMEWORK_SIZE.
struct ComponentDll {
    uint32_t cbSize;
    PFN_DllGetInfo GetInfo;
    PFN_DllGetComponentObject GetComponentObject;
    PFN_DllCanUnloadNow CanUnloadNow;
    PFN_DllCreateComponent CreateComponent;
    // framework module only
    PFN_DllInitFrameWork InitFrameWork;
    PFN_DllReleaseFrameWork ReleaseFrameWork;
    PFN_DllGetInterface GetInterface;
};

inline constexpr uint32_t COMPONENTDLL_MODULE_SIZE = offsetof(ComponentDll, InitFrameWork);
inline constexpr uint32_t COMPONENTDLL_FRAMEWORK_SIZE = sizeof(ComponentDll);
inline constexpr uint32_t COMPONENTDLL_VERSION = 0x01000001;
static_assert(COMPONENTDLL_MODULE_SIZE == 40 && COMPONENTDLL_FRAMEWORK_SIZE == 64, "entry table sizes");

typedef HRESULT (*PFN_ZMDll)(ComponentDll* table);

// Creates the first template whose class id equals clsid and asks it for iid. A failed
// query destroys the new object; success leaves it with the one reference held by *ppv.
HRESULT CPDllCreateComponent2(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* factory, void** ppv,
                              const ComponentTemplate* table, int32_t count);

// S_OK when no component object is alive, otherwise S_FALSE.
HRESULT CPDllCanUnloadNow();

// The GetInfo entry every module shares: version 0x01000001 and count 1.
HRESULT CPDllGetInfo(uint32_t* version, uint32_t* count, uint32_t* reserved);

// Defines the five entry functions of a component module from its template array
// g_ComponentTemplates_<module> and count g_cComponentTemplates_<module> (both declared
// before the macro). prepare (may be null) runs before each creation, e.g. to bind the
// module's logger; onUnload (may be null) runs when CanUnloadNow reports S_OK.
#define ZM_IMPLEMENT_COMPONENT_MODULE(module, prepare, onUnload)                                           \
    HRESULT WDllGetInfo_##module(uint32_t* version, uint32_t* count, uint32_t* reserved) {                 \
        return CPDllGetInfo(version, count, reserved);                                                     \
    }                                                                                                      \
    HRESULT WDllGetComponentObject_##module(const ComponentTemplate** table, int32_t* count) {             \
        if (table) *table = g_ComponentTemplates_##module;                                                 \
        if (count) *count = g_cComponentTemplates_##module;                                                \
        return S_OK;                                                                                       \
    }                                                                                                      \
    HRESULT WDllCanUnloadNow_##module() {                                                                  \
        HRESULT hr = CPDllCanUnloadNow();                                                                  \
        void (*unload)() = onUnload;                                                                       \
        if (hr == S_OK && unload) unload();                                                                \
        return hr;                                                                                         \
    }                                                                                                      \
    HRESULT WDllCreateComponent_##module(REFCLSID clsid, REFIID iid, IUnknown* outer,                      \
                                         IComponentFactory* factory, void** ppv) {                         \
        void (*prep)() = prepare;                                                                          \
        if (prep) prep();                                                                                  \
        return CPDllCreateComponent2(clsid, iid, outer, factory, ppv, g_ComponentTemplates_##module,       \
                                     g_cComponentTemplates_##module);                                      \
    }                                                                                                      \
    HRESULT ZMDll_##module(ComponentDll* table) {                                                          \
        if (!table) return E_POINTER;                                                                      \
        if (table->cbSize != COMPONENTDLL_MODULE_SIZE) return E_FAIL;                                      \
        table->GetInfo = WDllGetInfo_##module;                                                             \
        table->GetComponentObject = WDllGetComponentObject_##module;                                       \
        table->CanUnloadNow = WDllCanUnloadNow_##module;                                                   \
        table->CreateComponent = WDllCreateComponent_##module;                                             \
        return S_OK;                                                                                       \
    }

// Declares the five entry functions of a component module (for its header).
#define ZM_DECLARE_COMPONENT_MODULE(module)                                                                \
    HRESULT WDllGetInfo_##module(uint32_t* version, uint32_t* count, uint32_t* reserved);                 \
    HRESULT WDllGetComponentObject_##module(const ComponentTemplate** table, int32_t* count);             \
    HRESULT WDllCanUnloadNow_##module();                                                                   \
    HRESULT WDllCreateComponent_##module(REFCLSID clsid, REFIID iid, IUnknown* outer,                      \
                                         IComponentFactory* factory, void** ppv);                          \
    HRESULT ZMDll_##module(ComponentDll* table);
