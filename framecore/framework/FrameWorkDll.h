// Entry functions of the framework module. The framework object itself is made by the
// start-up code: it registers a maker with FWSetFrameWorkObjectMaker, and
// DllInitFrameWork_FrameWork uses it to create the one framework object of the process.
#pragma once

#include "framecore/framework/ComponentDll.h"

// {AB7DA4AA-3107-4347-A257-A4DCEFB66580}
inline constexpr _GUID CLSID_FrameWorkObject = {0xAB7DA4AA, 0x3107, 0x4347, {0xA2, 0x57, 0xA4, 0xDC, 0xEF, 0xB6, 0x65, 0x80}};

// Version text reported when the framework module creates a component.
inline constexpr const char* FRAMEWORK_VERSION_TEXT = "03.08.05.03";

namespace FRAMEWORKSDK {

// What DllInitFrameWork_FrameWork needs of the framework object: a component whose
// InitFrameWork starts the shared services. Releasing its last reference never deletes
// it: it lives until DllReleaseFrameWork_FrameWork.
class CFrameWorkRoot : public CFrameUnknown {
public:
    using CFrameUnknown::CFrameUnknown;
    virtual HRESULT InitFrameWork(bool runserver, const wchar_t* pathList, const wchar_t* logDir) = 0;
    uint32_t NonDelegatingRelease() override;
};

// Makes the framework object (no outer); null when it cannot.
typedef CFrameWorkRoot* (*PFN_FrameWorkObjectMaker)();

}  // namespace FRAMEWORKSDK

// Registers the maker used by DllInitFrameWork_FrameWork (null removes it).
void FWSetFrameWorkObjectMaker(FRAMEWORKSDK::PFN_FrameWorkObjectMaker maker);

extern const ComponentTemplate g_ComponentTemplates_FrameWork[];
extern const int32_t g_cComponentTemplates_FrameWork;
// The single framework object, or null.
extern FRAMEWORKSDK::CFrameWorkRoot* g_pFrameWork;

HRESULT DllGetInfo_FrameWork(uint32_t* version, uint32_t* count, uint32_t* reserved);
HRESULT DllGetComponentObject_FrameWork(const ComponentTemplate** table, int32_t* count);
HRESULT DllCanUnloadNow_FrameWork();
HRESULT DllCreateComponent_FrameWork(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* factory,
                                     void** ppv);
// S_OK at once when the framework object exists; otherwise creates it and returns the
// result of its InitFrameWork (a failed start leaves the object in place). E_UNEXPECTED
// when no maker is registered or it made nothing.
HRESULT DllInitFrameWork_FrameWork(bool runserver, const wchar_t* pathList, const wchar_t* logDir);
// Deletes the framework object (its destructor releases the services); always S_OK.
HRESULT DllReleaseFrameWork_FrameWork();
// The framework object's NonDelegatingQueryInterface; E_UNEXPECTED without framework.
HRESULT DllGetInterface_FrameWork(REFIID iid, void** ppv);
// Fills a 64-byte table with the seven entries above.
HRESULT ZMDll_FrameWork(ComponentDll* table);
