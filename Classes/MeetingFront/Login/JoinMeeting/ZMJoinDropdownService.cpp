#include "Classes/MeetingFront/Login/JoinMeeting/ZMJoinDropdownService.h"

#include <algorithm>
#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/records/AppShell.h"
#include "platform/Console.h"
#include "platform/foundation/UserDefaults.h"

using namespace zmplatform;

namespace {

ZMJoinDropdownService::Hooks HistoryDefaults() {
    ZMJoinDropdownService::Hooks h;
    h.defaults = []() -> UserDefaults& { return MeetingFrontService::instance().defaults(); };
    h.serverAddress = [] {
        auto info = MeetingFrontService::instance().currentInfo();
        return info ? info->address : std::string();
    };
    h.isLogOut = [] {
        auto flags = AppDelegateFlags::shared();
        return !flags || flags->isLogOut;
    };
    h.facade = []() -> MeetingFrontManager& { return MeetingFrontManager::instance(); };
    return h;
}

ZMJoinDropdownService::Hooks& HistoryHooks() {
    static ZMJoinDropdownService::Hooks* hooks = new ZMJoinDropdownService::Hooks(HistoryDefaults());
    return *hooks;
}

// The first stored elements that unarchive, in stored order, at most the list's length (a file
// edited by hand may hold any number).
ZMJoinDropdownService::Entries ReadEntries(const Value::Array& stored) {
    ZMJoinDropdownService::Entries entries;
    for (const Value& element : stored) {
        if (entries.size() >= ZMJoinDropdownService::kMaxEntries) break;
        auto entry = element.type() == Value::Type::Bytes ? tagJoinMeetingRecordObj::unarchive(element.asBytes()) : nullptr;
        if (entry) entries.push_back(std::move(entry));
        else ConsoleWrite("join history: an entry that does not unarchive was skipped");
    }
    return entries;
}

void WriteEntries(const ZMJoinDropdownService::Entries& entries) {
    Value::Array stored;
    for (const auto& e : entries) stored.push_back(Value(e->archivedData()));
    UserDefaults& d = HistoryHooks().defaults();
    d.set(ZMJoinDropdownService::joinMeetingHistoryKey(), Value(std::move(stored)));
    d.synchronize();
}

int64_t HistoryNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return -1;
    int64_t n = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return -1;
        if (n > (INT64_MAX - (c - '0')) / 10) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

void ZMJoinDropdownService::install(Hooks hooks) {
    Hooks d = HistoryDefaults();
    Hooks& c = HistoryHooks();
    c.defaults = hooks.defaults ? std::move(hooks.defaults) : std::move(d.defaults);
    c.serverAddress = hooks.serverAddress ? std::move(hooks.serverAddress) : std::move(d.serverAddress);
    c.isLogOut = hooks.isLogOut ? std::move(hooks.isLogOut) : std::move(d.isLogOut);
    c.facade = hooks.facade ? std::move(hooks.facade) : std::move(d.facade);
}

std::string ZMJoinDropdownService::joinMeetingHistoryKey() {
    return std::string(kHistoryKeyPrefix) + HistoryHooks().serverAddress();
}

ZMJoinDropdownService::Entries ZMJoinDropdownService::localList() {
    return ReadEntries(HistoryHooks().defaults().array(joinMeetingHistoryKey()));
}

void ZMJoinDropdownService::addJoinMeeting(const Entry& entry) {
    if (!entry) return;
    Entries entries = localList();
    const std::string value = entry->joinValue.value_or(std::string());
    // The last element of the same room goes; the new one comes first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if ((*it)->joinValue.value_or(std::string()) == value) {
            entries.erase(std::next(it).base());
            break;
        }
    }
    while (entries.size() >= kMaxEntries) entries.pop_back();
    entries.insert(entries.begin(), entry);
    WriteEntries(entries);
}

void ZMJoinDropdownService::logOutDeleteDropdownId(int64_t roomNumber) {
    Entries entries = localList();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (HistoryNumber((*it)->joinValue) == roomNumber) {
            entries.erase(std::next(it).base());
            break;
        }
    }
    WriteEntries(entries);
}

void ZMJoinDropdownService::logOutDeleteAll() {
    UserDefaults& d = HistoryHooks().defaults();
    d.remove(joinMeetingHistoryKey());
    d.synchronize();
}

