// The data area's view model: the data blocks of the meeting (whiteboards and documents, shared
// screens, media shares, votes) kept in the room's layout model, which of them is active, and
// the events of the meeting's hub and of the data area service turned into subjects for the data
// area's screen, with the commands and methods that screen calls.
//
// Blocks: types 1 whiteboard or document (id the board), 2 a shared screen and 4 a media share
// (id the sharer), 5 a vote (id the vote). The list (layoutModel's dataBlockList) is changed in
// place (its changes alone send the room no layout; the active block's and the main view's
// assignments do): at most one block per (id, type), each block's pos its index. creatDataBlock refuses
// other types (null). removeDataBlock announces the removal first, whether or not the block is
// listed; types 2 and 4 match on id and type, any other on the id alone. When the active block
// went, the last block becomes active (the presenter also tells the whiteboard component, whatever
// the type); when none is left the active fields are cleared. At most nine whiteboards are open
// from this device (checkWhiteBoardCount, with the "wbnotmorethanfive" tip).
//
// The active block is followed from the layout model: each value (the current one first) goes
// out on signalActiveDataBlock; a change to another id lets the "cannot annotate" tip show again.
//
// Whiteboards: new boards are named "<WhiteBoardName> <n>" from 1; a board opens through the
// room's sharing right; the component's init adds a block for a whiteboard document (type 1)
// only and picks the shown block; a close asks once in the service's life, when the presenter
// has a pen, whether to save; a board is saved as a picture into the edition's album of the
// photo library (platform/photos), the result text on signalSaveWhiteBoardResult.
//
// Shares: screen and media shares add and remove their blocks, screen audio states 0 and 253 go
// on, the presenter role and entering and leaving sharers are followed, votes add their blocks
// (with a local notification in the background), and the service's two close-all signals close
// the local user's or every block through the room.
//
// Bad input: null records on the hub's and the service's subjects are ignored (a null media
// share is the close request of a media-share block), as are blocks of unknown types, a leave of
// an unknown user and transfer progress outside -1 to 100.
//
// Threads: the hub sends on the main thread. The service sends on the whiteboard component's
// thread: its board, page, message and transfer events, its permission tip and its save request
// (the close of a board) hop to the main queue before anything is read or changed; the
// close-all signals, localCloseAllWBSignal and signalCanNotMark run where they are sent.
// signalSaveWhiteBoardResult is sent on the photo library's thread; every other subject on the
// main thread. No locks: the layout model is changed on the main thread only. Handlers hold the
// view model weakly; on release every subject completes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "Adaptor/MeetingCoreAdaptor/VoteInfoObj.h"
#include "Classes/Base/ZMViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingInsideRecords.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/WhiteBoardRecords.h"
#include "Classes/records/WndStateRecords.h"
#include "platform/photos/Photos.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Image.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class DataAreaViewModel : public ZMViewModel {
public:
    using Unit = zmplatform::rx::Unit;
    template <class T>
    using Subject = zmplatform::rx::Subject<T>;
    using BlockRef = std::shared_ptr<DataBlockObj>;
    // openFileCommand's input: file path or board name, page size, length.
    using OpenFile = std::tuple<std::string, zmplatform::CGSize, uint64_t>;
    // The save question: the board and whether everything closes.
    struct SaveRequest {
        uint64_t dataID = 0;
        bool isCloseAll = false;
        bool operator==(const SaveRequest&) const = default;
    };
    // The album titles of the two editions.
    static constexpr const char* kAlbumTitleStandard = "KALDOMeeting";
    static constexpr const char* kAlbumTitleOther = "ZMeeting";
    // Whiteboards open at most from this device.
    static constexpr uint64_t kMaxWhiteBoards = 9;
    // An entering user is looked at this long after the event.
    static constexpr uint32_t kUserEnterDelayMs = 500;

    ~DataAreaViewModel() override;
    void initialize() override;

    // ---- state ----
    uint64_t dwWBNameIndex = 1;
    std::shared_ptr<insideOnMediaShareState> lastMediaShareInfo;
    // Boards for which the wrong-picture-format tip was shown.
    std::map<uint64_t, int> fileTypeErrorDict;

    // ---- subjects (plain: values sent after subscribing) ----
    const Subject<BlockRef> signalRemoveDataBlock;
    const Subject<BlockRef> signalActiveDataBlock;
    const Subject<std::tuple<uint64_t, std::shared_ptr<WBData>>> signalAddWBBlock;
    const Subject<std::shared_ptr<insideOnVNCState>> signalAddVNCBlock;
    const Subject<std::shared_ptr<insideOnVNCAudioState>> signalModifyVNCAudio;
    const Subject<std::shared_ptr<insideOnMediaShareState>> signalAddMediaShareBlock;
    const Subject<std::tuple<uint64_t, int32_t>> signalSetProgress;
    const Subject<std::tuple<uint64_t, int32_t>> signalSetCurPage;
    const Subject<bool> signalInteractionEnabled;
    const Subject<Unit> signalCloseAllDataBlock;
    const Subject<Unit> signalGo2Document;
    const Subject<Unit> signalLoseSpeaker;
    const Subject<std::shared_ptr<CVoteInfoObj>> signalAddVoteBlock;
    const Subject<uint64_t> signalStopVote;
    const Subject<SaveRequest> signalSaveWhiteBoard;
    const Subject<std::string> signalSaveWhiteBoardResult;
    const Subject<std::string> signalDeviceCanNotMark;
    const Subject<Unit> signalStopLocalVNC;

    // ---- commands (their work runs at once; their signal completes at once) ----
    std::shared_ptr<zmplatform::rx::Command<Unit, Unit>> updateWBAccessModeCommand;
    std::shared_ptr<zmplatform::rx::Command<Unit, Unit>> createWhiteBoardCommand;
    std::shared_ptr<zmplatform::rx::Command<OpenFile, Unit>> openFileCommand;
    std::shared_ptr<zmplatform::rx::Command<Unit, Unit>> shareDocumentCommand;

    // ---- blocks ----
    // The listed block of (id, type), or a new one appended; null for a type outside 1, 2, 4, 5.
    BlockRef creatDataBlock(uint64_t dataID, int32_t dataType);
    void removeDataBlock(uint64_t dataID, int64_t dataType);
    // The first listed block of that id, of any type, or a new vote block.
    BlockRef createVoteDataBlockWithVoteID(uint64_t voteID);
    uint64_t wbDataBlockCount() const;
    // Whether another whiteboard may open; NO sends the limit tip.
    bool checkWhiteBoardCount();
    // Whether a block view of the service belongs to the local user.
    bool judgeMainSpeakerHaveShare() const;

    // ---- whiteboards ----
    // The image picker's result (media type and picture), within the limit.
    void openWithImage(const std::string& mediaType, const zmplatform::UIImageRef& image);
    void OnInitWB(uint64_t wbID, const std::shared_ptr<WBData>& data);
    void OnActiveWB(uint64_t wbID);
    void OnCloseWB(uint64_t wbID);
    void OnCloseAllWB();
    static bool isWrongFormat(const std::string& extension);
    void saveWhiteBoardWhenCloseWhiteBoard(uint64_t wbID, bool isCloseAll);
    void closeWhiteBoardWithDataID(uint64_t wbID, bool isCloseAll);
    void saveWBToPicture(const zmplatform::UIImageRef& image);
    // The first regular album of the photo library with that title, or null.
    static std::shared_ptr<zmplatform::PHAssetCollection> fetchAssetCollection(const std::string& title);
    // The album of the running edition.
    static std::string albumTitle();
    std::string wbNewName();

    // Where usage events go (the analytics agent unless replaced; tests).
    void setEventPoster(std::function<void(const std::string&)> poster) { m_postEvent = std::move(poster); }

