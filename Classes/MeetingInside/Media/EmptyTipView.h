// The empty-state view of the data area's lists: a picture above a one-line tip. The picture's
// centre sits 40 above the view's vertical centre, horizontally centred; the tip is centred on
// the picture, its top 6 below the picture. Setting either shows it at once; an empty tip hides
// the label (so a view with only a picture shows no text).
//
// Views for tests: "noContentView" (the picture), "noContentTipLabel" (the tip).
//
// Made with initWithFrame (the subviews are added once the view is shared). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/quartz/Image.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"

class EmptyTipView : public zmplatform::UIView {
public:
    static std::shared_ptr<EmptyTipView> initWithFrame(const zmplatform::CGRect& frame);
    explicit EmptyTipView(const zmplatform::CGRect& frame = zmplatform::CGRectZero) : UIView(frame) {}

    const zmplatform::UIImageRef& tipImage() const { return m_tipImage; }
    void setTipImage(zmplatform::UIImageRef image);
    const std::string& tipStr() const { return m_tipStr; }
    void setTipStr(const std::string& tip);

    zmplatform::UIImageView* noContentView();
    zmplatform::UILabel* noContentTipLabel();

private:
    void setUp();

    zmplatform::UIImageRef m_tipImage;
    std::string m_tipStr;
    std::shared_ptr<zmplatform::UIImageView> m_noContentView;
    std::shared_ptr<zmplatform::UILabel> m_noContentTipLabel;
};
