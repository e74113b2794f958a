#include "ZODudu/WVideo/Render/IOSRenderView.h"

#include <string>
#include <vector>

#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/video/PlatformInfo.h"

namespace wvideo {

namespace {

using ViewHolder = std::shared_ptr<VideoRenderEx>;

ViewHolder* Holder(void* view) { return static_cast<ViewHolder*>(view); }

void OnMainThread(const std::function<void()>& fn) {
    const zmplatform::DispatchQueue main = zmplatform::DispatchQueue::main();
    if (!main.alive() || !main.sync(fn)) {
        if (!zmplatform::DispatchQueue::main().alive()) fn();
    }
}

}  // namespace

std::shared_ptr<VideoRenderEx> IOSRenderView_View(void* view) { return view != nullptr ? *Holder(view) : nullptr; }

}  // namespace wvideo

using wvideo::VideoRenderEx;

extern "C" {

void* IOSRenderView_Create(void* parent) {
    if (parent == nullptr) return nullptr;
    return new wvideo::ViewHolder(VideoRenderEx::initWithParentView(static_cast<zmplatform::UIView*>(parent)));
}

void IOSRenderView_SetParent(void* view, void* parent) {
    if (view == nullptr) return;
    (*wvideo::Holder(view))->setParentView(static_cast<zmplatform::UIView*>(parent));
}

void IOSRenderView_Draw(void* view, unsigned char* data, unsigned int length, int width, int height) {
    if (view == nullptr || data == nullptr) return;
    (*wvideo::Holder(view))->renderTextures(std::vector<uint8_t>(data, data + length), {double(width), double(height)});
}

void IOSRenderView_Destroy(void* view) {
    if (view == nullptr) return;
    wvideo::ViewHolder* holder = wvideo::Holder(view);
    wvideo::OnMainThread([&] { (*holder)->removeFromSuperview(); });
    delete holder;
}

void IOSRenderView_GetRect(void* view, int* left, int* top, int* right, int* bottom) {
    if (view == nullptr) return;
    const zmplatform::CGSize size = (*wvideo::Holder(view))->viewBounds().size;
    if (left != nullptr) *left = 0;
    if (top != nullptr) *top = 0;
    if (right != nullptr) *right = int(size.width);
    if (bottom != nullptr) *bottom = int(size.height);
}

void IOSRenderView_GetDisplayRect(int* left, int* top, int* right, int* bottom) {
    const zmplatform::ScreenRect screen = zmplatform::PlatformInfo::shared().bounds();
    if (left != nullptr) *left = 0;
    if (top != nullptr) *top = 0;
    if (right != nullptr) *right = int(screen.width);
    if (bottom != nullptr) *bottom = int(screen.height);
}

float IOSRenderView_PixelsPerInch() {
    const zmplatform::PlatformInfo& info = zmplatform::PlatformInfo::shared();
    const float scale = float(info.screenScale());
    const std::string model = info.machineModel();
    const auto listed = [&model](std::initializer_list<const char*> models) {
        for (const char* m : models) {
            if (model == m) return true;
        }
        return false;
    };
    switch (info.idiom()) {
        case zmplatform::DeviceIdiom::Pad:
            if (listed({"iPad2,5", "iPad2,6", "iPad2,7", "iPad4,4", "iPad4,5", "iPad4,6", "iPad4,7", "iPad4,8", "iPad4,9",
                        "iPad5,1", "iPad5,2"})) {
                return 163 * scale;
            }
            return 132 * scale;
        case zmplatform::DeviceIdiom::Phone:
            if (listed({"iPhone7,1", "iPhone8,2", "iPhone9,2", "iPhone9,4", "iPhone10,2", "iPhone10,5"})) return 401;
            if (listed({"iPhone10,3", "iPhone10,6", "iPhone11,2", "iPhone11,4", "iPhone11,6"})) return 458;
            return 163 * scale;
        default:
            return 160 * scale;
    }
}

void IOSRenderView_GetMonitorSize(double* width, double* height) {
    if (width == nullptr || height == nullptr) return;
    const zmplatform::ScreenRect native = zmplatform::PlatformInfo::shared().nativeBounds();
    const float ppi = IOSRenderView_PixelsPerInch();
    *width = ppi > 0 ? native.width / ppi : 0;
    *height = ppi > 0 ? native.height / ppi : 0;
}

void IOSRenderView_SetDisplayMode(void* view, int mode) {
    if (view == nullptr) return;
    (*wvideo::Holder(view))->setFillMode(mode == 3 ? 2 : mode == 2 ? 1 : 0);
}

}  // extern "C"
