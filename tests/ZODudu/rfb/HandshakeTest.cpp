// The handshake at both ends, each against bytes a test peer sends: versions, security types,
// security results, initialisation, and the failure forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/SSecurityFactoryStandard.h"
#include "tests/peers/vnc/VncPeers.h"

using namespace rfb;

namespace {

std::string u32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A 32-bit length, then the text.
std::string counted(const std::string& text) { return u32(uint32_t(text.size())) + text; }

// The refusal forms: a zero count (U8 for 3.7 and later) or type (U32 for 3.3), then the reason.
std::string refusal8(const std::string& text) {
    std::string s(1, '\0');
    s += counted(text);
    return s;
}
std::string refusal32(const std::string& text) {
    std::string s = u32(0);
    s += counted(text);
    return s;
}

std::string taken(rdr::MemOutStream& os) {
    std::string s(static_cast<const char*>(os.data()), size_t(os.length()));
    os.clear();
    return s;
}

class ServerHandshake : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LogWriter::setLogParams("SConnection:rfbhstest:100")); }
    void TearDown() override {
        SSecurityFactoryStandard::sec_types.setParam("VncAuth");
        protocol3_3.setParam(false);
        LogWriter::setLogParams("SConnection::0");
    }
    // A connection that has sent its version, with secTypes offered.
    std::unique_ptr<vncpeer::TestSConnection> start(const char* secTypes) {
        SSecurityFactoryStandard::sec_types.setParam(secTypes);
        auto c = std::make_unique<vncpeer::TestSConnection>(&factory);
        c->setStreams(&in, &out);
        c->initialiseProtocol();
        return c;
    }
    SSecurityFactoryStandard factory;
    vncpeer::FeedInStream in;
    rdr::MemOutStream out;
    vncpeer::RecordingLogger log{"rfbhstest"};
};

}  // namespace

TEST_F(ServerHandshake, VersionsAndTheTypesOffered) {
    const std::string challengeFollows = "<16 bytes>";
    const struct {
        const char* version;
        const char* secTypes;
        std::string reply;
        int minor;
        int state;
        const char* failure;
    } cases[] = {
        {"RFB 003.003\n", "None", u32(1), 3, SConnection::RFBSTATE_INITIALISATION, nullptr},
        {"RFB 003.003\n", "VncAuth,None", u32(2) + challengeFollows, 3, SConnection::RFBSTATE_SECURITY, nullptr},
        {"RFB 003.005\n", "None", u32(1), 3, SConnection::RFBSTATE_INITIALISATION, nullptr},
        {"RFB 003.007\n", "None", "\x01\x01", 7, SConnection::RFBSTATE_SECURITY_TYPE, nullptr},
        {"RFB 003.008\n", "None,VncAuth", "\x02\x01\x02", 8, SConnection::RFBSTATE_SECURITY_TYPE, nullptr},
        {"RFB 003.009\n", "VncAuth", "\x01\x02", 8, SConnection::RFBSTATE_SECURITY_TYPE, nullptr},
        {"RFB 003.889\n", "None", "\x01\x01", 8, SConnection::RFBSTATE_SECURITY_TYPE, nullptr},
        {"RFB 004.000\n", "None", refusal8("Error: client needs protocol version 4.0, server has 3.8"),
         0, SConnection::RFBSTATE_INVALID, "Error: client needs protocol version 4.0, server has 3.8"},
        {"RFB 003.003\n", "RA2", refusal32("No supported security type for 3.3 client"), 3,
         SConnection::RFBSTATE_INVALID, "No supported security type for 3.3 client"},
        {"RFB 003.008\n", "RA2", refusal8("No supported security types"), 8,
         SConnection::RFBSTATE_INVALID, "No supported security types"},
        {"RFB 03.008\n\n", "None", "", 8, SConnection::RFBSTATE_INVALID, "reading version failed: not an RFB client?"},
        {"RFB 003.008 ", "None", "", 8, SConnection::RFBSTATE_INVALID, "reading version failed: not an RFB client?"},
    };
    for (const auto& c : cases) {
        auto conn = start(c.secTypes);
        EXPECT_EQ(taken(out), "RFB 003.008\n");
        in.feed(c.version);
        try {
            conn->processMsg();
            EXPECT_FALSE(c.failure) << c.version << c.secTypes;
        } catch (ConnFailedException& e) {
            EXPECT_STREQ(e.str(), c.failure);
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.failure);
        }
        std::string reply = taken(out);
        const size_t tail = challengeFollows.size();
        if (c.reply.size() > tail && c.reply.substr(c.reply.size() - tail) == challengeFollows) {
            EXPECT_EQ(reply.size(), c.reply.size() - tail + 16) << c.version << c.secTypes;
            EXPECT_EQ(reply.substr(0, c.reply.size() - tail), c.reply.substr(0, c.reply.size() - tail));
        } else {
            EXPECT_EQ(reply, c.reply) << c.version << c.secTypes;
        }
        EXPECT_EQ(conn->state(), c.state) << c.version << c.secTypes;
        if (c.minor) {
            EXPECT_EQ(conn->cp.minorVersion, c.minor) << c.version;
        } else {
            EXPECT_EQ(conn->cp.majorVersion, 4) << "the client's version is kept for the refusal";
        }
        in = vncpeer::FeedInStream();
    }
    EXPECT_TRUE(log.has("Client uses unofficial protocol version 3.5"));
    EXPECT_TRUE(log.has("Assuming compatibility with version 3.3"));
    EXPECT_TRUE(log.has("Client uses unofficial protocol version 3.889"));
}

