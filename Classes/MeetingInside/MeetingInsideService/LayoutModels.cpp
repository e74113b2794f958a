#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"

LayoutModel::LayoutModel()
    : m_layoutMode(state->layoutMode),
      m_fullArea(state->fullArea),
      m_tabArea(state->tabArea),
      m_splitArea(state->splitArea),
      m_fullDataBlock(state->fullDataBlock) {}

namespace {

// Null parts equal only each other.
template <class T>
bool SamePart(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    if (!a || !b) return !a && !b;
    return a->isEqualTo(b.get());
}

}  // namespace

void LayoutModel::copyFromState(const std::shared_ptr<RoomWndStateObj>& source) {
    if (!source) return;
    RoomWndStateObj& t = *state;
    if (t.screenID != source->screenID) t.screenID = source->screenID;
    if (t.layoutMode != source->layoutMode) {
        t.layoutMode = source->layoutMode;
        m_layoutMode.set(t.layoutMode);
    }
    if (!SamePart(t.fullArea, source->fullArea)) {
        t.fullArea = source->fullArea;
        m_fullArea.set(t.fullArea);
    }
    if (!SamePart(t.tabArea, source->tabArea)) {
        t.tabArea = source->tabArea;
        m_tabArea.set(t.tabArea);
    }
    if (!SamePart(t.splitArea, source->splitArea)) {
        t.splitArea = source->splitArea;
        m_splitArea.set(t.splitArea);
    }
    if (!SamePart(t.fullDataBlock, source->fullDataBlock)) {
        t.fullDataBlock = source->fullDataBlock;
        m_fullDataBlock.set(t.fullDataBlock);
    }
}

LayoutViewModel::LayoutViewModel() : m_model(std::make_shared<LayoutModel>()) {
    signalLayoutMode = m_model->m_layoutMode.signal();
    signalFullArea = m_model->m_fullArea.signal();
    signalTabArea = m_model->m_tabArea.signal();
    signalSplitArea = m_model->m_splitArea.signal();
    signalFullDataBlock = m_model->m_fullDataBlock.signal();
}
