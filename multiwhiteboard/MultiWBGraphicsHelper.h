// The graphics helper component and the whiteboard module's entry functions.
#pragma once

#include "framecore/framework/ComponentDll.h"
#include "multiwhiteboard/IMultiWBGraphicsHelper.h"

namespace multiwhiteboard {

class IMultiWBGraphicsHelperImp : public IMultiWBGraphicsHelper, public FRAMEWORKSDK::CFrameUnknown {
public:
    IMultiWBGraphicsHelperImp(IUnknown* outer, IComponentFactory* factory);
    ~IMultiWBGraphicsHelperImp() override;

    // Null with E_FAIL in *result without a factory.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT Initialize(IUnknown* whiteboard) override;
    HRESULT Destroy() override;
    WBGraphicsObj* AllocEmptyWBGraphicsObj(int32_t type) override;
    WBGraphicsObj* AllocWBGraphicsObj(const WBGraphicsObj* source) override;
    HRESULT FreeWBGraphincsObj(WBGraphicsObj** obj) override;
    WBGraphicsObj* ModifyPointAttributes(WBGraphicsObj** obj, const std::vector<tagPOINT>* points,
                                         const uint32_t* width, const uint32_t* color) override;
    WBGraphicsObj* ModifyLineAttributes(WBGraphicsObj** obj, const WBLineStyle* style) override;
    WBGraphicsObj* ModifyPlaneAttributes(WBGraphicsObj** obj, const WBFillMode* mode, const uint32_t* color,
                                         const WBBrushStyle* style) override;
    WBGraphicsObj* ModifyTextAttributes(WBGraphicsObj** obj, const char* text, const uint32_t* color,
                                        const tagLOGFONTA* font) override;
    WBGraphicsObj* ModifyPictureAttributes(WBGraphicsObj** obj, const char* name, const uint32_t* pos,
                                           const uint32_t* length) override;
    WBLineStyle GetDefaultLineStyle() override;
    uint8_t GetDefaultLineWidth() override;
    HRESULT GetDefaultLineColor(uint32_t* color) override;
    WBFillMode GetDefaultFillMode() override;
    WBBrushStyle GetDefaultFillStyle() override;
    HRESULT GetDefaultFillColor(uint32_t* color) override;
    HRESULT GetDefaultTextColor(uint32_t* color) override;
    HRESULT GetDefaultFont(tagLOGFONTA* font) override;

private:
    IUnknown* m_whiteboard = nullptr;   // held with a reference; kept, not used
};

}  // namespace multiwhiteboard

ZM_DECLARE_COMPONENT_MODULE(MultiWhiteBoard)
