#include "framecore/framework/UserDataChecker.h"

#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// The placeholder writes rely on these offsets.
static_assert(offsetof(DeviceParam, szDeviceName) == 16, "DeviceParam layout");
static_assert(offsetof(CpuParam, szModelName) == 16, "CpuParam layout");
static_assert(offsetof(DisplayCardParam, szDeviceId) == 16 && offsetof(DisplayCardParam, szDriver) == 48,
              "DisplayCardParam layout");
static_assert(offsetof(OsParam, szMachine) == 16 && offsetof(OsParam, szRelease) == 32, "OsParam layout");

namespace {

constexpr const char* kNA = "N/A";

template <size_t N>
void SetText(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.empty() ? kNA : text.c_str());
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return Trim(line);
}

// The value of the first "key : value" line of a /proc file whose key equals key.
std::string ProcValue(const std::string& path, const char* key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (Trim(line.substr(0, colon)) == key) return Trim(line.substr(colon + 1));
    }
    return {};
}

}  // namespace

CUserDataCheckerAgent::CUserDataCheckerAgent(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("UserDataChecker", outer, factory) {}

HRESULT CUserDataCheckerAgent::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_IUserDataCheckerAgent) return GetComponentInterface(static_cast<IUserDataCheckerAgent*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

int CUserDataCheckerAgent::GetDeviceParam(DeviceParam* param) {
    if (m_pChecker) return m_pChecker->GetDeviceParam(param);
    if (param) {
        SetText(param->szDeviceType, kNA);
        SetText(param->szDeviceName, kNA);
    }
    return 0;
}

int CUserDataCheckerAgent::GetCpuParam(CpuParam* param) {
    if (m_pChecker) return m_pChecker->GetCpuParam(param);
    if (param) {
        SetText(param->szArchitecture, kNA);
        SetText(param->szModelName, kNA);
    }
    return 0;
}

int CUserDataCheckerAgent::GetMemoryParam(MemoryParam* param) {
    if (m_pChecker) return m_pChecker->GetMemoryParam(param);
    if (param) param->qwTotalBytes = 0;
    return 0;
}

int CUserDataCheckerAgent::GetDisplayCardParam(DisplayCardParam* param) {
    if (m_pChecker) return m_pChecker->GetDisplayCardParam(param);
    if (param) {
        SetText(param->szVendorId, kNA);
        SetText(param->szDeviceId, kNA);
        SetText(param->szDriver, kNA);
    }
    return 0;
}

int CUserDataCheckerAgent::GetOSParam(OsParam* param) {
    if (m_pChecker) return m_pChecker->GetOSParam(param);
    if (param) {
        SetText(param->szSystemName, kNA);
        SetText(param->szMachine, kNA);
        SetText(param->szRelease, kNA);
    }
    return 0;
}

CLinuxUserDataChecker::CLinuxUserDataChecker(const char* procRoot, const char* sysRoot) {
    std::snprintf(m_procRoot, sizeof(m_procRoot), "%s", procRoot ? procRoot : "/proc");
    std::snprintf(m_sysRoot, sizeof(m_sysRoot), "%s", sysRoot ? sysRoot : "/sys");
}

int CLinuxUserDataChecker::GetDeviceParam(DeviceParam* param) {
    if (!param) return -1;
    utsname u{};
    bool ok = uname(&u) == 0;
    SetText(param->szDeviceType, ok ? u.machine : "");
    SetText(param->szDeviceName, ok ? u.nodename : "");
    return 0;
}

int CLinuxUserDataChecker::GetCpuParam(CpuParam* param) {
    if (!param) return -1;
    utsname u{};
    SetText(param->szArchitecture, uname(&u) == 0 ? u.machine : "");
    std::string cpuinfo = std::string(m_procRoot) + "/cpuinfo";
    std::string model = ProcValue(cpuinfo, "model name");
    if (model.empty()) model = ProcValue(cpuinfo, "Hardware");  // some ARM kernels
    SetText(param->szModelName, model);
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    param->dwLogicalCores = cores > 0 ? static_cast<uint32_t>(cores) : 0;
    std::string mhz = ProcValue(cpuinfo, "cpu MHz");
    param->dwFrequencyMHz = mhz.empty() ? 0 : static_cast<uint32_t>(std::strtod(mhz.c_str(), nullptr));
    return 0;
}

int CLinuxUserDataChecker::GetMemoryParam(MemoryParam* param) {
    if (!param) return -1;
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    param->qwTotalBytes = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    // "MemAvailable:   123456 kB"
    std::string avail = ProcValue(std::string(m_procRoot) + "/meminfo", "MemAvailable");
    param->qwAvailableBytes = avail.empty() ? 0 : std::strtoull(avail.c_str(), nullptr, 10) * 1024;
    return 0;
}

int CLinuxUserDataChecker::GetDisplayCardParam(DisplayCardParam* param) {
    if (!param) return -1;
    // The first DRM card that names a PCI (or platform) device.
    std::string drm = std::string(m_sysRoot) + "/class/drm";
    std::string vendor, device, driver;
    if (DIR* dir = opendir(drm.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) continue;
            std::string base = drm + "/" + name + "/device";
            vendor = ReadFirstLine(base + "/vendor");
            device = ReadFirstLine(base + "/device");
            char link[256] = {};
            ssize_t n = readlink((base + "/driver").c_str(), link, sizeof(link) - 1);
            if (n > 0) {
                link[n] = '\0';
                const char* slash = std::strrchr(link, '/');
                driver = slash ? slash + 1 : link;
            }
            if (!vendor.empty() || !driver.empty()) break;
        }
        closedir(dir);
    }
    SetText(param->szVendorId, vendor);
    SetText(param->szDeviceId, device);
    SetText(param->szDriver, driver);
    return 0;
}

int CLinuxUserDataChecker::GetOSParam(OsParam* param) {
    if (!param) return -1;
    utsname u{};
    bool ok = uname(&u) == 0;
    SetText(param->szSystemName, ok ? u.sysname : "");
    SetText(param->szMachine, ok ? u.machine : "");
    SetText(param->szRelease, ok ? u.release : "");
    SetText(param->szVersion, ok ? u.version : "");
    return 0;
}
