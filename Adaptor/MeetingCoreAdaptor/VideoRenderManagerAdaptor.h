// The screens' handle on one video render manager of the conference core: the remote one (index
// 0, the participants' video) or a local one (index 1 or more, the camera preview), with the
// render operations passed through, and the render managers' messages (event 4097 when a render
// shows its first picture) brought to the main loop as a call of the adaptor's target.
//
// Binding. A new adaptor is unbound and answers 0 to every render operation. Once one of the two
// binding calls was made it follows the core: every read of the manager first re-binds it
// (checkCurrentVideoRender), index 0 to the container's remote render manager, index 1 or more
// to the local render manager of that number, so an adaptor survives the core re-creating its
// managers. A negative index never re-binds. The managers are borrowed, never released.
//
// Messages. Each render added through the adaptor carries a notify record (mode 5, message id
// 200) whose user value is the adaptor's serial number, not its address: a render that outlives
// its adaptor cannot reach another adaptor made at the same address. The render callback (on a
// render thread) finds the adaptor's target and action in the table of live adaptors, builds the
// message ("nMsgID", "wParam" and "lParam" as their low 32 bits, "dwReserved") and posts it to
// the main loop without waiting; the posted task holds the target weakly and runs the action
// only if, on the main loop, the adaptor is still alive and the target still exists. Messages
// with another message id, for an adaptor gone, or without a main loop are dropped.
//
// Target and action belong to the adaptor, not to a render: each addRender or addLocalRender
// replaces them for every render it added. The owner removes its renders before dropping the
// adaptor (the adaptor keeps no list of them).
//
// Threads and locks. The adaptor is made, used and destroyed on the main thread; the render
// callback runs on render threads. One lock guards the table of live adaptors (their targets and
// actions): a leaf, held only to add, change, remove or copy an entry, never while calling the
// core, posting, or running an action; so an action may do anything, including destroying the
// adaptor that called it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/AudioDeviceAdaptor.h"
#include "Classes/records/AVAdaptorParamRecords.h"
#include "platform/foundation/Value.h"
#include "platform/quartz/Geometry.h"

struct IVideoRenderManager;

class VideoRenderManagerAdaptor {
public:
    // What a render message runs on the main loop: the target (alive for the call) and the
    // message dictionary.
    using RenderAction = std::function<void(const std::shared_ptr<void>& target, const zmplatform::Value& message)>;
    // An action calling a method of the target's class with the message.
    template <class T, class R>
    static RenderAction Action(R (T::*method)(const zmplatform::Value&)) {
        return [method](const std::shared_ptr<void>& target, const zmplatform::Value& message) {
            (static_cast<T*>(target.get())->*method)(message);
        };
    }

    // The render notify record's message id.
    static constexpr uint32_t kRenderMsgID = 200;

    VideoRenderManagerAdaptor();
    ~VideoRenderManagerAdaptor();
    VideoRenderManagerAdaptor(const VideoRenderManagerAdaptor&) = delete;
    VideoRenderManagerAdaptor& operator=(const VideoRenderManagerAdaptor&) = delete;

    // ---- binding ----
    // The bound manager, re-bound first (null while unbound or when the core has none).
    IVideoRenderManager* videoRenderManager();
    int64_t index() const { return m_index; }
    // Binds the local render manager of that number; true when there is one.
    bool setLocalRenderManagerWithIndex(int64_t index);
    // Binds the remote render manager (the index is not changed); true when there is one.
    bool setForRemoteRenderManager();
    void checkCurrentVideoRender();

    // ---- renders (0, nothing called, while no manager is bound) ----
    // Stores target and action, then adds a render of the view; its id, 0 when none was added.
    uint64_t addRender(void* view, std::weak_ptr<void> target, RenderAction action);
    // The same on local render manager 0, whatever the adaptor is bound to, also unbound.
    uint64_t addLocalRender(void* view, std::weak_ptr<void> target, RenderAction action);
    // These three also need the container's remote render manager (0 without it).
    int64_t removeRender(uint64_t renderID);
    int64_t pauseRender(uint64_t renderID, bool pause);
    int64_t setDisplayMode(uint64_t renderID, int32_t mode);
    int64_t setSyncTime(uint64_t renderID, PlaySyncTimeHolder* syncTime);
    int64_t write(uint64_t renderID, unsigned char* data, uint32_t dataLen);
    // left = x, top = y, right = x + width, bottom = y + height, each cut towards zero.
    int64_t setRenderPos(uint64_t renderID, const zmplatform::CGRect& rect);
    int64_t show(uint64_t renderID, bool showOrNot);
    // Texts reach the core as at most 255 wide characters.
    int64_t showText(uint64_t renderID, const std::string& text);
    int64_t onDraw(uint64_t renderID);
    int64_t savePicture(uint64_t renderID, const std::string& filePath);
    int64_t getState(uint64_t renderID, VideoRender_StateObj* state);
    int64_t showText2(uint64_t renderID, const std::string& text, uint32_t color, int32_t num, int32_t den,
                      int32_t xPos, int32_t yPos);
    int64_t showText3(uint64_t renderID, int32_t textIndex, const std::string& text, uint32_t color, int32_t num,
                      int32_t den, int32_t xPos, int32_t yPos);
    // The core reads and writes the low 32 bits of size; the high bits stay.
    int64_t readLastFrame(uint64_t renderID, unsigned char* buffer, uint64_t* size);
    int64_t setRenderWnd(uint64_t renderID, void* wnd);
    // Does nothing: 0.
    int64_t setRawDataCallback(uint64_t renderID, std::weak_ptr<void> target, RenderAction action);

    // The core's render callback (public for the render managers' notify records).
    static int RenderCallback(uint32_t msgID, uint64_t event, int64_t param, uint32_t reserved, uint64_t userData);

private:
    void SetTarget(std::weak_ptr<void> target, RenderAction action);
    uint64_t AddRenderTo(IVideoRenderManager* manager, void* view);

    const uint64_t m_serial;
    int64_t m_index = 0;
    bool m_chosen = false;  // a binding call was made: the adaptor follows the core
    IVideoRenderManager* m_manager = nullptr;  // borrowed
};
