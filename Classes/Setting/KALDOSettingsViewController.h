// The settings screen opened before sign-in or before a join. Made with the table's style and
// the prefix of the screen's usage events ("before_login", "before_join").
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "platform/uikit/TableView.h"

class KALDOSettingsViewController : public ParentViewController {
public:
    static std::shared_ptr<KALDOSettingsViewController> initWithStyle(zmplatform::UITableViewStyle style,
                                                                      const std::string& eventStatisticsPrefix);

    zmplatform::UITableViewStyle style() const { return m_style; }
    const std::string& eventStatisticsPrefix() const { return m_prefix; }

private:
    zmplatform::UITableViewStyle m_style = zmplatform::UITableViewStyle::Plain;
    std::string m_prefix;
};
