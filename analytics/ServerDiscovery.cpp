#include "analytics/ServerDiscovery.h"

#include "analytics/SignedRequest.h"
#include "platform/Console.h"

namespace analytics {

namespace {

constexpr double kDiscoveryTimeoutSeconds = 5;
constexpr double kVersionTimeoutSeconds = 3;

}  // namespace

AddressesAttrs AddressesAttrs::initWithDic(const Value::Dict& dic) {
    Value d(dic);
    return AddressesAttrs{d["username"].asText(), d["pwd"].asText()};
}

ServerAddresses ServerAddresses::initWithDic(const Value::Dict& dic) {
    Value d(dic);
    ServerAddresses a;
    a.url = d["url"].asText();
    const Value& attrs = d["attrs"];
    if (attrs.type() == Value::Type::Dict)
        a.attrs = attrs.asDict();
    return a;
}

ServerResult ServerResult::initWithDic(const Value::Dict& dic) {
    Value d(dic);
    ServerResult r;
    r.type = d["type"].asText();
    for (const Value& element : d["addresses"].asArray())
        if (element.type() == Value::Type::Dict)
            r.addresses.push_back(ServerAddresses::initWithDic(element.asDict()));
    if (r.type == kAccessServerType && r.addresses.size() >= 2) {
        ServerAddresses merged;
        merged.attrs = r.addresses.front().attrs;
        for (const ServerAddresses& a : r.addresses)
            if (!a.url.empty())
                merged.url += a.url + ";";
        r.addresses = {merged};
    }
    return r;
}

std::optional<ServerAddressList> ObtainServerAddress(const std::string& url, const std::optional<std::string>& appKey,
                                                     const std::optional<std::string>& version,
                                                     const std::optional<std::string>& productId,
                                                     const std::optional<std::string>& type) {
    sign::Signature s = sign::Make(appKey.value_or(""), version.value_or(""));
    Value::Dict body;
    // The members stop at the first absent value.
    if (appKey) {
        body["appkey"] = *appKey;
        if (version) {
            body["version"] = *version;
            body["productId"] = productId.value_or("");
            if (type) {
                body["type"] = *type;
                body["sign"] = s.sign;
                body["timestamp"] = s.timestamp;
            }
        }
    }
    std::optional<Value::Dict> reply =
        PostJson(url, body, {{"Accept", "application/json"}, {"Content-Type", "application/json"}}, "",
                 kDiscoveryTimeoutSeconds);
    Value result = reply ? Value(*reply)["result"] : Value();
    zmplatform::ConsoleWrite("serverResultArr = " + result.toJson().value_or(""));
    bool missing = reply && reply->find("result") == reply->end();
    if (!reply || (!missing && result.type() != Value::Type::Array)) {
        zmplatform::ConsoleWrite("Obtain Server Address Failed");
        return std::nullopt;
    }
    zmplatform::ConsoleWrite("Obtain Server Address Success");
    bool all = type && type->empty();
    std::vector<ServerResult> results;
    std::vector<ServerAddresses> addresses;
    for (const Value& element : result.asArray()) {
        if (element.type() != Value::Type::Dict)
            continue;
        ServerResult r = ServerResult::initWithDic(element.asDict());
        if (all)
            results.push_back(std::move(r));
        else
            addresses = std::move(r.addresses);
    }
    if (all)
        return ServerAddressList(std::move(results));
    return ServerAddressList(std::move(addresses));
}

std::optional<Value::Dict> UpdateInformation(const std::string& url, const std::optional<std::string>& appKey,
                                             const std::optional<std::string>& curVersion, uint64_t bpartnerId,
                                             const std::optional<std::string>& language,
                                             const std::optional<std::string>& productId, bool pureJson) {
    Value::Dict body;
    if (appKey) {
        body["appkey"] = *appKey;
        if (curVersion) {
            body["curversion"] = *curVersion;
            body["bpartnerId"] = bpartnerId;
            if (language) {
                body["lang"] = *language;
                if (productId)
                    body["productid"] = *productId;
            }
        }
    }
    Headers headers{{"Accept", "application/json"}};
    if (pureJson)
        headers["Content-Type"] = "application/json";
    return PostJson(url, body, headers, pureJson ? "" : "content=", kVersionTimeoutSeconds);
}

}  // namespace analytics
