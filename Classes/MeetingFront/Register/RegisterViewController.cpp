#include "Classes/MeetingFront/Register/RegisterViewController.h"

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/Register/RegisterUserVC.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

bool IsWebAddress(const std::string& url) {
    auto starts = [&](const char* prefix) {
        size_t n = std::char_traits<char>::length(prefix);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

std::optional<std::string> TextMember(const Value& dict, const char* key) {
    const Value* v = dict.find(key);
    if (!v || v->isNull()) return std::nullopt;
    if (v->type() == Value::Type::Text) return v->asText();
    if (v->isNumber()) return v->toJson();
    return std::nullopt;
}

}  // namespace

Value RegisterInitData::toValue() const {
    Value v = TQDataModel::toValue();
    v.set("clientVersion", Value(clientVersion));
    v.set("clientSource", Value(clientSource));
    v.set("agentCode", Value(agentCode));
    return v;
}

std::shared_ptr<RegisterViewController> RegisterViewController::initWithBlock(SuccessBlock block) {
    auto vc = make<RegisterViewController>();
    vc->m_registerSuccessBlock = std::move(block);
    return vc;
}

void RegisterViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has("RegisterViewController")) classes.add<RegisterViewController>("RegisterViewController");
}

RegisterViewController::~RegisterViewController() { debugPrint("~RegisterViewController"); }

const ZMWebViewController::PageHandlers& RegisterViewController::pageHandlers() const {
    static const PageHandlers handlers = [] {
        PageHandlers h = basePageHandlers();
        h.add("initPage:", [](ZMWebViewController& c, const Value& m) {
            static_cast<RegisterViewController&>(c).initPage(TQProtocolModel::fromValue(m));
        });
        h.add("registSuccess:", [](ZMWebViewController& c, const Value& m) {
            static_cast<RegisterViewController&>(c).registSuccess(TQProtocolModel::fromValue(m));
        });
        h.add("openUrl:", [](ZMWebViewController& c, const Value& m) {
            static_cast<RegisterViewController&>(c).openUrl(TQProtocolModel::fromValue(m));
        });
        return h;
    }();
    return handlers;
}

void RegisterViewController::viewDidLoad() {
    setPage(std::string(kPageKey));
    ZMWebViewController::viewDidLoad();
    // Sign-up by phone number instead.
    std::weak_ptr<RegisterViewController> weak = std::static_pointer_cast<RegisterViewController>(shared_from_this());
    auto phone = std::make_shared<UIBarButtonItem>(getCommonStringByKey("phoneRegister"), UIBarButtonItemStyle::Plain, [weak] {
        if (auto self = weak.lock()) self->go2PhoneRegister();
    });
    phone->accessibilityIdentifier = "phoneRegister";
    navigationItem().setRightBarButtonItem(phone);
}

void RegisterViewController::go2PhoneRegister() {
    if (UINavigationController* nav = navigationController()) nav->pushViewController(make<RegisterUserVC>(), true);
}

void RegisterViewController::initPage(const TQProtocolModel& message) {
    RegisterInitData data;
    data.clientVersion = UserDefaults::standard().value("CFBundleVersion").asText();
    data.clientSource = "iOS";
    data.agentCode = MeetingManagerAdaptor::instance().getChannelCode();
    TQProtocolModel reply = message;
    reply.data = data.toValue();
    reply.type = 0;
    if (std::optional<std::string> json = reply.toJson()) sendMessageToWeb(*json);
}

void RegisterViewController::registSuccess(const TQProtocolModel& message) {
    // One account per page: a report that comes again (the page posted twice before the
    // screen went) is not handed on a second time.
    if (m_reported) return;
    m_reported = true;
    std::optional<std::string> userName, password;
    if (message.data) {
        userName = TextMember(*message.data, "userName");
        password = TextMember(*message.data, "passWord");
    } else {
        debugPrint("registSuccess without data");
    }
    if (m_registerSuccessBlock) m_registerSuccessBlock(userName, password);
    else debugPrint("registSuccess: no callback");
    if (UINavigationController* nav = navigationController()) nav->popViewController(false);
}

void RegisterViewController::openUrl(const TQProtocolModel& message) {
    const std::optional<std::string> url = message.data ? TextMember(*message.data, "url") : std::nullopt;
    // Only web addresses leave the app: a page must not hand the system another scheme.
    if (!url || !IsWebAddress(*url)) {
        debugPrint("openUrl: not a web address");
        return;
    }
    UIApplication::sharedApplication().openURL(*url);
}
