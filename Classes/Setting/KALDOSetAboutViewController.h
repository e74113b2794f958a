// The about page: the logo and "<product> V<version>" ("aboutVersion"); in the standard edition
// also the hotline row ("aboutHotlineButton", dialled as "telprompt:<number>" after the system's
// confirmation; without a SIM card the "noSIMCard" alert and nothing dialled), the privacy row
// on a public server ("aboutPrivacyRow", the pages host's "/common/Privacy.html") and the
// company and copyright line ("aboutCopyright"). The page is rebuilt on every layout pass.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "Classes/records/OEMInfoRecord.h"
#include "platform/uikit/Controls.h"

class KALDOSetAboutViewController : public ParentViewController {
public:
    static constexpr double kCallEndSeconds = 0.2;
    KALDOSetAboutViewController();

    const std::string& prefix() const { return m_prefix; }
    void setPrefix(std::string prefix) { m_prefix = std::move(prefix); }
    const tagOEMInfoObj& oemInfo() const { return m_oemInfo; }
    zmplatform::UIView* iconBkView() const { return m_iconBkView.get(); }
    // Shared by every about page: the last size change was to a landscape size.
    static bool isLandscape();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(zmplatform::CGSize size,
                                  zmplatform::UIViewControllerTransitionCoordinator& coordinator) override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;

    void callhotLine();
    void go2Private();

private:
    void setupViews();
    std::string m_prefix;
    tagOEMInfoObj m_oemInfo;
    std::shared_ptr<zmplatform::UIView> m_iconBkView;
    bool m_calling = false;  // the hotline action runs (its button disabled)
};
