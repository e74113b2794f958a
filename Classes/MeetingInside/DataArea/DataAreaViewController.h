// The data area's screen of the meeting: made plainly, its view placed in the meeting screen's
// data area. It shows one data block at a time (whiteboards, documents, shared screens, media,
// votes) and runs the share flows the tool bar and the share tools start. The block views, the
// floating share tools' inner working, the thumbnails and the share flows build on this class;
// until then its view is an empty area and the share operations count what was asked (the
// meeting screen's calls are told apart by their counts).
//
// vncVC, the screen-share viewer and host, is made on first use. isLocalShareScreen and
// vncHostUserId read it (a subclass may answer for it).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/reactive/Subject.h"
#include "platform/uikit/UIViewController.h"

class VNCViewController;

class DataAreaViewController : public zmplatform::UIViewController {
public:
    DataAreaViewController();
    ~DataAreaViewController() override;

    // The data area's errors, for the meeting screen to show.
    const zmplatform::rx::Subject<zmplatform::Error> errors;

    std::shared_ptr<VNCViewController> vncVC();
    virtual bool isLocalShareScreen();
    virtual uint64_t vncHostUserId();

    // The whiteboard access mode, from the rights.
    virtual void updateWBAccessMode() { count("updateWBAccessMode"); }
    // 2: the local screen share shows as a block of the local user; 0: it goes.
    virtual void userVNCState(uint8_t state) { count("userVNCState " + std::to_string(state)); }
    // When a local share runs: its block goes, the extension link stops, the layout entry goes.
    virtual void stopLocalShareScreen();
    virtual void createWB() { count("createWB"); }
    // Pushes a new document browser on the meeting's navigation stack (when there is one).
    virtual void shareDocument();
    virtual void sharePicture() { count("sharePicture"); }
    virtual void sharePhoto() { count("sharePhoto"); }
    virtual void markWB() { count("markWB"); }
    virtual void switchDataBlock() { count("switchDataBlock"); }

    // How often each operation was asked for.
    int calls(const std::string& operation) const;

    void viewDidLoad() override;

protected:
    void count(const std::string& operation) { ++m_calls[operation]; }

private:
    std::shared_ptr<VNCViewController> m_vncVC;
    std::map<std::string, int> m_calls;
};
