// The deployment's values: addresses, keys and pages that differ between the service's
// deployments and are therefore not in the code. They live in one dictionary property list of
// the app bundle, "Deployment.plist", read anew by each call (it is small).
//
// Keys read by the app-wide helpers (GlobalMethods):
//   "AppStorePageStandard", "AppStorePageOther"     the app's store page, standard edition / other
//   "AnalyticsCollectorDevelopment", "AnalyticsCollectorRelease"   collector addresses
//   "AnalyticsAppKeyStandardDevelopment", "AnalyticsAppKeyStandardRelease",
//   "AnalyticsAppKeyOther"                           analytics app keys
//   "PagesHost"                                      scheme and host of the agreement and privacy pages
// Keys read by the diagnostic reports (Classes/Utils/Report):
//   "ProductDisplayName"                             the product's name in "Report.xml"
//   "CrashReportFtpHost", "CrashReportFtpPassword"   the crash-report FTP server and its password
// Keys read by the front service's pre-login stages (FrontStageRules.h):
//   "PrivateServerAppKey"                            app key of private servers' configuration centres
//   "PublicServerOauthSecret", "PrivateServerOauthSecret"   the web API's OAuth client secrets
//   "OauthKey"                                       the web API's OAuth client name
//
// Thread-safe (each call reads the file).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

class ZMDeployment {
public:
    static constexpr const char* kFileName = "Deployment";  // "Deployment.plist"

    // The bundle's deployment file; empty (with a console line) when it is missing or not a
    // dictionary property list.
    static ZMDeployment fromBundle(const zmplatform::Bundle& bundle);
    // The main bundle's.
    static ZMDeployment main() { return fromBundle(zmplatform::Bundle::main()); }

    // The text under key; nullopt when missing, empty or not a text.
    std::optional<std::string> find(const std::string& key) const;
    // The same, "" when there is none (with a console line naming the key).
    std::string text(const std::string& key) const;
    const zmplatform::Value& values() const { return m_values; }

private:
    zmplatform::Value m_values;
};