private:
    std::shared_ptr<LocalLayoutModel> layout() const;
    uint64_t localUserID() const;
    bool localIsPresenter() const;
    void setActive(const BlockRef& block);
    // Changes the block list in place: the list's change alone broadcasts no room layout.
    void setBlocks(const DataBlockList& list);
    // Algorithms of the active block, the access mode and the transfers.
    void followActiveBlock(const BlockRef& block);
    void updateWBAccessMode();
    void openFile(const OpenFile& file);
    void pictureCheck(uint64_t wbID, const std::string& extension);
    // Shares.
    void onVNCState(const std::shared_ptr<insideOnVNCState>& e);
    void onVNCAudioState(const std::shared_ptr<insideOnVNCAudioState>& e);
    void onMediaShare(const std::shared_ptr<insideOnMediaShareState>& e);
    void onUserDataState(const std::shared_ptr<insideOnUserDataState>& e);
    void onUserEnter(const std::shared_ptr<RoomUserInfoObj>& u);
    void onUserLeave(uint64_t userID);
    void closeShares(bool onlyLocal);
    void onStartVote(const std::shared_ptr<CVoteInfoObj>& v);
    void sendError(const std::string& text, uint64_t messageType);
    void postEvent(const std::string& event);

    std::function<void(const std::string&)> m_postEvent;
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
