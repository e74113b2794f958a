// The data area's screen of the meeting, a child of the meeting screen: one data block at a
// time fills its content view ("dataAreaContentView"): a whiteboard or document (through the
// whiteboard container), the shared screen, the media share or a vote; with no block open the
// empty tip ("dataAreaEmptyTip", "ShareEmpty") stands in its place.
//
// It owns the view model (whose subjects say which blocks to add, show, page, remove or
// close), the three content screens (screen share, media share, whiteboard container, made
// with the controller), one vote screen per vote, and the data block view array, handed to the
// data area service after every change. Types 1 and 5 are found by id, 2 and 4 by id and type.
//
// The share flows the tool buttons start through the meeting screen: checkCanShare (the share
// permission, and the single-sharer alert "OnlyOnePersonCanShareTips" while another
// participant shares in a room that allows one sharer), createWB, shareDocument, sharePicture
// and sharePhoto (the photo library and camera authorisations with their alerts, the picker
// presented over the top screen, anchored to the data area on a tablet, the in-meeting camera
// stopped around the camera picker and restarted after every picker), markWB (the five tips, or
// the annotation bar over the active whiteboard), switchDataBlock (the thumbnail screen),
// saveWBToPicture (the active whiteboard's page into the album, asking for the library first;
// nothing for another block), the save prompt before a board closes, userVNCState (the local
// screen-share block) and stopLocalShareScreen.
//
// Bad input: show requests for unknown types or missing vote screens change nothing; picker
// results without a picture or of another type are ignored; an authorisation answer after the
// controller went does nothing.
//
// Each operation counts its calls (calls()), which the meeting screen's tests read.
//
// Main thread only: subscriptions that may be sent elsewhere (the save result, the can-not-mark
// text, the photo library's answer) hop to the main queue. Subscriptions hold the controller
// weakly and end with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIViewController.h"

class VNCViewController;
class mediaShareViewController;
class WhiteBoardViewController;
class DataAreaViewModel;
class DataBlockView;
class EmptyTipView;
class VoteViewController;
class CVoteInfoObj;
class DataBlockObj;
class WhiteBoardTitleView;
class ZBImagePickerViewController;

