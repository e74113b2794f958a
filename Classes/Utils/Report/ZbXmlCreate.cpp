#include "Classes/Utils/Report/ZbXmlCreate.h"

#include <tinyxml.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "Classes/Utils/Log/ZMLogManager.h"
#include "Classes/records/ClientConfigRecords.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/video/PlatformInfo.h"

namespace fs = std::filesystem;

namespace {

// A stored run-information value as the report writes it: texts as they are, numbers in
// decimal, a missing one as "(null)".
std::string storedText(const char* key) {
    const zmplatform::Value v = zmplatform::UserDefaults::standard().value(key);
    switch (v.type()) {
    case zmplatform::Value::Type::Null: return "(null)";
    case zmplatform::Value::Type::Text: return v.asText();
    case zmplatform::Value::Type::Int: return std::to_string(v.asInt());
    case zmplatform::Value::Type::UInt: return std::to_string(v.asUInt());
    case zmplatform::Value::Type::Bool: return v.asBool() ? "1" : "0";
    case zmplatform::Value::Type::Double: {
        const double d = v.asDouble();
        if (d == static_cast<double>(static_cast<int64_t>(d))) return std::to_string(static_cast<int64_t>(d));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", d);
        return buf;
    }
    default: return "(null)";
    }
}

TiXmlElement* addText(TiXmlElement* parent, const char* name, const std::optional<std::string>& value) {
    auto* element = new TiXmlElement(name);
    element->LinkEndChild(new TiXmlText(value ? value->c_str() : ""));
    parent->LinkEndChild(element);
    return element;
}

void copyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(to, ec)) return;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
}

}  // namespace

