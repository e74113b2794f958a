// The join history: the rooms joined lately, offered by the join screen's drop-down.
//
// Signed out (the app's isLogOut at the time of the call) the list lives in the user defaults,
// one list per login server: under kHistoryKeyPrefix followed directly by the current login
// server's address (the address is used as it is, whatever it holds). The value is an array
// of keyed archives of tagJoinMeetingRecordObj ("recordId", "joinValue", "roomName",
// "joinTime"), newest first, at most kMaxEntries, no two with the same joinValue. An element
// that does not unarchive is skipped when read and dropped at the next write.
//
// Signed in, the list lives on the meeting-management web service (MeetingFrontManager): asked
// for kMaxEntries, an entry deleted by its record id; the web add, delete and clear only log
// their results.
//
// What the service reads around it goes through Hooks (defaults: the front service's store and
// current record, the app's flags, the shared web bridge); install them from the main thread.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/records/WebRecords.h"

namespace zmplatform {
class UserDefaults;
}
class MeetingFrontManager;

class ZMJoinDropdownService {
public:
    static constexpr const char* kHistoryKeyPrefix = "config_joinMeetingHistory";
    static constexpr size_t kMaxEntries = 5;

    using Entry = std::shared_ptr<tagJoinMeetingRecordObj>;
    using Entries = std::vector<Entry>;

    struct Hooks {
        std::function<zmplatform::UserDefaults&()> defaults;
        std::function<std::string()> serverAddress;
        std::function<bool()> isLogOut;
        std::function<MeetingFrontManager&()> facade;
    };
    // An empty hook keeps its default.
    static void install(Hooks hooks);

    static void joinMeetingDropdownList(std::function<void(Entries)> back);
    static void addJoinMeetingDropdown(const Entry& entry);
    static void deleteJoinMeetingDropdownId(int64_t id);
    static void deleteAllJoinMeetingDropdown();

    // The local list (always the user defaults).
    static void addJoinMeeting(const Entry& entry);
    static void logOutDeleteDropdownId(int64_t roomNumber);
    static void logOutDeleteAll();
    static Entries localList();
    static std::string joinMeetingHistoryKey();
};

// The row of the drop-down: the room's name on the left half, its number right-aligned on the
// right half, a delete button at the right edge.
#include "platform/uikit/TableView.h"
#include "platform/uikit/Controls.h"

class JoinDropTableViewCell;
class JoinDropTableViewCellDelegate {
public:
    virtual ~JoinDropTableViewCellDelegate() = default;
    // button's tag is the row.
    virtual void deleteRow(zmplatform::UIButton& button) = 0;
};

class JoinDropTableViewCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "joinDropCell";
    explicit JoinDropTableViewCell(const std::string& reuseIdentifier = kReuseIdentifier);

    zmplatform::UILabel* meetingLabel() const { return m_name.get(); }
    zmplatform::UILabel* meetingNumLabel() const { return m_number.get(); }
    zmplatform::UIButton* deleteButton() const { return m_delete.get(); }
    std::weak_ptr<JoinDropTableViewCellDelegate> delegate;

    void layoutSubviews() override;
    void checkAction(zmplatform::UIButton& button);

private:
    std::shared_ptr<zmplatform::UILabel> m_name, m_number;
    std::shared_ptr<zmplatform::UIButton> m_delete;
};
