#include "Classes/MeetingInside/More/MoreInvite.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/dispatch/Dispatch.h"

using namespace zmplatform;

namespace more {

namespace {
std::mutex& QueryLock() {
    static std::mutex lock;
    return lock;
}
RoomQuery& InstalledQuery() {
    static RoomQuery query;
    return query;
}
int64_t WebQuery(int32_t roomId, WebRequestBack<tagRoomDetailInfoObj> back, TimeOutBlock timedOut) {
    MeetingFrontManager& web = MeetingFrontManager::instance();
    const int64_t task = web.queryMeetingRoomInfo(roomId, std::move(back));
    if (task > 0) web.setTimeOutBlock(std::move(timedOut));
    return task;
}
}  // namespace

void setRoomQuery(RoomQuery query) {
    std::lock_guard<std::mutex> hold(QueryLock());
    InstalledQuery() = std::move(query);
}

void shareRoomLink(const std::shared_ptr<UIViewController>& page, const std::shared_ptr<UIView>& view,
                   const UIBarButtonItemRef& item) {
    RoomInfoObj room;
    ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(&room);
    ZMAppHUD::showBusyHUD();
    // Touched on the main thread only: the first ending wins.
    auto ended = std::make_shared<bool>(false);
    std::weak_ptr<UIViewController> weakPage = page;
    std::weak_ptr<UIView> weakView = view;
    auto finish = [ended, weakPage, weakView, item](const std::string& link, bool timedOut) {
        if (*ended) return;
        *ended = true;
        ZMAppHUD::stopBusyHUD();
        if (timedOut) {
            ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), ZMCommonString::getCommonStringByKey("QueryMeetingInfoTimeOut"));
            return;
        }
        auto pageNow = weakPage.lock();
        if (link.empty() || !pageNow) return;
        GlobalMethods::shareMeetingRoom(pageNow, weakView.lock(), item, link, false);
    };
    const int32_t roomId = static_cast<int32_t>(room.dwRoomID);
    RoomQuery query;
    {
        std::lock_guard<std::mutex> hold(QueryLock());
        query = InstalledQuery() ? InstalledQuery() : RoomQuery(WebQuery);
    }
    DispatchQueue::global(QoS::Background).async([roomId, finish, query] {
        const int64_t task = query(
            roomId,
            [finish](uint32_t, std::shared_ptr<tagRoomDetailInfoObj> detail) {
                std::string link;
                if (detail) link = !detail->nonRegUserAttendURL.empty() ? detail->nonRegUserAttendURL : detail->regUserAttendURL;
                DispatchQueue::main().async([finish, link] { finish(link, false); });
            },
            [finish] { DispatchQueue::main().async([finish] { finish(std::string(), true); }); });
        // Not sent: an answer without network came first (through the main queue too) or none comes.
        if (task <= 0) DispatchQueue::main().async([finish] { finish(std::string(), true); });
    });
}

}  // namespace more
