// The diagnostic report's descriptor "Report.xml" and the report staging folder "logDoc", both
// in the documents folder.
//
// XMLDataSource gathers the descriptor's values: the device (its machine identifier looked up in
// the device-model table, then ";" and the system version), the client configuration read fresh
// from the data container's configuration, the product's display name from the deployment file
// ("ProductDisplayName"), and the run information of the last room from the user defaults.
//
// ZbXmlCreate::createXml writes the descriptor; createLogDoc empties the staging folder, then
// copies into its "log" folder the day folders of the last seven days (today included) and the
// file sink's folder of the log base, and the descriptor just written beside it.
//
// Reports are built one at a time: callers run these on reportQueue() (the crash and log uploads
// do), and a caller elsewhere must go through it as well.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include "platform/dispatch/Dispatch.h"

class XMLDataSource {
public:
    XMLDataSource();

    // The model name of a machine identifier, or the identifier itself when the table lacks it.
    static std::string deviceModelFor(const std::string& machine);
    static const std::map<std::string, std::string>& devicesModel();

    // Recomputes runinfo from the fields and the stored user name and id.
    void runInfo();

    std::string root = "root";
    std::string time;
    std::string osinfo;
    std::string cpuinfo, meminfo;
    std::string productid;
    std::string product;
    std::string version;
    std::string runinfo;
    std::string audiocap, audioplay, videocap, error;
    std::optional<std::string> item;
    std::string code = "2001";
    std::string text = "crash";
    std::optional<std::string> desc, contact;
    std::array<std::string, 3> device{"麦克风", "扬声器", "USB 视频设备"};
    std::string userRight = "0";
    std::string dataState;
    std::string roomId = "0";
    std::string roomName = ";";
    std::optional<std::string> loginSrvAddr = std::string(";");
    std::string audioState;
    std::string roomSrvAddr = ";";
};

class ZbXmlCreate {
public:
    static constexpr const char* kReportFileName = "Report.xml";
    static constexpr const char* kStagingFolderName = "logDoc";

    // Writes the descriptor (replacing an earlier one). A report the user sends by hand carries
    // no error code.
    static void createXml(const std::optional<std::string>& desc, const std::optional<std::string>& contact,
                          bool manual);
    // Builds the staging folder afresh.
    static void createLogDoc();

    static std::string reportPath();   // documents + "/Report.xml"
    static std::string stagingPath();  // documents + "/logDoc"
    // Calendar time as text in the device's time zone (strftime form).
    static std::string formatTime(double secondsSince1970, const char* format);

    // The one serial queue every report is built on.
    static zmplatform::DispatchQueue reportQueue();
};
