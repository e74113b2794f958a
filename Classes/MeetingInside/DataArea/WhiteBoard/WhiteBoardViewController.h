// The whiteboard container: the block views of every open whiteboard and document of the
// meeting, kept by board id, with the active board's block view in the content area below a
// title bar that names the board with its page ("Plan(2/5)"), and a save button shown while
// the local user may save whiteboards.
//
// The title bar is 30 points high, plus the top safe-area inset when that inset exceeds 20
// points (a notched phone); the label takes its lowest 30 points. The save button's visibility
// follows permission 33 (at load and on every change) and the room's save setting (a listener
// never sees it; an attender sees it while the room allows saving); the latest of these wins.
//
// Activating an id without a block view changes nothing; activating the active one again puts
// it back into the content area when it was taken out, reloads its current page and refreshes
// the title. Removing the active board takes its view out of the content area.
//
// Made once per meeting by the data area; main-thread-only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIViewController.h"

class WhiteBoardViewController : public zmplatform::UIViewController {
public:
    static constexpr double kTitleHeight = 30;
    static constexpr double kLabelInset = 20;
    static constexpr double kSaveButtonSize = 42;
    static constexpr double kSaveButtonGap = 6;

    WhiteBoardViewController();
    ~WhiteBoardViewController() override;

    std::map<uint64_t, std::shared_ptr<DataBlockView>> wbDict;
    std::shared_ptr<zmplatform::UIView> titleView;
    std::shared_ptr<zmplatform::UILabel> titleLabel;
    std::shared_ptr<zmplatform::UIView> contentView;
    std::shared_ptr<zmplatform::UIButton> saveWbBtn;
    zmplatform::NSLayoutConstraintRef titleViewHeight;
    const std::shared_ptr<DataBlockView>& currentWBView() const { return m_currentWBView; }
    uint64_t currentActiveWbID() const { return m_currentActiveWbID; }
    std::function<void()> didClickSaveWhiteBoardBtn;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void addWhiteBoard(const std::shared_ptr<DataBlockView>& block, uint64_t wbID);
    void setCurrentActiveWbID(uint64_t wbID);
    void removeWhiteBoardWithID(uint64_t wbID);
    void reloadIfNeed();
    void updateWBLabel();
    void saveWbBtnAction();
    void saveWbBtnHidden();
    void bindViemModel();

private:
    std::shared_ptr<DataBlockView> m_currentWBView;
    uint64_t m_currentActiveWbID = 0;
    zmplatform::NSLayoutConstraintRef m_labelLeading, m_labelTrailing;
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