class DataAreaViewController : public zmplatform::UIViewController,
                               public zmplatform::UIImagePickerControllerDelegate {
public:
    DataAreaViewController();
    ~DataAreaViewController() override;

    // The data area's errors, for the meeting screen to show.
    const zmplatform::rx::Subject<zmplatform::Error> errors;

    const std::shared_ptr<DataAreaViewModel>& viewModel() const { return m_viewModel; }
    std::shared_ptr<VNCViewController> vncVC();
    const std::shared_ptr<mediaShareViewController>& mediaVC() const { return m_mediaVC; }
    const std::shared_ptr<WhiteBoardViewController>& wbVC() const { return m_wbVC; }
    const std::vector<std::shared_ptr<DataBlockView>>& dataBlockViewArray() const { return m_blocks; }
    const std::map<uint64_t, std::shared_ptr<VoteViewController>>& voteVCDict() const { return m_votes; }
    zmplatform::UIView* contentView() const { return m_contentView.get(); }
    EmptyTipView* emptyTipView() const { return m_emptyTipView.get(); }
    zmplatform::UILabel* wbNameAndPageLabel() const { return m_wbNameAndPageLabel.get(); }
    const std::shared_ptr<ZBImagePickerViewController>& imagePC() const { return m_imagePC; }
    double lastHeight() const { return m_lastHeight; }

    virtual bool isLocalShareScreen();
    virtual uint64_t vncHostUserId();

    DataBlockView* findDataBlock(uint64_t dataID) const;
    DataBlockView* findDataBlock(uint64_t dataID, int32_t dataType) const;
    void setProgress(uint64_t wbID, int32_t progress);
    std::shared_ptr<VoteViewController> getVoteViewControllerWithVoteInfo(const std::shared_ptr<CVoteInfoObj>& info);
    void closeAllDataBlock();
    size_t wbDataBlockCount() const;

    // ---- share flows ----
    bool checkCanShare();
    // The whiteboard access mode, from the rights.
    virtual void updateWBAccessMode();
    // 2: the local screen share shows as a block of the local user; anything else: it goes.
    virtual void userVNCState(uint8_t state);
    // When a local share runs: its block goes, the extension link stops, the layout entry goes.
    virtual void stopLocalShareScreen();
    virtual void createWB();
    virtual void shareDocument();
    virtual void sharePicture();
    virtual void sharePhoto();
    virtual void markWB();
    virtual void switchDataBlock();
    void pushImagePicker(const std::shared_ptr<ZBImagePickerViewController>& picker);
    void saveWBToPicture();
    void saveWhiteBoard(DataBlockView* block);
    void saveWhiteBoardHint(uint64_t dataID, bool isCloseAll);
    void cannotAccessPhotos();
    bool checkLocalUserState();

    // UIImagePickerControllerDelegate.
    void imagePickerControllerDidFinishPickingMediaWithInfo(zmplatform::UIImagePickerController& picker,
                                                            const zmplatform::UIImagePickerMediaInfo& info) override;
    bool imagePickerControllerDidCancel(zmplatform::UIImagePickerController& picker) override;

    // How often each operation was asked for.
    int calls(const std::string& operation) const;
    // Where usage events go (the analytics agent unless replaced; tests).
    void setEventPoster(std::function<void(const std::string&)> poster) { m_postEvent = std::move(poster); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Told to the view model, as a child screen tells its view model: while the area shows, the
    // local user may annotate (the service's isCanMark, which the smart pen's points need).
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    void count(const std::string& operation) { ++m_calls[operation]; }

private:
    std::shared_ptr<DataAreaViewController> self();
    void bindViewModel();
    void postEvent(const std::string& event);
    uint64_t localUserID() const;
    void appendBlock(const std::shared_ptr<DataBlockView>& block);
    void handOver();
    void addWBBlock(uint64_t wbID, const std::shared_ptr<class WBData>& data);
    void addMediaShareBlock(const std::shared_ptr<class insideOnMediaShareState>& e);
    void addVNCBlock(const std::shared_ptr<class insideOnVNCState>& e);
    void showBlock(const std::shared_ptr<DataBlockObj>& o);
    void removeBlock(const std::shared_ptr<DataBlockObj>& o);
    void setCurPage(uint64_t wbID, int32_t page);
    void onAddVote(const std::shared_ptr<CVoteInfoObj>& info);
    void sendRemoveLocalScreen();
    void restartCapture();
    zmplatform::UIViewController* alertPresenter();
    void presentAlert(zmplatform::UIViewController* presenter, const std::string& title, const std::string& message,
                      const std::vector<std::pair<std::string, std::function<void()>>>& actions,
                      bool firstIsCancel);

    std::shared_ptr<DataAreaViewModel> m_viewModel;
    std::shared_ptr<VNCViewController> m_vncVC;
    std::shared_ptr<mediaShareViewController> m_mediaVC;
    std::shared_ptr<WhiteBoardViewController> m_wbVC;
    std::vector<std::shared_ptr<DataBlockView>> m_blocks;
    std::map<uint64_t, std::shared_ptr<VoteViewController>> m_votes;
    std::shared_ptr<zmplatform::UIView> m_contentView;
    std::shared_ptr<EmptyTipView> m_emptyTipView;
    std::shared_ptr<zmplatform::UILabel> m_wbNameAndPageLabel;
    std::shared_ptr<WhiteBoardTitleView> m_titleView;
    std::shared_ptr<zmplatform::UIButton> m_saveWBButton;
    std::shared_ptr<ZBImagePickerViewController> m_imagePC;
    double m_lastHeight = 0;
    std::map<std::string, int> m_calls;
    std::function<void(const std::string&)> m_postEvent;
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
