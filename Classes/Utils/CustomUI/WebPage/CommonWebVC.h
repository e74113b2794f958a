// A bare screen showing one web address in a web view filling it: no script bridge, no
// progress, no failure view (a page that does not load leaves the view blank). It loads its
// page again every time it is about to appear, with the default cache policy and a 60-second
// request time-out. Made only with initWithUrl. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "platform/webkit/WebKit.h"

class CommonWebVC : public ParentViewController {
public:
    static constexpr double kRequestTimeout = 60;

    static std::shared_ptr<CommonWebVC> initWithUrl(std::string url);
    ~CommonWebVC() override;

    const std::string& url() const { return m_url; }
    const zmplatform::WKWebViewRef& web() const { return m_web; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    std::string m_url = "about:blank";  // replaced at making
    zmplatform::WKWebViewRef m_web;
};
