#include "Classes/Utils/GlobalMethods/ZMDeployment.h"

#include "Classes/records/AppShell.h"
#include "platform/foundation/PropertyList.h"

ZMDeployment ZMDeployment::fromBundle(const zmplatform::Bundle& bundle) {
    ZMDeployment d;
    const std::string path = bundle.pathForResource(kFileName, "plist");
    if (path.empty()) {
        debugPrint("the bundle has no Deployment.plist");
        return d;
    }
    std::optional<zmplatform::Value> values = zmplatform::PropertyList::readFile(path);
    if (!values || values->type() != zmplatform::Value::Type::Dict) {
        debugPrint("Deployment.plist is not a dictionary property list");
        return d;
    }
    d.m_values = std::move(*values);
    return d;
}

std::optional<std::string> ZMDeployment::find(const std::string& key) const {
    const zmplatform::Value& v = m_values[key];
    if (v.type() != zmplatform::Value::Type::Text || v.asText().empty()) return std::nullopt;
    return v.asText();
}

std::string ZMDeployment::text(const std::string& key) const {
    if (std::optional<std::string> v = find(key)) return *v;
    debugPrint("Deployment.plist has no \"" + key + "\"");
    return "";
}
