#include "Classes/Setting/KALDOSettingsViewController.h"

std::shared_ptr<KALDOSettingsViewController> KALDOSettingsViewController::initWithStyle(
    zmplatform::UITableViewStyle style, const std::string& eventStatisticsPrefix) {
    auto vc = zmplatform::make<KALDOSettingsViewController>();
    vc->m_style = style;
    vc->m_prefix = eventStatisticsPrefix;
    return vc;
}
