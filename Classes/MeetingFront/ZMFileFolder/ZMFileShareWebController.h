// The service's page for sharing a recorded file with other users ("fileShare"), a page screen
// of ZMWebViewController. The page picks the receivers; the screen hands it what to share when
// it asks ("initPage", answered with FileShareInitData: the access token, type
// "serverRecordFile", manual 1, returnViewer 1, the files of resourceArr, no viewers) and hands
// the receivers of a finished share ("shareFinished" with result 0 and type
// "serverRecordFile") to shareFinishedBlock, once: later reports of the page send nothing. A
// report with another result or type, a "viewer" that is not a list, or a message without data
// changes nothing (the last is logged).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes/Base/WebPage/TQDataModel.h"
#include "Classes/Base/WebPage/ZMWebViewController.h"
#include "platform/foundation/Value.h"

// What the share page gets when it asks: the page host's base fields and the share's own.
class FileShareInitData : public TQDataModel {
public:
    std::string token;
    std::string type;
    int64_t manual = 0;
    int64_t returnViewer = 0;
    zmplatform::Value resource = zmplatform::Value::Array();
    zmplatform::Value viewer = zmplatform::Value::Array();
    zmplatform::Value toValue() const override;
};

class ZMFileShareWebController : public ZMWebViewController {
public:
    static constexpr const char* kClassName = "ZMFileShareWebController";
    static constexpr const char* kPageKey = "fileShare";
    static constexpr const char* kShareType = "serverRecordFile";
    // The receivers' user ids, as the page reported them.
    using ShareFinishedBlock = std::function<void(const std::vector<int64_t>& viewers)>;

    static void registerClasses();
    ~ZMFileShareWebController() override;

    void viewDidLoad() override;

    void initPage(const TQProtocolModel& message);
    void shareFinished(const TQProtocolModel& message);

    // The files offered: maps of "fileName" and "rescId".
    zmplatform::Value resourceArr = zmplatform::Value::Array();
    std::vector<int64_t> rescIdMArr;
    ShareFinishedBlock shareFinishedBlock;

    // The access token the init data carries (the web bridge's unless a test sets one).
    static void setTokenSource(std::function<std::string()> source);

protected:
    const PageHandlers& pageHandlers() const override;

private:
    bool m_shareHandedOver = false;  // a finished share went to shareFinishedBlock
};
