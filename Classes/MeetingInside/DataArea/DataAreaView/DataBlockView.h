// One open data block of the data area: a whiteboard or document (type 1), a shared screen
// (2), a media share (4) or a vote (5). The block view wraps the content view that shows the
// block (its subview with tag 666, filling it), tells the block's id, name and owner, keeps its
// last thumbnail, and closes its block.
//
// Closing (destory): a vote, and a block without owner, close at once. Otherwise, while the
// local user may share (the share helper's enable): as the given host nothing happens; else
// the operate right is asked for first (code 6 for a whiteboard, 5 for a media share, 4 for
// others), and only a grant closes the block and then releases the layout right when the local
// user has no block left. Without the right to share, the block closes at once. A whiteboard is
// closed in the whiteboard component, then sent on signalCloseWB with its cached files deleted
// (destory YES) or on signalSaveWhiteBoard with them kept (NO).
//
// Main-thread-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/quartz/Image.h"
#include "platform/uikit/UIView.h"

class DataBlockView : public zmplatform::UIView {
public:
    // The tag of the wrapped content view.
    static constexpr int kContentTag = 666;

    explicit DataBlockView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    ~DataBlockView() override;

    // A block of that type around content (taken from where it was).
    static std::shared_ptr<DataBlockView> initWithContentView(const zmplatform::UIViewRef& content, int32_t dataType);
    static std::shared_ptr<DataBlockView> initWithContentView(const zmplatform::UIViewRef& content, uint64_t voteID,
                                                              const std::string& voteName);

    int32_t dataType = 0;
    uint64_t userID = 0;
    int32_t rightsIndex = 0;
    uint64_t dwUserID = 0;
    uint64_t voteID = 0;
    std::string voteName;
    zmplatform::UIImageRef thumbnailImage;

    zmplatform::UIView* contentView() const;
    // Vote: the vote id; whiteboard: the board view's wbid; others: the sharing user.
    uint64_t dataID() const;
    std::string name() const;
    // A whiteboard's "name(page/pages)"; "" for other blocks.
    std::string nameAndPage() const;

    void destory(bool destroy);
    void destory(bool destroy, uint64_t userID, int32_t rightsIndex, uint64_t dwUserID, uint64_t dataID,
                 int32_t dataType);
    static void dateViewDestoryImp(bool destroy, uint64_t dwUserID, uint64_t dataID, int32_t dataType);
    static void dateViewReleaseAutoLayout();
};
