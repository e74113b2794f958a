// The private servers the user applied last on the private-server page, newest first, at most
// three, one per address (exact, case-sensitive text; the port is not part of the identity).
// Stored under the user-defaults key "PrivateServerLoginInfos" as an array of keyed archives of
// PrivateServerObj ("address" and "port", both text). The list is read from the store once,
// when the object is made; afterwards the in-memory list is the master copy and each save or
// delete writes it back whole. The front service reads it through install().
//
// An element that does not decode to a record (not written by this class) is skipped by every
// reader: it matches no address and shows as no history row, and it stays in place until a
// save drops it as the oldest or a delete removes it.
//
// Main thread only; sharedInstance() is made once on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace zmplatform {
class UserDefaults;
}

struct PrivateServerObj {
    std::string address;
    std::string port;

    zmplatform::Value archived() const;
    // The record of one stored element; nullopt when it is not an archive of one.
    static std::optional<PrivateServerObj> decode(const zmplatform::Value& element);
};

class PrivateServerLoginInfos {
public:
    static constexpr const char* kDefaultsKey = "PrivateServerLoginInfos";
    static constexpr size_t kMaxEntries = 3;

    // Over UserDefaults::standard(), loaded on the first call.
    static PrivateServerLoginInfos& sharedInstance();
    // Reads the shared list again from its store (a new data folder in tests).
    static void reloadShared();
    explicit PrivateServerLoginInfos(zmplatform::UserDefaults& defaults);

    const zmplatform::Value::Array& privateServerInfos() const { return m_infos; }
    // Replaces the in-memory list; nothing is written.
    void setPrivateServerInfos(zmplatform::Value::Array infos) { m_infos = std::move(infos); }
    // A known address moves to the front (with the new port when it differs); a new one goes to
    // the front, the oldest dropped when the list is full. Then the list is stored.
    void savePrivateServerWithAddress(const std::string& address, const std::string& port);
    // Removes entry index (nothing for an index past the list) and stores the list.
    void deletePrivateServerAtIndex(size_t index);
    bool isContainerObjWithAddress(const std::string& address) const;
    // The first record with that address, taken out of the in-memory list (not the store).
    std::optional<PrivateServerObj> objectAtAddress(const std::string& address);
    // A new record at the front of the in-memory list; no limit and no write.
    void addNewPrivateServerInfoWithAddress(const std::string& address, const std::string& port);

    // Address and port of each entry that decodes, front first.
    std::vector<std::pair<std::string, std::string>> servers() const;
    // Makes the shared list the front service's private-server list.
    static void install();

private:
    void store();
    zmplatform::UserDefaults& m_defaults;
    zmplatform::Value::Array m_infos;
};