TEST_F(ServerHandshake, VersionArrivingInPieces) {
    auto conn = start("None");
    taken(out);
    in.feed("RFB 003");
    conn->processMsg();
    EXPECT_EQ(conn->state(), SConnection::RFBSTATE_PROTOCOL_VERSION);
    in.feed(".008\n");
    conn->processMsg();
    EXPECT_EQ(taken(out), "\x01\x01");
}

TEST_F(ServerHandshake, ThreeThreeWithNoneHasNoResultButServerInit) {
    auto conn = start("None");
    conn->cp.width = 320;
    conn->cp.height = 200;
    conn->cp.setName("d");
    in.feed("RFB 003.003\n");
    conn->processMsg();
    ASSERT_EQ(conn->state(), SConnection::RFBSTATE_INITIALISATION);
    out.clear();
    in.feed("\x01", 1);
    conn->processMsg();
    EXPECT_EQ(conn->state(), SConnection::RFBSTATE_NORMAL);
    EXPECT_TRUE(conn->shared);
    std::string init = taken(out);
    ASSERT_EQ(init.size(), 4u + 16 + 4 + 1) << "something besides ServerInit was sent";
    EXPECT_EQ(init.substr(0, 4), std::string("\x01\x40\x00\xC8", 4));
}

TEST_F(ServerHandshake, ThreeEightNoneToNormal) {
    auto conn = start("None");
    in.feed("RFB 003.008\n");
    conn->processMsg();
    taken(out);
    in.feed("\x01", 1);
    conn->processMsg();
    EXPECT_EQ(taken(out), u32(0));
    in.feed("\x00", 1);
    conn->processMsg();
    EXPECT_EQ(conn->state(), SConnection::RFBSTATE_NORMAL);
    EXPECT_FALSE(conn->shared);
}

TEST_F(ServerHandshake, TypeNotOfferedIsDroppedUnanswered) {
    for (const char* chosen : {"\x02", "\x05", "\x00"}) {
        auto conn = start("None");
        in = vncpeer::FeedInStream();
        in.feed("RFB 003.008\n");
        conn->processMsg();
        taken(out);
        in.feed(chosen, 1);
        try {
            conn->processMsg();
            ADD_FAILURE();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "Requested security type not available");
        }
        EXPECT_EQ(taken(out), "");
    }
}

namespace {
// Leaves the decision open, so the test can make it.
class DecidingSConnection : public vncpeer::TestSConnection {
public:
    using vncpeer::TestSConnection::TestSConnection;
    void queryConnection(const char*) override { asked = true; }
    bool asked = false;
};
}  // namespace

TEST_F(ServerHandshake, OwnerDecides) {
    SSecurityFactoryStandard::sec_types.setParam("None");
    const struct {
        const char* version;
        bool accept;
        std::string reply;
    } cases[] = {
        {"RFB 003.008\n", true, u32(0)},
        {"RFB 003.008\n", false, u32(1) + u32(7) + "go away"},
        {"RFB 003.007\n", false, ""},  // 3.7 with None has no result at all
        {"RFB 003.003\n", true, ""},
    };
    for (const auto& c : cases) {
        DecidingSConnection conn(&factory);
        vncpeer::FeedInStream feed;
        conn.setStreams(&feed, &out);
        conn.initialiseProtocol();
        feed.feed(c.version);
        conn.processMsg();
        if (conn.state() == SConnection::RFBSTATE_SECURITY_TYPE) {
            feed.feed("\x01", 1);
            conn.processMsg();
        }
        ASSERT_TRUE(conn.asked);
        ASSERT_EQ(conn.state(), SConnection::RFBSTATE_QUERYING);
        taken(out);

        feed.feed("\x01", 1);  // the client does not wait
        try {
            conn.processMsg();
            ADD_FAILURE();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "SConnection::processMsg: bogus data from client while querying");
        }
        if (c.accept) {
            conn.approveConnection(true);
            EXPECT_EQ(conn.state(), SConnection::RFBSTATE_INITIALISATION);
        } else {
            EXPECT_THROW(conn.approveConnection(false, "go away"), AuthFailureException);
            EXPECT_EQ(conn.state(), SConnection::RFBSTATE_INVALID);
        }
        EXPECT_EQ(taken(out), c.reply) << c.version;
        try {
            conn.approveConnection(true);
            ADD_FAILURE();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "SConnection::approveConnection: invalid state");
        }
    }
}

