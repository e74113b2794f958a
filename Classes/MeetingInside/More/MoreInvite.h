// The room's join link shared from a meeting page: the busy overlay, the room query from a
// background queue of the lowest priority, then, on the main thread, the overlay hidden and the
// share sheet opened with the unregistered users' link (the registered users' one when that is
// empty) when the answer has one. A query that times out, or that is not sent at all (a
// private login server, a signed-out user), ends the overlay with the tip
// "QueryMeetingInfoTimeOut"; an answer without network (10000) or without a link only ends it.
// Exactly one ending per call; the page is held weakly (gone: no share sheet).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace more {

// The room query: MeetingFrontManager's queryMeetingRoomInfo (its answer and refusals), with
// the time-out callback attached right after a filed request. Replaceable (tests); an empty
// one puts the web bridge's back. Any thread; copied under a lock of its own, called without
// it on a background queue.
using RoomQuery = std::function<int64_t(int32_t roomId, WebRequestBack<tagRoomDetailInfoObj> back, TimeOutBlock timedOut)>;
void setRoomQuery(RoomQuery query);

void shareRoomLink(const std::shared_ptr<zmplatform::UIViewController>& page, const std::shared_ptr<zmplatform::UIView>& view,
                   const zmplatform::UIBarButtonItemRef& item);

}  // namespace more