void ZMJoinDropdownService::joinMeetingDropdownList(std::function<void(Entries)> back) {
    if (!back) return;
    if (HistoryHooks().isLogOut()) {
        back(localList());
        return;
    }
    const int64_t task = HistoryHooks().facade().queryJoinMeeting(
        static_cast<int32_t>(kMaxEntries), [back](uint32_t, std::shared_ptr<tagJoinMeetingInfoObj> info) {
            if (info && info->rep && info->rep->nCode == 1) {
                Entries entries;
                for (const auto& r : info->joinMeetingRecordList)
                    if (r) entries.push_back(r);
                back(std::move(entries));
            } else {
                back({});
            }
        });
    (void)task;
}

void ZMJoinDropdownService::addJoinMeetingDropdown(const Entry& entry) {
    if (!entry) return;
    if (HistoryHooks().isLogOut()) {
        addJoinMeeting(entry);
        return;
    }
    HistoryHooks().facade().reportJoinMeeting(entry->joinValue.value_or(std::string()),
                                         [](uint32_t, std::shared_ptr<tagRespondInfoObj> rep) {
                                             ConsoleWrite(std::string("join history: report ") +
                                                          (rep && rep->nCode == 1 ? "done" : "failed"));
                                         });
}

void ZMJoinDropdownService::deleteJoinMeetingDropdownId(int64_t id) {
    if (HistoryHooks().isLogOut()) {
        logOutDeleteDropdownId(id);
        return;
    }
    // The web request carries a 32-bit id: another number would name another record.
    if (id < 0 || id > INT32_MAX) {
        ConsoleWrite("join history: record id " + std::to_string(id) + " is out of range; nothing deleted");
        return;
    }
    HistoryHooks().facade().deleteJoinMeeting(static_cast<int32_t>(id), [id](uint32_t, std::shared_ptr<tagRespondInfoObj> rep) {
        ConsoleWrite("join history: delete " + std::to_string(id) + (rep && rep->nCode == 1 ? " done" : " failed"));
    });
}

void ZMJoinDropdownService::deleteAllJoinMeetingDropdown() {
    if (HistoryHooks().isLogOut()) {
        logOutDeleteAll();
        return;
    }
    HistoryHooks().facade().deleteAllJoinMeeting([](uint32_t, std::shared_ptr<tagRespondInfoObj> rep) {
        ConsoleWrite(std::string("join history: clear ") + (rep && rep->nCode == 1 ? "done" : "failed"));
    });
}

// ---- the row ----

JoinDropTableViewCell::JoinDropTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, reuseIdentifier) {
    m_name = make<UILabel>();
    m_name->setAccessibilityIdentifier("meetingLabel");
    m_number = make<UILabel>();
    m_number->setAccessibilityIdentifier("meetingNumLabel");
    m_number->setTextAlignment(NSTextAlignment::Right);
    m_number->setFont(UIFont::systemFontOfSize(16));
    m_number->setTextColor(UIColor(0.68, 0.69, 0.71, 1));
    m_delete = make<UIButton>();
    m_delete->setAccessibilityIdentifier("deleteButton");
    m_delete->setImage(UIImage::imageNamed("join_login_meeting_delete"), UIControlState::Normal);
    m_delete->addTarget(
        [this](UIControl& c) {
            if (auto* b = dynamic_cast<UIButton*>(&c)) checkAction(*b);
        },
        UIControlEventTouchUpInside);
}

void JoinDropTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    UIView* content = contentView();
    if (!m_name->superview()) content->addSubview(m_name);
    if (!m_number->superview()) content->addSubview(m_number);
    if (!m_delete->superview()) content->addSubview(m_delete);
    const CGRect b = content->bounds();
    const double mid = b.size.width / 2;
    m_name->setFrame({{12, 0}, {std::max(0.0, mid - 12), b.size.height}});
    const double delX = b.size.width - 12 - 30;
    m_delete->setFrame({{delX, 0}, {30, b.size.height}});
    m_number->setFrame({{mid, 0}, {std::max(0.0, delX - 12 - mid), b.size.height}});
}

void JoinDropTableViewCell::checkAction(UIButton& button) {
    if (auto d = delegate.lock()) {
        button.setTag(tag());
        d->deleteRow(button);
    }
}