TEST_F(ServerHandshake, Protocol33AndStateErrors) {
    protocol3_3.setParam(true);
    auto conn = start("None");
    EXPECT_EQ(taken(out), "RFB 003.003\n");

    vncpeer::TestSConnection fresh(&factory);
    fresh.setStreams(&in, &out);
    try {
        fresh.processMsg();
        ADD_FAILURE();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "SConnection::processMsg: not initialised yet?");
    }

    in.feed("XFB 003.008\n");
    EXPECT_THROW(conn->processMsg(), rdr::Exception);
    try {
        conn->processMsg();
        ADD_FAILURE();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "SConnection::processMsg: invalid state");
    }
}

TEST_F(ServerHandshake, FailureFromScratch) {
    SConnection::writeConnFailedFromScratch("busy", &out);
    EXPECT_EQ(taken(out), "RFB 003.003\n" + u32(0) + u32(4) + "busy");
}

namespace {

class ClientHandshake : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LogWriter::setLogParams("CConnection:rfbhctest:100")); }
    void TearDown() override { LogWriter::setLogParams("CConnection::0"); }
    std::unique_ptr<vncpeer::TestCConnection> start(std::vector<rdr::U8> types, const std::string& serverVersion) {
        auto c = std::make_unique<vncpeer::TestCConnection>(std::move(types), "pw");
        c->setStreams(&in, &out);
        c->initialiseProtocol();
        in.feed(serverVersion);
        c->processMsg();
        return c;
    }
    vncpeer::FeedInStream in;
    rdr::MemOutStream out;
    vncpeer::RecordingLogger log{"rfbhctest"};
};

}  // namespace

TEST_F(ClientHandshake, ChoosesTheVersion) {
    const struct {
        const char* server;
        const char* reply;
        const char* failure;
    } cases[] = {
        {"RFB 003.003\n", "RFB 003.003\n", nullptr}, {"RFB 003.005\n", "RFB 003.003\n", nullptr},
        {"RFB 003.007\n", "RFB 003.007\n", nullptr}, {"RFB 003.008\n", "RFB 003.008\n", nullptr},
        {"RFB 003.009\n", "RFB 003.008\n", nullptr}, {"RFB 004.001\n", "RFB 003.008\n", nullptr},
        {"RFB 003.002\n", "", "Server gave unsupported RFB protocol version 3.2"},
        {"RFB 002.009\n", "", "Server gave unsupported RFB protocol version 2.9"},
        {"RFB 003.00x\n", "", "reading version failed: not an RFB server?"},
    };
    for (const auto& c : cases) {
        in = vncpeer::FeedInStream();
        try {
            auto conn = start({1}, c.server);
            EXPECT_FALSE(c.failure) << c.server;
            EXPECT_EQ(conn->state(), CConnection::RFBSTATE_SECURITY_TYPES);
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.failure);
        }
        EXPECT_EQ(taken(out), c.reply) << c.server;
    }
    EXPECT_TRUE(log.has("Server gave unsupported RFB protocol version 3.2"));
}

