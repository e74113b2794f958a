// The base of the data a page screen hands its page when the page asks for it ("initPage"):
// the service's web interface (the front URL table's "INTERFACE_HOMEPAGE", kept in the user
// defaults under "MeetingFrontURL"), the HTTP Basic client credential of the web API ("Basic "
// and the base64 of "<client id>:<client secret>", the secret of the public or the private
// server as the front service's bPublicLogin says, both from the deployment file) and the page
// language. Filled once, when made (main thread). A page screen's own init data derives from
// it and adds its fields to toValue.
#pragma once

#include <string>

#include "platform/foundation/Value.h"

class TQDataModel {
public:
    TQDataModel();
    virtual ~TQDataModel() = default;

    std::string interfaceDomain;
    std::string oauthVerify;
    std::string language;

    // The fields by name, for the reply's "data".
    virtual zmplatform::Value toValue() const;
};