const std::map<std::string, std::string>& XMLDataSource::devicesModel() {
    static const std::map<std::string, std::string> table = [] {
        const std::pair<const char*, std::vector<const char*>> groups[] = {
            {"iPhone 4S", {"iPhone4,1", "iPhone4,2", "iPhone4,3"}},
            {"iPhone 5", {"iPhone5,1", "iPhone5,2"}},
            {"iPhone 5C", {"iPhone5,3", "iPhone5,4"}},
            {"iPhone 5S", {"iPhone6,1", "iPhone6,2"}},
            {"iPhone 6 Plus", {"iPhone7,1"}},
            {"iPhone 6", {"iPhone7,2"}},
            {"iPhone 6s", {"iPhone8,1"}},
            {"iPhone 6s Plus", {"iPhone8,2"}},
            {"iPhone SE", {"iPhone8,4"}},
            {"iPhone 7", {"iPhone9,1", "iPhone9,3"}},
            {"iPhone 7 Plus", {"iPhone9,2", "iPhone9,4"}},
            {"iPhone 8", {"iPhone10,1", "iPhone10,4"}},
            {"iPhone 8 Plus", {"iPhone10,2", "iPhone10,5"}},
            {"iPhone X", {"iPhone10,3", "iPhone10,6"}},
            {"iPhone XS", {"iPhone11,2"}},
            {"iPhone XS Max", {"iPhone11,4", "iPhone11,6"}},
            {"iPhone XR", {"iPhone11,8"}},
            {"iPad 1", {"iPad1,1"}},
            {"iPad 2", {"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}},
            {"iPad mini", {"iPad2,5", "iPad2,6", "iPad2,7"}},
            {"iPad 3", {"iPad3,1", "iPad3,2", "iPad3,3"}},
            {"iPad 4", {"iPad3,4", "iPad3,5", "iPad3,6"}},
            {"iPad Air", {"iPad4,1", "iPad4,2", "iPad4,3"}},
            {"iPad mini 2", {"iPad4,4", "iPad4,5", "iPad4,6"}},
            {"iPad mini 3", {"iPad4,7", "iPad4,8", "iPad4,9"}},
            {"iPad mini 4", {"iPad5,1", "iPad5,2"}},
            {"iPad Air 2", {"iPad5,3", "iPad5,4"}},
            {"iPad Pro", {"iPad6,3", "iPad6,4", "iPad6,7", "iPad6,8", "iPad7,3", "iPad7,4", "iPad8,1", "iPad8,2",
                          "iPad8,3", "iPad8,4"}},
            {"iPad 5", {"iPad6,11", "iPad6,12"}},
            {"iPad Pro 2", {"iPad7,1", "iPad7,2"}},
            {"iPad", {"iPad7,5", "iPad7,6"}},
            {"iPad Pro 3", {"iPad8,5", "iPad8,6", "iPad8,7", "iPad8,8"}},
            {"iPad mini 5", {"iPad11,1", "iPad11,2"}},
            {"iPad Air 3", {"iPad11,3", "iPad11,4"}},
        };
        std::map<std::string, std::string> t;
        for (const auto& [model, machines] : groups) {
            for (const char* m : machines) t.emplace(m, model);
        }
        return t;
    }();
    return table;
}

std::string XMLDataSource::deviceModelFor(const std::string& machine) {
    const auto& t = devicesModel();
    auto it = t.find(machine);
    return it == t.end() ? machine : it->second;
}

XMLDataSource::XMLDataSource() {
    time = ZbXmlCreate::formatTime(zmplatform::WallClock::Now(), "%Y-%m-%d %H:%M:%S");
    auto& platform = zmplatform::PlatformInfo::shared();
    osinfo = deviceModelFor(platform.machineModel()) + ";" + platform.systemVersion();
    ClientConfigObj config;
    if (auto adaptor = ConfDataContainerAdaptor::getInstance().config()) adaptor->ReadClientConfig(&config);
    productid = config.strProductID;
    version = config.strClientVersion;
    product = ZMDeployment::main().text("ProductDisplayName");
    runInfo();
}

void XMLDataSource::runInfo() {
    runinfo = "LoginSrvAddr:" + loginSrvAddr.value_or("(null)") + ";" + "RoomSrvAddr:" + roomSrvAddr +
              "UserName:" + storedText("configLastUserName") + ";UserID:" + storedText("configLastloginUserID") +
              ";Right:" + userRight + ";AudioState:" + audioState + ";DataState:" + dataState + ";RoomID:" + roomId +
              ";RoomName:" + roomName;
}

std::string ZbXmlCreate::formatTime(double secondsSince1970, const char* format) {
    const time_t t = static_cast<time_t>(secondsSince1970);
    struct tm local {};
    localtime_r(&t, &local);
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}

std::string ZbXmlCreate::reportPath() { return zmplatform::DocumentsDirectory() + "/" + kReportFileName; }
std::string ZbXmlCreate::stagingPath() { return zmplatform::DocumentsDirectory() + "/" + kStagingFolderName; }

zmplatform::DispatchQueue ZbXmlCreate::reportQueue() {
    static zmplatform::SerialQueue* queue = new zmplatform::SerialQueue("zm.report", zmplatform::QoS::Background);
    return queue->queue();
}

void ZbXmlCreate::createXml(const std::optional<std::string>& desc, const std::optional<std::string>& contact,
                            bool manual) {
    XMLDataSource data;
    data.desc = desc;
    data.contact = contact;
    if (manual) {
        data.code.clear();
        data.text.clear();
    }
    data.userRight = storedText("configUserRight");
    data.dataState = storedText("configDataState");
    data.roomId = storedText("configRoomID");
    data.roomName = storedText("configRoomName");
    data.roomSrvAddr = storedText("configRoomSrvAddr");
    data.loginSrvAddr = storedText("configLastloginSrvAddr");
    data.audioState = storedText("configAudioState");
    data.runInfo();

    TiXmlDocument doc;
    auto* root = new TiXmlElement(data.root.c_str());
    doc.LinkEndChild(root);
    addText(root, "time", data.time);
    addText(root, "osinfo", data.osinfo);
    addText(root, "cpuinfo", std::string());
    addText(root, "meminfo", std::string());
    addText(root, "productid", data.productid);
    addText(root, "product", data.product);
    addText(root, "version", data.version);
    addText(root, "runinfo", data.runinfo);
    auto* audiocap = new TiXmlElement("audiocap");
    root->LinkEndChild(audiocap);
    addText(audiocap, "device", data.device[0]);
    addText(audiocap, "device", std::string());
    auto* audioplay = new TiXmlElement("audioplay");
    root->LinkEndChild(audioplay);
    addText(audioplay, "device", data.device[1]);
    auto* videocap = new TiXmlElement("videocap");
    root->LinkEndChild(videocap);
    addText(videocap, "device", data.device[2]);
    auto* error = new TiXmlElement("error");
    root->LinkEndChild(error);
    auto* item = new TiXmlElement("item");
    error->LinkEndChild(item);
    addText(item, "code", data.code);
    addText(item, "text", data.text);
    addText(error, "desc", data.desc);
    addText(root, "contact", data.contact);

    zmplatform::CreateDirectories(zmplatform::DocumentsDirectory());
    doc.SaveFile(reportPath().c_str());
}

void ZbXmlCreate::createLogDoc() {
    const fs::path documents = zmplatform::DocumentsDirectory();
    const fs::path staging = stagingPath();
    std::error_code ec;
    // A report interrupted earlier must not hand its stale descriptor or files to this one.
    fs::remove_all(staging, ec);
    zmplatform::CreateDirectories((staging / "log").string());
    const double now = zmplatform::WallClock::Now();
    for (int i = 0; i <= 6; ++i) {
        const std::string day = formatTime(now - i * 86400.0, "%Y-%m-%d");
        const fs::path source = documents / ("log/" + day);
        if (fs::is_directory(source, ec)) copyTree(source, staging / "log" / day);
    }
    const fs::path sink = documents / "log" / ZMLogManager::kFileLogFolder;
    if (fs::is_directory(sink, ec)) copyTree(sink, staging / "log" / ZMLogManager::kFileLogFolder);
    const fs::path report = documents / kReportFileName;
    if (fs::is_regular_file(report, ec)) fs::copy_file(report, staging / kReportFileName, ec);
}