TEST_F(ClientHandshake, SecurityTypesAndResults) {
    const struct {
        const char* what;
        const char* version;
        std::vector<rdr::U8> offered;
        std::string server;  // after the version
        std::string sent;    // after the version
        int state;
        const char* failure;
        bool authFailure;
    } cases[] = {
        {"3.8 takes the type it offers", "RFB 003.008\n", {1}, "\x02\x02\x01", "\x01", CConnection::RFBSTATE_SECURITY_RESULT, nullptr, false},
        {"3.8 waits for the result", "RFB 003.008\n", {1}, "\x01\x01" + u32(0), std::string("\x01\x00", 2),
         CConnection::RFBSTATE_INITIALISATION, nullptr, false},
        {"3.7 with None sends ClientInit at once", "RFB 003.007\n", {1}, "\x01\x01", std::string("\x01\x00", 2),
         CConnection::RFBSTATE_INITIALISATION, nullptr, false},
        {"3.3 with None", "RFB 003.003\n", {1}, u32(1), std::string("\x00", 1), CConnection::RFBSTATE_INITIALISATION, nullptr, false},
        {"no match", "RFB 003.008\n", {1}, "\x01\x02", "", CConnection::RFBSTATE_INVALID, "No matching security types", false},
        {"3.3 no match", "RFB 003.003\n", {1}, u32(2), "", CConnection::RFBSTATE_INVALID, "No matching security types", false},
        {"3.3 unknown type", "RFB 003.003\n", {1}, u32(7), "", CConnection::RFBSTATE_INVALID, "Unknown 3.3 security type", false},
        {"3.3 refusal", "RFB 003.003\n", {1}, refusal32("full"), "", CConnection::RFBSTATE_INVALID, "full", false},
        {"3.8 refusal", "RFB 003.008\n", {1}, refusal8("closed"), "", CConnection::RFBSTATE_INVALID, "closed", false},
        {"3.8 auth failure with reason", "RFB 003.008\n", {1}, "\x01\x01" + u32(1) + u32(4) + "nope", "\x01",
         CConnection::RFBSTATE_INVALID, "nope", true},
        {"3.8 too many tries", "RFB 003.008\n", {1}, "\x01\x01" + u32(2) + u32(4) + "slow", "\x01", CConnection::RFBSTATE_INVALID,
         "slow", true},
        {"3.7 auth failure", "RFB 003.007\n", {2}, std::string("\x01\x02") + std::string(16, 'c') + u32(1), "", CConnection::RFBSTATE_INVALID,
         "Authentication failure", true},
        {"unknown result", "RFB 003.008\n", {1}, "\x01\x01" + u32(9), "\x01", CConnection::RFBSTATE_INVALID,
         "Unknown security result from server", false},
    };
    for (const auto& c : cases) {
        in = vncpeer::FeedInStream();
        auto conn = start(c.offered, c.version);
        taken(out);
        in.feed(c.server);
        try {
            while (in.available() > 0 && conn->state() < CConnection::RFBSTATE_INITIALISATION) conn->processMsg();
            EXPECT_FALSE(c.failure) << c.what;
        } catch (AuthFailureException& e) {
            EXPECT_TRUE(c.authFailure) << c.what;
            EXPECT_STREQ(e.str(), c.failure);
        } catch (ConnFailedException& e) {
            EXPECT_FALSE(c.authFailure) << c.what;
            EXPECT_STREQ(e.str(), c.failure);
        } catch (rdr::Exception& e) {
            EXPECT_FALSE(c.authFailure) << c.what;
            EXPECT_STREQ(e.str(), c.failure);
        }
        std::string sent = taken(out);
        if (c.offered == std::vector<rdr::U8>{2}) {
            EXPECT_EQ(sent.size(), 17u) << c.what;  // the choice and the response
        } else {
            EXPECT_EQ(sent, c.sent) << c.what;
        }
        EXPECT_EQ(conn->state(), c.state) << c.what;
    }
}

TEST_F(ClientHandshake, ServerInitLeadsToNormal) {
    auto conn = start({1}, "RFB 003.008\n");
    in.feed("\x01\x01" + u32(0));
    conn->processMsg();
    ASSERT_EQ(conn->state(), CConnection::RFBSTATE_INITIALISATION);
    rdr::MemOutStream pf;
    PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0).write(&pf);
    in.feed(std::string("\x05\x00\x02\x00", 4) + taken(pf) + u32(3) + "abc");
    conn->processMsg();
    EXPECT_EQ(conn->state(), CConnection::RFBSTATE_NORMAL);
    EXPECT_EQ(conn->cp.width, 1280);
    EXPECT_EQ(conn->cp.height, 512);
    EXPECT_STREQ(conn->cp.name(), "abc");
    in.feed("\x02", 1);  // a bell goes through the reader
    EXPECT_NO_THROW(conn->processMsg());
}

TEST_F(ClientHandshake, LimitsAndStates) {
    vncpeer::TestCConnection conn({1, 2, 5, 6, 7, 8, 16, 17});
    try {
        conn.addSecType(18);
        ADD_FAILURE();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "too many security types");
    }
    try {
        conn.processMsg();
        ADD_FAILURE();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "CConnection::processMsg: not initialised yet?");
    }
    vncpeer::TestCConnection refused({1});
    refused.setStreams(&in, &out);
    refused.initialiseProtocol();
    in.feed("RFB 003.002\n");
    EXPECT_THROW(refused.processMsg(), rdr::Exception);
    try {
        refused.processMsg();
        ADD_FAILURE();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "CConnection::processMsg: invalid state");
    }
}
