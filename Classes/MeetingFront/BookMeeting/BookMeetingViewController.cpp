#include "Classes/MeetingFront/BookMeeting/BookMeetingViewController.h"

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/RoomList/RoomListViewController.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

int64_t UserId() {
    auto info = MeetingFrontService::instance().userInfoObj();
    return info ? info->userId : 0;
}

std::string Token() { return MeetingManagerAdaptor::instance().getAccountAuthentication(); }

}  // namespace

namespace bookmeeting {

void Reply(ZMWebViewController& screen, const TQProtocolModel& message, const Value& data) {
    TQProtocolModel reply = message;
    reply.data = data;
    reply.type = 0;
    if (std::optional<std::string> json = reply.toJson()) screen.sendMessageToWeb(*json);
}

void ShareFromAnchor(ZMWebViewController& screen, const TQProtocolModel& message, double x, double y) {
    const Value* url = message.data && message.data->type() == Value::Type::Dict ? message.data->find("url") : nullptr;
    if (!url || url->type() != Value::Type::Text) {
        debugPrint("popMeetingShare without a url: nothing shared");
        return;
    }
    auto anchor = make<UIButton>();
    anchor->setFrame(CGRectMake(x, y, BookMeetingViewController::kAnchorSize, BookMeetingViewController::kAnchorSize));
    anchor->setHidden(true);
    screen.view()->addSubview(anchor);
    GlobalMethods::shareMeetingRoom(std::static_pointer_cast<UIViewController>(screen.shared_from_this()), anchor, nullptr, url->asText(), true);
}

}  // namespace bookmeeting

// ---- booking page ----

void BookMeetingViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<BookMeetingViewController>(kClassName);
    if (!classes.has(BookMeetingDetailViewController::kClassName))
        classes.add<BookMeetingDetailViewController>(BookMeetingDetailViewController::kClassName);
}

BookMeetingViewController::~BookMeetingViewController() { debugPrint("~BookMeetingViewController"); }

const ZMWebViewController::PageHandlers& BookMeetingViewController::pageHandlers() const {
    static const PageHandlers handlers = [] {
        PageHandlers h = basePageHandlers();
        h.add("initPage:", [](ZMWebViewController& c, const Value& m) {
            static_cast<BookMeetingViewController&>(c).initPage(TQProtocolModel::fromValue(m));
        });
        h.add("popMeetingShare:", [](ZMWebViewController& c, const Value& m) {
            static_cast<BookMeetingViewController&>(c).popMeetingShare(TQProtocolModel::fromValue(m));
        });
        h.add("copyInvitation:", [](ZMWebViewController& c, const Value& m) {
            static_cast<BookMeetingViewController&>(c).copyInvitation(TQProtocolModel::fromValue(m));
        });
        return h;
    }();
    return handlers;
}

void BookMeetingViewController::viewDidLoad() {
    // The host loads the page by this name in its own viewDidLoad.
    setPage(std::string(kPageKey));
    ZMWebViewController::viewDidLoad();
}

BookMeetingInitData BookMeetingViewController::makeInitData() const {
    BookMeetingInitData data;
    data.token = Token();
    LoginParamObj param;
    if (MeetingFrontService::instance().getCachedLoginParam(&param)) data.nickName = param.strLastNickName.value_or("");
    data.userId = UserId();
    return data;
}

void BookMeetingViewController::initPage(const TQProtocolModel& message) {
    bookmeeting::Reply(*this, message, makeInitData().toValue());
}

void BookMeetingViewController::popMeetingShare(const TQProtocolModel& message) {
    const CGRect screen = UIScreen::mainScreen().bounds();
    bookmeeting::ShareFromAnchor(*this, message, screen.size.width - kAnchorSize - kAnchorInset, kAnchorInset);
}

void BookMeetingViewController::copyInvitation(const TQProtocolModel&) {}

// ---- detail page ----

void BookMeetingDetailViewController::registerClasses() { BookMeetingViewController::registerClasses(); }

BookMeetingDetailViewController::~BookMeetingDetailViewController() {
    m_forwards.dispose();
    debugPrint("~BookMeetingDetailViewController");
}

const ZMWebViewController::PageHandlers& BookMeetingDetailViewController::pageHandlers() const {
    static const PageHandlers handlers = [] {
        PageHandlers h = basePageHandlers();
        h.add("initPage:", [](ZMWebViewController& c, const Value& m) {
            static_cast<BookMeetingDetailViewController&>(c).initPage(TQProtocolModel::fromValue(m));
        });
        h.add("popMeetingShare:", [](ZMWebViewController& c, const Value& m) {
            static_cast<BookMeetingDetailViewController&>(c).popMeetingShare(TQProtocolModel::fromValue(m));
        });
        h.add("startMeeting:", [](ZMWebViewController& c, const Value& m) {
            static_cast<BookMeetingDetailViewController&>(c).startMeeting(TQProtocolModel::fromValue(m));
        });
        return h;
    }();
    return handlers;
}

void BookMeetingDetailViewController::viewDidLoad() {
    setPage(std::string(kPageKey));
    ZMWebViewController::viewDidLoad();
    // Before the screen's own bindings: the list base wires the join command made here.
    if (auto vm = listViewModel()) {
        vm->bindViewModel();
        std::weak_ptr<ZMMeetingListModel> weak = vm;
        m_forwards.add(vm->joinMeetingCommand()->errors().subscribe([weak](const Error& e) {
            if (auto model = weak.lock()) model->errors().sendNext(e);
        }));
    }
}

BookMeetingDetailInitData BookMeetingDetailViewController::makeInitData() const {
    BookMeetingDetailInitData data;
    data.token = Token();
    data.room = roomID;
    data.userId = UserId();
    data.openAudio = 0;
    data.openCamera = 0;
    return data;
}

void BookMeetingDetailViewController::initPage(const TQProtocolModel& message) {
    bookmeeting::Reply(*this, message, makeInitData().toValue());
}

void BookMeetingDetailViewController::popMeetingShare(const TQProtocolModel& message) {
    const CGRect screen = UIScreen::mainScreen().bounds();
    bookmeeting::ShareFromAnchor(*this, message, BookMeetingViewController::kAnchorInset,
                                 screen.size.height - BookMeetingViewController::kAnchorSize -
                                     BookMeetingViewController::kAnchorInset);
}

void BookMeetingDetailViewController::startMeeting(const TQProtocolModel&) {
    auto room = std::make_shared<TagRoomInfoObj>();
    room->roomId = roomID;
    room->nodeID.clear();
    if (NetworkConfigUtils::isWWEnterWithWWAN()) {
        consumeTrafficHint(room);
        return;
    }
    if (auto vm = listViewModel()) vm->joinMeetingCommand()->execute(room);
}
