#include "multiwhiteboard/MultiWBGraphicsHelper.h"

#include "framecore/framework/FrameLog.h"
#include "multiwhiteboard/WBLog.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "multiwhiteboard/MultiWhiteBoardImp.h"
#include "multiwhiteboard/RemoteFileConvert.h"

namespace multiwhiteboard {

IMultiWBGraphicsHelperImp::IMultiWBGraphicsHelperImp(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("MultiWhiteBoard", outer, factory) {}

IMultiWBGraphicsHelperImp::~IMultiWBGraphicsHelperImp() {
    if (m_whiteboard) m_whiteboard->Release();
    // The last helper lets go of the module log: a framework started later binds its own.
    WB_ReleaseLog();
}

FRAMEWORKSDK::INonDelegatingUnknown* IMultiWBGraphicsHelperImp::CreateInstance(IUnknown* outer,
                                                                             IComponentFactory* factory,
                                                                             int32_t* result) {
    if (factory == nullptr) {
        if (result) *result = E_FAIL;
        return nullptr;
    }
    WB_InitLog(factory);
    auto* helper = new IMultiWBGraphicsHelperImp(outer, factory);
    WB_LOG("IMultiWBGraphicsHelperImp::CreateInstance %p.\n", static_cast<void*>(helper));
    if (result) *result = S_OK;
    return helper;
}

HRESULT IMultiWBGraphicsHelperImp::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv && iid == IID_IMultiWBGraphicsHelper)
        return GetComponentInterface(static_cast<IMultiWBGraphicsHelper*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT IMultiWBGraphicsHelperImp::Initialize(IUnknown* whiteboard) {
    if (whiteboard == nullptr) {
        WB_LOG("IMultiWBGraphicsHelperImp::Initialize Fail.\n");
        return 1;
    }
    IUnknown* board = nullptr;
    const HRESULT hr = whiteboard->QueryInterface(IID_IWMultiWhiteBoard, reinterpret_cast<void**>(&board));
    if (FAILED(hr) || board == nullptr) {
        WB_LOG("IMultiWBGraphicsHelperImp::Initialize Fail2.\n");
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (m_whiteboard) m_whiteboard->Release();
    m_whiteboard = board;
    WB_LOG("IMultiWBGraphicsHelperImp::Initialize :%p.\n", static_cast<void*>(board));
    return S_OK;
}

HRESULT IMultiWBGraphicsHelperImp::Destroy() {
    WB_LOG("IMultiWBGraphicsHelperImp::Destroy .\n");
    return S_OK;
}

WBGraphicsObj* IMultiWBGraphicsHelperImp::AllocEmptyWBGraphicsObj(int32_t type) {
    WB_LOG("IMultiWBGraphicsHelperImp::AllocEmptyWBGraphicsObj :%d .\n", type);
    return WBDataHelper::AllocWBGraphicsObj(type);
}

WBGraphicsObj* IMultiWBGraphicsHelperImp::AllocWBGraphicsObj(const WBGraphicsObj* source) {
    if (source == nullptr) {
        WB_LOG("IMultiWBGraphicsHelperImp::AllocWBGraphicsObj Fail.\n");
        return nullptr;
    }
    WB_LOG("IMultiWBGraphicsHelperImp::AllocWBGraphicsObj :%u ,%d.\n", source->m_id, source->m_obj_type);
    WBGraphicsObj* obj = WBDataHelper::AllocWBGraphicsObj(source->m_obj_type);
    if (obj != nullptr && WBDataHelper::AutoDeepCopy(obj, source) == nullptr) {
        // The source is not of the class its type names: nothing sound to hand out.
        delete obj;
        return nullptr;
    }
    return obj;
}

HRESULT IMultiWBGraphicsHelperImp::FreeWBGraphincsObj(WBGraphicsObj** obj) {
    WB_LOG("IMultiWBGraphicsHelperImp::FreeWBGraphincsObj .\n");
    if (obj) WBDataHelper::FreeWBGraphicsObj(*obj);
    return S_OK;
}

namespace {
// The checks every Modify call shares: the object as T, or null with `*out` the value to
// return.
template <class T>
T* ModifyTarget(const char* name, WBGraphicsObj** obj, bool anyGiven, WBGraphicsObj** out) {
    *out = nullptr;
    if (obj == nullptr) {
        WB_LOG("IMultiWBGraphicsHelperImp::%s Fail .\n", name);
        return nullptr;
    }
    *out = *obj;
    if (!anyGiven) {
        WB_LOG("IMultiWBGraphicsHelperImp::%s Fail2 .\n", name);
        return nullptr;
    }
    return dynamic_cast<T*>(*obj);
}
}  // namespace

WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyPointAttributes(WBGraphicsObj** obj,
                                                                const std::vector<tagPOINT>* points,
                                                                const uint32_t* width, const uint32_t* color) {
    WBGraphicsObj* result;
    auto* target = ModifyTarget<WBPointGraphics>("ModifyPointAttributes", obj, points || width || color, &result);
    if (target == nullptr) return result;
    if (points) target->m_point = *points;
    if (width && *width >= 2 && *width <= 8) target->m_point_width = static_cast<uint8_t>(*width);
    if (color) target->m_point_color = *color;
    WB_LOG("IMultiWBGraphicsHelperImp::ModifyPointAttributes :%p .\n", static_cast<void*>(target));
    return result;
}

WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyLineAttributes(WBGraphicsObj** obj, const WBLineStyle* style) {
    WBGraphicsObj* result;
    auto* target = ModifyTarget<WBLineGraphics>("ModifyLineAttributes", obj, style != nullptr, &result);
    if (target == nullptr) return result;
    if (*style != 0) target->m_line_style = *style;
    WB_LOG("IMultiWBGraphicsHelperImp::ModifyLineAttributes :%p .\n", static_cast<void*>(target));
    return result;
}

WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyPlaneAttributes(WBGraphicsObj** obj, const WBFillMode* mode,
                                                                const uint32_t* color, const WBBrushStyle* style) {
    WBGraphicsObj* result;
    auto* target = ModifyTarget<WBPlaneGraphics>("ModifyPlaneAttributes", obj, mode || color || style, &result);
    if (target == nullptr) return result;
    if (mode) target->m_fill_mode = *mode;
    if (color) target->m_brush_color = *color;
    if (style) target->m_brush_style = *style;
    WB_LOG("IMultiWBGraphicsHelperImp::ModifyPlaneAttributes :%p .\n", static_cast<void*>(target));
    return result;
}

WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyTextAttributes(WBGraphicsObj** obj, const char* text,
                                                               const uint32_t* color, const tagLOGFONTA* font) {
    WBGraphicsObj* result;
    auto* target = ModifyTarget<WBTextGraphics>("ModifyTextAttributes", obj, text || color || font, &result);
    if (target == nullptr) return result;
    if (text) target->m_text = text;
    if (color) target->m_text_color = *color;
    if (font) target->m_font = *font;
    WB_LOG("IMultiWBGraphicsHelperImp::ModifyTextAttributes :%p .\n", static_cast<void*>(target));
    return result;
}

WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyPictureAttributes(WBGraphicsObj** obj, const char* name,
                                                                  const uint32_t* pos, const uint32_t* length) {
    WBGraphicsObj* result;
    auto* target = ModifyTarget<WBPictureGraphics>("ModifyPictureAttributes", obj, name || pos || length, &result);
    if (target == nullptr) return result;
    if (name) target->m_file_name = name;
    if (pos) target->m_file_stream_pos = *pos;
    if (length) target->m_file_stream_length = *length;
    WB_LOG("IMultiWBGraphicsHelperImp::ModifyPictureAttributes :%p .\n", static_cast<void*>(target));
    return result;
}

WBLineStyle IMultiWBGraphicsHelperImp::GetDefaultLineStyle() {
    WB_LOG("IMultiWBGraphicsHelperImp::GetDefaultLineStyle .\n");
    return WBDataHelper::GetDefaultLineStyle();
}
uint8_t IMultiWBGraphicsHelperImp::GetDefaultLineWidth() {
    WB_LOG("IMultiWBGraphicsHelperImp::GetDefaultLineWidth .\n");
    return WBDataHelper::GetDefaultLineWidth();
}
HRESULT IMultiWBGraphicsHelperImp::GetDefaultLineColor(uint32_t* color) {
    WB_LOG("IMultiWBGraphicsHelperImp::GetDefaultLineColor .\n");
    WBDataHelper::GetDefaultLineColor(color);
    return S_OK;
}
WBFillMode IMultiWBGraphicsHelperImp::GetDefaultFillMode() {
    WB_LOG("IMultiWBGraphicsHelperImp::GetDefaultFillMode .\n");
    return WBDataHelper::GetDefaultFillMode();
}
WBBrushStyle IMultiWBGraphicsHelperImp::GetDefaultFillStyle() {
    WB_LOG("IMultiWBGraphicsHelperImp::GetDefaultFillStyle .\n");
    return WBDataHelper::GetDefaultFillStyle();
}
HRESULT IMultiWBGraphicsHelperImp::GetDefaultFillColor(uint32_t* color) {
    WB_LOG("IMultiWBGraphicsHelperImp::GetDefaultFillColor .\n");
    WBDataHelper::GetDefaultFillColor(color);
    return S_OK;
}
HRESULT IMultiWBGraphicsHelperImp::GetDefaultTextColor(uint32_t* color) {
    WB_LOG("IMultiWBGraphicsHelperImp::GetDefaultTextColor .\n");
    WBDataHelper::GetDefaultTextColor(color);
    return S_OK;
}
HRESULT IMultiWBGraphicsHelperImp::GetDefaultFont(tagLOGFONTA* font) {
    WB_LOG("IMultiWBGraphicsHelperImp::GetDefaultFont .\n");
    WBDataHelper::GetDefaultFont(font);
    return S_OK;
}

}  // namespace multiwhiteboard

namespace {

void UnloadModule() { multiwhiteboard::WB_ReleaseLog(); }

}  // namespace

const ComponentTemplate g_ComponentTemplates_MultiWhiteBoard[] = {
    {"MultiWhiteBoard", &multiwhiteboard::CLSID_WMultiWhiteBoard, nullptr,
     &multiwhiteboard::IMultiWhiteBoardImp::CreateInstance},
    {"MultiWBGraphicsHelper", &multiwhiteboard::CLSID_MultiWBGraphicsHelper, nullptr,
     &multiwhiteboard::IMultiWBGraphicsHelperImp::CreateInstance},
    {"RemoteFileConvert", &multiwhiteboard::CLSID_RemoteFileConvert, nullptr,
     &multiwhiteboard::IRemoteFileConvertImp::CreateInstance},
};
const int32_t g_cComponentTemplates_MultiWhiteBoard = 3;

ZM_IMPLEMENT_COMPONENT_MODULE(MultiWhiteBoard, nullptr, UnloadModule)
