#include "Classes/MeetingInside/DataArea/DataAreaViewController.h"

#include "Classes/MeetingInside/DataArea/Document/DocumentViewController.h"
#include "Classes/MeetingInside/VNC/VNCViewController.h"

using namespace zmplatform;

DataAreaViewController::DataAreaViewController() = default;

DataAreaViewController::~DataAreaViewController() { errors.sendCompleted(); }

std::shared_ptr<VNCViewController> DataAreaViewController::vncVC() {
    if (!m_vncVC) m_vncVC = make<VNCViewController>();
    return m_vncVC;
}

bool DataAreaViewController::isLocalShareScreen() { return m_vncVC && m_vncVC->isLocalShareScreen(); }

uint64_t DataAreaViewController::vncHostUserId() { return m_vncVC ? m_vncVC->dwVncHostUserId : 0; }

void DataAreaViewController::stopLocalShareScreen() {
    count("stopLocalShareScreen");
    if (m_vncVC && m_vncVC->isLocalShareScreen()) m_vncVC->stopVncHost();
}

void DataAreaViewController::shareDocument() {
    count("shareDocument");
    if (UINavigationController* nav = navigationController()) nav->pushViewController(make<DocumentViewController>(), true);
}

int DataAreaViewController::calls(const std::string& operation) const {
    auto it = m_calls.find(operation);
    return it == m_calls.end() ? 0 : it->second;
}

void DataAreaViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setAccessibilityIdentifier("dataAreaControllerView");
    view()->setBackgroundColor(UIColor::clearColor());
}
