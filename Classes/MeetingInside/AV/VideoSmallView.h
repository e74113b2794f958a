// The container of the meeting screen's video area: the main screen places the video area's
// screen in it and lays it out beside (or instead of) the data area. It draws nothing itself
// beyond its background colour, which the main screen sets by the kind of content shown.
//
// Main thread only.
#pragma once

#include "platform/uikit/UIView.h"

class VideoSmallView : public zmplatform::UIView {
public:
    explicit VideoSmallView(const zmplatform::CGRect& frame = zmplatform::CGRectZero) : UIView(frame) {}
};
