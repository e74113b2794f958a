#include "Classes/MeetingFront/ZMFileFolder/ZMFileShareWebController.h"

#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/ClassRegistry.h"

using namespace zmplatform;

namespace {

std::function<std::string()>& ShareTokenSource() {
    static std::function<std::string()> source;
    return source;
}

std::string ShareToken() {
    const auto& source = ShareTokenSource();
    return source ? source() : MeetingManagerAdaptor::instance().getAccountAuthentication();
}

}  // namespace

Value FileShareInitData::toValue() const {
    Value v = TQDataModel::toValue();
    v.set("token", Value(token));
    v.set("type", Value(type));
    v.set("manual", Value(manual));
    v.set("returnViewer", Value(returnViewer));
    v.set("resource", resource);
    v.set("viewer", viewer);
    return v;
}

void ZMFileShareWebController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<ZMFileShareWebController>(kClassName);
}

void ZMFileShareWebController::setTokenSource(std::function<std::string()> source) { ShareTokenSource() = std::move(source); }

ZMFileShareWebController::~ZMFileShareWebController() { debugPrint("~ZMFileShareWebController"); }

const ZMWebViewController::PageHandlers& ZMFileShareWebController::pageHandlers() const {
    static const PageHandlers handlers = [] {
        PageHandlers h = basePageHandlers();
        h.add("initPage:", [](ZMWebViewController& c, const Value& m) {
            static_cast<ZMFileShareWebController&>(c).initPage(TQProtocolModel::fromValue(m));
        });
        h.add("shareFinished:", [](ZMWebViewController& c, const Value& m) {
            static_cast<ZMFileShareWebController&>(c).shareFinished(TQProtocolModel::fromValue(m));
        });
        return h;
    }();
    return handlers;
}

void ZMFileShareWebController::viewDidLoad() {
    setPage(std::string(kPageKey));
    ZMWebViewController::viewDidLoad();
}

void ZMFileShareWebController::initPage(const TQProtocolModel& message) {
    FileShareInitData data;
    data.token = ShareToken();
    data.type = kShareType;
    data.manual = 1;
    data.returnViewer = 1;
    data.resource = resourceArr;
    data.viewer = Value::Array();
    TQProtocolModel reply = message;
    reply.data = data.toValue();
    reply.type = 0;
    if (std::optional<std::string> json = reply.toJson()) sendMessageToWeb(*json);
}

void ZMFileShareWebController::shareFinished(const TQProtocolModel& message) {
    if (!message.data) {
        debugPrint("shareFinished without data");
        return;
    }
    const Value& d = *message.data;
    const Value& result = d["result"];
    const Value& type = d["type"];
    const bool zero = (result.isNumber() && result.asDouble() == 0) ||
                      (result.type() == Value::Type::Text && result.asText() == "0");
    const bool done = zero && type.type() == Value::Type::Text && type.asText() == kShareType;
    if (!done) return;
    const Value& viewer = d["viewer"];
    // Receivers come as a list of user ids; anything else names nobody to share with.
    if (viewer.type() != Value::Type::Array) {
        debugPrint("shareFinished: the receivers are not a list");
        return;
    }
    // One share per page: a report posted again (a double tap on the page's button) sends nothing.
    if (m_shareHandedOver) {
        debugPrint("shareFinished: the share was already sent");
        return;
    }
    std::vector<int64_t> viewers;
    for (const Value& v : viewer.asArray()) {
        if (v.type() == Value::Type::Int || v.type() == Value::Type::UInt) viewers.push_back(v.asInt());
        else if (v.type() == Value::Type::Double && v.asDouble() == static_cast<double>(v.asInt())) viewers.push_back(v.asInt());
    }
    if (!shareFinishedBlock) return;
    m_shareHandedOver = true;
    shareFinishedBlock(viewers);
}
