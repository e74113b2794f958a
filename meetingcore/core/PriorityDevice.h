// The preferred microphones, speakers and cameras, read from "DevPriorlist.xml" in the
// configuration data folder: under Root one section "PriorityItem" whose values are named by a
// type prefix and a position ("Microphone_0", "Microphone_1", ..., "Speaker_0", ...,
// "Camera_0", ...) and hold a device name in UTF-8. Within a type positions are read from 0 up
// to the first missing or empty one; the list holds microphones, then speakers, then cameras.
//
// Loaded once by the data container; main thread only, no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meetingcore/core/XmlPersist.h"

class PriorityDevice : public CXmlPersist {
public:
    enum Type : int32_t { TYPE_NONE = 1, TYPE_MICROPHONE = 2, TYPE_SPEAKER = 3, TYPE_CAMERA = 4 };

    // Opens the file (a missing or unreadable one becomes an empty store) and appends its items
    // to the list. False, the list unchanged, when the file cannot be opened at all.
    bool LoadFromFile(const char* path);
    // Appends the items of one type prefix; nothing when the section is missing.
    void AddDevType(const char* prefix, Type type);
    void AddPriorItem(Type type, const std::string& name);

    int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    // TYPE_NONE and null for a position outside the list.
    Type GetDeviceType(int32_t position) const;
    const char* GetDeviceName(int32_t position) const;

private:
    struct Item {
        Type type;
        std::string name;
    };
    std::vector<Item> m_items;
};
