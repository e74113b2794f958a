#include "Classes/Setting/PrivateServerLoginInfos.h"

#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"

using namespace zmplatform;

Value PrivateServerObj::archived() const {
    KeyedArchiver coder;
    coder.encode("address", Value(address));
    coder.encode("port", Value(port));
    return Value(coder.archivedData());
}

std::optional<PrivateServerObj> PrivateServerObj::decode(const Value& element) {
    if (element.type() != Value::Type::Bytes) return std::nullopt;
    std::optional<KeyedUnarchiver> coder = KeyedUnarchiver::forData(element.asBytes());
    if (!coder) return std::nullopt;
    std::optional<std::string> address = coder->decodeText("address");
    if (!address) return std::nullopt;
    return PrivateServerObj{*address, coder->decodeText("port").value_or(std::string())};
}

PrivateServerLoginInfos::PrivateServerLoginInfos(UserDefaults& defaults)
    : m_defaults(defaults), m_infos(defaults.array(kDefaultsKey)) {}

PrivateServerLoginInfos& PrivateServerLoginInfos::sharedInstance() {
    static PrivateServerLoginInfos* list = new PrivateServerLoginInfos(UserDefaults::standard());
    return *list;
}

void PrivateServerLoginInfos::reloadShared() {
    PrivateServerLoginInfos& list = sharedInstance();
    list.m_infos = list.m_defaults.array(kDefaultsKey);
}

void PrivateServerLoginInfos::store() { m_defaults.set(kDefaultsKey, Value(m_infos)); }

void PrivateServerLoginInfos::savePrivateServerWithAddress(const std::string& address, const std::string& port) {
    if (isContainerObjWithAddress(address)) {
        std::optional<PrivateServerObj> known = objectAtAddress(address);
        if (known->port != port) known->port = port;
        m_infos.insert(m_infos.begin(), known->archived());
    } else {
        if (m_infos.size() >= kMaxEntries) m_infos.pop_back();
        addNewPrivateServerInfoWithAddress(address, port);
    }
    store();
}

void PrivateServerLoginInfos::deletePrivateServerAtIndex(size_t index) {
    if (index >= m_infos.size()) return;
    m_infos.erase(m_infos.begin() + static_cast<std::ptrdiff_t>(index));
    store();
}

bool PrivateServerLoginInfos::isContainerObjWithAddress(const std::string& address) const {
    for (const Value& element : m_infos) {
        std::optional<PrivateServerObj> record = PrivateServerObj::decode(element);
        if (record && record->address == address) return true;
    }
    return false;
}

std::optional<PrivateServerObj> PrivateServerLoginInfos::objectAtAddress(const std::string& address) {
    for (size_t i = 0; i < m_infos.size(); ++i) {
        std::optional<PrivateServerObj> record = PrivateServerObj::decode(m_infos[i]);
        if (record && record->address == address) {
            m_infos.erase(m_infos.begin() + static_cast<std::ptrdiff_t>(i));
            return record;
        }
    }
    return std::nullopt;
}

void PrivateServerLoginInfos::addNewPrivateServerInfoWithAddress(const std::string& address, const std::string& port) {
    m_infos.insert(m_infos.begin(), PrivateServerObj{address, port}.archived());
}

std::vector<std::pair<std::string, std::string>> PrivateServerLoginInfos::servers() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Value& element : m_infos) {
        if (std::optional<PrivateServerObj> record = PrivateServerObj::decode(element))
            out.emplace_back(record->address, record->port);
    }
    return out;
}

void PrivateServerLoginInfos::install() {
    MeetingFrontService::setPrivateServerInfosProvider(
        [] { return PrivateServerLoginInfos::sharedInstance().privateServerInfos(); });
}
