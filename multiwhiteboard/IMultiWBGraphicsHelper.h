// The component "MultiWBGraphicsHelper" of the whiteboard module: the app layer creates, fills
// and frees graphics objects through it before handing them to a whiteboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framecore/framework/FrameUnknown.h"
#include "multiwhiteboard/WBGraphicsObj.h"

namespace multiwhiteboard {

// {DEEB95A4-4E68-4968-9CFE-90C0F1E2F3E4}
inline constexpr _GUID CLSID_MultiWBGraphicsHelper = {
    0xDEEB95A4, 0x4E68, 0x4968, {0x9C, 0xFE, 0x90, 0xC0, 0xF1, 0xE2, 0xF3, 0xE4}};
// {175FF232-B605-4B66-9704-172B374D5F64}
inline constexpr _GUID IID_IMultiWBGraphicsHelper = {
    0x175FF232, 0xB605, 0x4B66, {0x97, 0x04, 0x17, 0x2B, 0x37, 0x4D, 0x5F, 0x64}};
// The whiteboard component's interface id, which Initialize asks its argument for.
// {175FF232-B605-4B66-9704-570BE74DAF64}
inline constexpr _GUID IID_IWMultiWhiteBoard = {
    0x175FF232, 0xB605, 0x4B66, {0x97, 0x04, 0x57, 0x0B, 0xE7, 0x4D, 0xAF, 0x64}};

class IMultiWBGraphicsHelper : public IUnknown {
public:
    // Keeps the whiteboard component. 1 for null; the query's error when it is no whiteboard.
    virtual HRESULT Initialize(IUnknown* whiteboard) = 0;
    virtual HRESULT Destroy() = 0;
    // WBDataHelper::AllocWBGraphicsObj.
    virtual WBGraphicsObj* AllocEmptyWBGraphicsObj(int32_t type) = 0;
    // A new object of the source's type with all of its content; null for a null source or a
    // type that cannot be allocated.
    virtual WBGraphicsObj* AllocWBGraphicsObj(const WBGraphicsObj* source) = 0;
    // Frees *obj; *obj is left as it is.
    virtual HRESULT FreeWBGraphincsObj(WBGraphicsObj** obj) = 0;

    // Each Modify call: null for a null obj; *obj unchanged and returned when every optional
    // argument is null, when *obj is null or not of the call's class; otherwise the given fields
    // are set and *obj returned.
    // A width is taken only when it is 2..8.
    virtual WBGraphicsObj* ModifyPointAttributes(WBGraphicsObj** obj, const std::vector<tagPOINT>* points,
                                                 const uint32_t* width, const uint32_t* color) = 0;
    // A style of 0 is not taken.
    virtual WBGraphicsObj* ModifyLineAttributes(WBGraphicsObj** obj, const WBLineStyle* style) = 0;
    virtual WBGraphicsObj* ModifyPlaneAttributes(WBGraphicsObj** obj, const WBFillMode* mode, const uint32_t* color,
                                                 const WBBrushStyle* style) = 0;
    virtual WBGraphicsObj* ModifyTextAttributes(WBGraphicsObj** obj, const char* text, const uint32_t* color,
                                                const tagLOGFONTA* font) = 0;
    virtual WBGraphicsObj* ModifyPictureAttributes(WBGraphicsObj** obj, const char* name, const uint32_t* pos,
                                                   const uint32_t* length) = 0;

    virtual WBLineStyle GetDefaultLineStyle() = 0;
    virtual uint8_t GetDefaultLineWidth() = 0;
    virtual HRESULT GetDefaultLineColor(uint32_t* color) = 0;
    virtual WBFillMode GetDefaultFillMode() = 0;
    virtual WBBrushStyle GetDefaultFillStyle() = 0;
    virtual HRESULT GetDefaultFillColor(uint32_t* color) = 0;
    virtual HRESULT GetDefaultTextColor(uint32_t* color) = 0;
    virtual HRESULT GetDefaultFont(tagLOGFONTA* font) = 0;
};

}  // namespace multiwhiteboard
