// The booking pages of the meeting service, page screens of ZMWebViewController:
//
// - BookMeetingViewController shows "createMeeting" (book a new meeting). Its page asks for
//   its init data ("initPage", answered with BookMeetingInitData; the nickname is read from the
//   cached login parameters each time), asks for the share sheet of a meeting link
//   ("popMeetingShare" with "url") and reports a copied invitation ("copyInvitation", nothing
//   to do).
// - BookMeetingDetailViewController shows "meetingDetail" (one booked meeting, roomID). Its
//   page asks for init data (BookMeetingDetailInitData: the room, audio and camera off), the
//   share sheet, and may start the meeting ("startMeeting": the join of the list model, after
//   the mobile-data warning when that applies). The list model (ZMMeetingListModel, given with
//   setZMViewModel) is bound when the view loads, before the screen's own bindings, so that
//   the list base finds its join command and join errors reach the screen.
//
// Each share request adds one hidden 100 x 100 anchor button to the view (top right on the
// booking page, bottom left on the detail page) and opens the share sheet from it; a request
// without a "url" text only logs. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/Base/WebPage/ZMWebViewController.h"
#include "Classes/MeetingFront/BookMeeting/BookMeetingInitData.h"

class BookMeetingViewController : public ZMWebViewController {
public:
    static constexpr const char* kClassName = "BookMeetingViewController";
    static constexpr const char* kPageKey = "createMeeting";
    static constexpr double kAnchorSize = 100;
    static constexpr double kAnchorInset = 15;

    // Registers the class by name and installs the room list's way of making the page.
    static void registerClasses();
    ~BookMeetingViewController() override;

    void viewDidLoad() override;

    void initPage(const TQProtocolModel& message);
    void popMeetingShare(const TQProtocolModel& message);
    void copyInvitation(const TQProtocolModel& message);

    // The init data as the page gets it.
    BookMeetingInitData makeInitData() const;

protected:
    const PageHandlers& pageHandlers() const override;
};

class BookMeetingDetailViewController : public ZMWebViewController {
public:
    static constexpr const char* kClassName = "BookMeetingDetailViewController";
    static constexpr const char* kPageKey = "meetingDetail";

    static void registerClasses();
    ~BookMeetingDetailViewController() override;

    int64_t roomID = 0;

    void viewDidLoad() override;

    void initPage(const TQProtocolModel& message);
    void popMeetingShare(const TQProtocolModel& message);
    void startMeeting(const TQProtocolModel& message);

    BookMeetingDetailInitData makeInitData() const;

protected:
    const PageHandlers& pageHandlers() const override;

private:
    zmplatform::rx::CompositeDisposable m_forwards;
};

// Shared by both pages: the anchor at (x, y) and the share sheet for the message's "url".
namespace bookmeeting {
void ShareFromAnchor(ZMWebViewController& screen, const TQProtocolModel& message, double x, double y);
// The reply with data in place of the message's and type 0, sent to the page.
void Reply(ZMWebViewController& screen, const TQProtocolModel& message, const zmplatform::Value& data);
}  // namespace bookmeeting
