// The harness of the video views' golden-picture suites: texts measured by the fixed measurer
// (the same widths on every machine) and pictures compared against this folder's golden/.
// A suite's TearDown lets its views go first, then calls this one's.
#pragma once

#include <memory>

#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/UITestHarness.h"

class AVPictureHarness : public zmplatform::UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        zmplatform::TextMeasurer::setShared(std::make_shared<zmplatform::FixedTextMeasurer>());
        zmplatform::TextMeasurer::forgetKeptLayouts();
        goldenFolder = ZM_AV_GOLDEN_DIR;
    }
    void TearDown() override {
        zmplatform::TextMeasurer::setShared(nullptr);
        zmplatform::TextMeasurer::forgetKeptLayouts();
        UITestHarness::TearDown();
    }
};
