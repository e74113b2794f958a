#include "meetingcore/core/PriorityDevice.h"

#include <cstdio>

bool PriorityDevice::LoadFromFile(const char* path) {
    if (!Init(path)) return false;
    AddDevType("Microphone_", TYPE_MICROPHONE);
    AddDevType("Speaker_", TYPE_SPEAKER);
    AddDevType("Camera_", TYPE_CAMERA);
    return true;
}

void PriorityDevice::AddDevType(const char* prefix, Type type) {
    if (!OpenKey("PriorityItem")) return;
    for (int position = 0;; ++position) {
        char name[CXmlPersist::kMaxNameBytes + 1];
        std::snprintf(name, sizeof(name), "%s%d", prefix, position);
        std::string text;
        if (!ReadStringValueA(name, text) || text.empty()) break;
        AddPriorItem(type, text);
    }
    CloseKey();
}

void PriorityDevice::AddPriorItem(Type type, const std::string& name) { m_items.push_back({type, name}); }

PriorityDevice::Type PriorityDevice::GetDeviceType(int32_t position) const {
    if (position < 0 || position >= GetCount()) return TYPE_NONE;
    return m_items[position].type;
}

const char* PriorityDevice::GetDeviceName(int32_t position) const {
    if (position < 0 || position >= GetCount()) return nullptr;
    return m_items[position].name.c_str();
}
