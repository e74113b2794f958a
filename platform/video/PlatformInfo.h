// What the video path asks of the device and its main screen: the operating system's version,
// the machine identifier, the screen's scale, its bounds in points and in pixels, and the user
// interface idiom.
//
// Defaults: the version is VERSION_ID of os-release (/etc/os-release, else /usr/lib/os-release;
// empty when neither names one), the model is uname's machine field, the screen is 1920 x 1080
// points at scale 1, the idiom is the desktop. Tests set any of them and reset() goes back to
// the defaults. One instance per process (shared()); every member may be called on any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace zmplatform {

// The numbering of the user-interface idiom: 0 phone, 1 tablet, anything else neither.
enum class DeviceIdiom : int { Unspecified = -1, Phone = 0, Pad = 1, Desktop = 5 };

struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ScreenRect&) const = default;
};

class PlatformInfo {
public:
    static PlatformInfo& shared();

    std::string systemVersion() const;
    std::string machineModel() const;
    double screenScale() const;
    ScreenRect bounds() const;        // points
    ScreenRect nativeBounds() const;  // pixels: the bounds times the scale unless set apart
    DeviceIdiom idiom() const;

    void setSystemVersion(std::string version);
    void setMachineModel(std::string model);
    void setScreenScale(double scale);
    void setBounds(ScreenRect bounds);
    void setNativeBounds(ScreenRect nativeBounds);
    void setIdiom(DeviceIdiom idiom);
    void reset();

    // VERSION_ID of os-release text (a shell-style assignment, quotes and backslash escapes
    // removed); empty when absent.
    static std::string VersionIdFromOsRelease(std::string_view text);

private:
    PlatformInfo();
    void loadDefaults();

    mutable std::mutex m_mutex;
    std::string m_systemVersion;
    std::string m_machineModel;
    double m_scale = 1;
    ScreenRect m_bounds;
    ScreenRect m_nativeBounds;
    bool m_nativeSet = false;
    DeviceIdiom m_idiom = DeviceIdiom::Desktop;
};

}  // namespace zmplatform
