// Security types, DES, stored passwords and VNC authentication at the server.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/rfb/Des.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/Password.h"
#include "ZODudu/rfb/SSecurityFactoryStandard.h"
#include "ZODudu/rfb/SecTypes.h"
#include "ZODudu/rfb/StringUtil.h"
#include "tests/peers/vnc/VncPeers.h"

using namespace rfb;

namespace {

std::vector<unsigned char> hex(const char* h) {
    std::vector<unsigned char> out;
    for (size_t i = 0; h[i] && h[i + 1]; i += 2) out.push_back(static_cast<unsigned char>(std::stoi(std::string(h + i, 2), nullptr, 16)));
    return out;
}

// The key bytes as the standard writes them, in the bit order deskey takes them.
std::vector<unsigned char> reversedBits(std::vector<unsigned char> key) {
    for (unsigned char& b : key) {
        unsigned char r = 0;
        for (int i = 0; i < 8; i++)
            if (b & (1 << i)) r |= static_cast<unsigned char>(0x80 >> i);
        b = r;
    }
    return key;
}

// The response a client gives for challenge with password (first 8 characters, zero-padded).
std::string vncResponse(const std::string& challenge, const std::string& password) {
    unsigned char key[8] = {};
    std::memcpy(key, password.data(), std::min<size_t>(password.size(), 8));
    DesKey ks;
    deskey(key, EN0, &ks);
    std::string out(16, '\0');
    des(ks, reinterpret_cast<const unsigned char*>(challenge.data()), reinterpret_cast<unsigned char*>(&out[0]));
    des(ks, reinterpret_cast<const unsigned char*>(challenge.data() + 8), reinterpret_cast<unsigned char*>(&out[8]));
    return out;
}

}  // namespace

TEST(Des, KnownAnswersWithStandardKeys) {
    const struct {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> key = reversedBits(hex(c.key)), plain = hex(c.plain), cipher = hex(c.cipher);
        unsigned char out[8];
        DesKey enc;
        deskey(key.data(), EN0, &enc);
        des(enc, plain.data(), out);
        EXPECT_EQ(std::vector<unsigned char>(out, out + 8), cipher) << c.key;
        DesKey dec;
        deskey(key.data(), DE1, &dec);
        des(dec, out, out);  // in place
        EXPECT_EQ(std::vector<unsigned char>(out, out + 8), plain) << c.key;
    }
}

TEST(Des, ThreadsWithKeysOfTheirOwnDoNotDisturbEachOther) {
    auto run = [](const char* password, std::vector<unsigned char>* firstAndLast) {
        unsigned char block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int i = 0; i < 3000; i++) {
            DesKey ks;
            deskey(reinterpret_cast<const unsigned char*>(password), EN0, &ks);
            des(ks, block, block);
            if (i == 0 || i == 2999) firstAndLast->insert(firstAndLast->end(), block, block + 8);
        }
    };
    std::vector<unsigned char> aAlone, bAlone, aTogether, bTogether;
    run("keyAAAAA", &aAlone);
    run("keyBBBBB", &bAlone);
    std::thread t([&] { run("keyAAAAA", &aTogether); });
    run("keyBBBBB", &bTogether);
    t.join();
    EXPECT_EQ(aTogether, aAlone);
    EXPECT_EQ(bTogether, bAlone);
}

TEST(SecTypes, NamesAndLists) {
    const struct {
        int num;
        const char* name;
    } names[] = {{1, "None"}, {2, "VncAuth"}, {5, "RA2"}, {6, "RA2ne"}, {7, "SSPI"}, {8, "SSPIne"},
                 {0, "[unknown secType]"}, {3, "[unknown secType]"}, {4, "[unknown secType]"}, {9, "[unknown secType]"}};
    for (const auto& n : names) EXPECT_STREQ(secTypeName(n.num), n.name) << n.num;
    EXPECT_EQ(secTypeNum("vncAUTH"), 2);
    EXPECT_EQ(secTypeNum("Nonesuch"), 0);

    const struct {
        const char* text;
        std::list<rdr::U8> types;
    } lists[] = {{"None,VncAuth", {1, 2}}, {"vncauth,none,foo", {2, 1}}, {"", {}}, {"None,,None", {1, 1}}, {"RA2", {5}}};
    for (const auto& l : lists) EXPECT_EQ(parseSecTypes(l.text), l.types) << l.text;
}

TEST(Passwords, ObfuscatedFormRoundTripsAndShortOnesAreRefused) {
    const struct {
        const char *plain, *back;
    } cases[] = {{"secret", "secret"}, {"longpassword", "longpass"}, {"", ""}};
    for (const auto& c : cases) {
        PlainPasswd plain(strDup(c.plain));
        ObfuscatedPasswd obf(plain);
        ASSERT_EQ(obf.length, 8);
        PlainPasswd back(obf);
        EXPECT_STREQ(back.buf, c.back);
    }
    ObfuscatedPasswd shortOne("1234567", 7);
    try {
        PlainPasswd p(shortOne);
        ADD_FAILURE();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "bad obfuscated password length");
    }
}

namespace {

class SecurityFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LogWriter::setLogParams("SSecurityFactoryStandard:rfbsectest:100"));
        ASSERT_TRUE(LogWriter::setLogParams("SConnection:rfbsectest:100"));
        dir = testing::TempDir() + "rfbsec" + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
    }
    void TearDown() override {
        SSecurityFactoryStandard::sec_types.setParam("VncAuth");
        SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0);
        SSecurityFactoryStandard::vncAuthPasswdFile.setParam("");
        LogWriter::setLogParams("SSecurityFactoryStandard::0");
        LogWriter::setLogParams("SConnection::0");
        std::string cmd = "rm -rf '" + dir + "'";
        std::system(cmd.c_str());
    }
    static void setPassword(const char* text) {
        PlainPasswd plain(strDup(text));
        ObfuscatedPasswd obf(plain);
        SSecurityFactoryStandard::vncAuthPasswd.setParam(obf.buf, obf.length);
    }
    std::string writeFile(const std::string& name, const std::string& bytes, mode_t mode) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), mode);
        return path;
    }
    static std::string obfuscated(const char* text) {
        PlainPasswd plain(strDup(text));
        ObfuscatedPasswd obf(plain);
        return std::string(obf.buf, size_t(obf.length));
    }
    // The password the "Password" parameter gives, or "(null)".
    static std::string lookup() {
        PlainPasswd p(SSecurityFactoryStandard::vncAuthPasswd.getVncAuthPasswd());
        return p.buf ? p.buf : "(null)";
    }
    vncpeer::RecordingLogger log{"rfbsectest"};
    std::string dir;
};

}  // namespace

TEST_F(SecurityFixture, FactoryOffersOnlyWhatItSupports) {
    SSecurityFactoryStandard f;
    const struct {
        const char* text;
        std::list<rdr::U8> offered;
    } cases[] = {{"RA2,VncAuth", {2}}, {"None,VncAuth", {1, 2}}, {"SSPI", {}}, {"vncauth,none", {2, 1}}};
    for (const auto& c : cases) {
        SSecurityFactoryStandard::sec_types.setParam(c.text);
        std::list<rdr::U8> types;
        f.getSecTypes(&types, false);
        EXPECT_EQ(types, c.offered) << c.text;
    }
    std::list<rdr::U8> reverse;
    f.getSecTypes(&reverse, true);
    EXPECT_EQ(reverse, std::list<rdr::U8>{1});
    try {
        f.getSSecurity(5, false);
        ADD_FAILURE();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "Security type not supported");
    }
    SSecurity* none = f.getSSecurity(1, false);
    EXPECT_EQ(none->typeNumber(), 1);
    none->release();
}

TEST_F(SecurityFixture, PasswordSources) {
    setPassword("inparam");
    EXPECT_EQ(lookup(), "inparam");
    SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0);

    EXPECT_EQ(lookup(), "(null)");
    EXPECT_TRUE(log.has("neither Password nor PasswordFile params set"));

    std::string good = writeFile("good", obfuscated("fromfile"), 0600);
    SSecurityFactoryStandard::vncAuthPasswdFile.setParam(good.c_str());
    EXPECT_EQ(lookup(), "fromfile");
    EXPECT_TRUE(log.has("reading password file"));

    setPassword("wins");  // the parameter comes before the file
    EXPECT_EQ(lookup(), "wins");
    SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0);

    const struct {
        std::string path;
        std::string logLine;
    } refused[] = {
        {dir + "/missing", "opening password file '" + dir + "/missing' failed"},
        {writeFile("open", obfuscated("x"), 0644), "password file '" + dir + "/open' is open to group or others: refused"},
        {writeFile("short", "1234", 0600), "bad obfuscated password length"},
    };
    for (const auto& r : refused) {
        SSecurityFactoryStandard::vncAuthPasswdFile.setParam(r.path.c_str());
        EXPECT_EQ(lookup(), "(null)") << r.path;
        EXPECT_TRUE(log.has(r.logLine)) << r.logLine;
    }

    // A pipe in the file's place would stop the server's thread until someone writes to it.
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SSecurityFactoryStandard::vncAuthPasswdFile.setParam(fifo.c_str());
    auto result = std::async(std::launch::async, lookup);
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the lookup waits for a writer on " << fifo;
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go
    }
    EXPECT_EQ(result.get(), "(null)");
    EXPECT_TRUE(log.has("password file '" + fifo + "' is not a regular file: refused"));
}

TEST_F(SecurityFixture, ReadsAFileMadeByTheStandardPasswordTool) {
#ifndef TIGERVNCPASSWD_PROGRAM
    GTEST_SKIP() << "tigervncpasswd (Debian tigervnc-tools) was not found when the tests were built";
#else
    std::string path = dir + "/tool";
    std::string cmd = std::string("printf 'Tool1234xyz\\n' | ") + TIGERVNCPASSWD_PROGRAM + " -f > '" + path + "' && chmod 600 '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    SSecurityFactoryStandard::vncAuthPasswdFile.setParam(path.c_str());
    EXPECT_EQ(lookup(), "Tool1234");
#endif
}

namespace {

// A server connection in the security state with VncAuth, its challenge already sent.
struct VncAuthAtServer {
    VncAuthAtServer() : conn(&factory) {
        SSecurityFactoryStandard::sec_types.setParam("VncAuth");
        conn.setStreams(&in, &out);
        conn.initialiseProtocol();
        in.feed("RFB 003.008\n");
        conn.processMsg();
        in.feed("\x02", 1);
        conn.processMsg();
        std::string sent(static_cast<const char*>(out.data()), size_t(out.length()));
        challenge = sent.substr(sent.size() - 16);
        out.clear();
    }
    std::string result() { return std::string(static_cast<const char*>(out.data()), size_t(out.length())); }
    SSecurityFactoryStandard factory;
    vncpeer::FeedInStream in;
    rdr::MemOutStream out;
    vncpeer::TestSConnection conn;
    std::string challenge;
};

const std::string accepted("\0\0\0\0", 4);
const std::string refused = std::string("\0\0\0\1\0\0\0\x16", 8) + "Authentication failure";

}  // namespace

TEST_F(SecurityFixture, VncAuthChecksTheResponse) {
    const struct {
        const char *serverPassword, *clientKey;
        bool ok;
    } cases[] = {
        {"secret", "secret", true},
        {"longpassword", "longpass", true},  // only the first 8 count
        {"longpassword", "longpasX", false},
        {"ab", "ab", true},                  // zero-padded
        {"secret", "Secret", false},
    };
    for (const auto& c : cases) {
        setPassword(c.serverPassword);
        VncAuthAtServer s;
        s.in.feed(vncResponse(s.challenge, c.clientKey));
        if (c.ok) {
            s.conn.processMsg();
            EXPECT_EQ(s.result(), accepted) << c.serverPassword << " / " << c.clientKey;
            EXPECT_EQ(s.conn.state(), SConnection::RFBSTATE_INITIALISATION);
        } else {
            EXPECT_THROW(s.conn.processMsg(), AuthFailureException) << c.serverPassword << " / " << c.clientKey;
            EXPECT_EQ(s.result(), refused);
            EXPECT_TRUE(log.has("AuthFailureException: Authentication failure"));
        }
    }
}

TEST_F(SecurityFixture, VncAuthChallengesDiffer) {
    setPassword("secret");
    VncAuthAtServer a, b;
    EXPECT_NE(a.challenge, b.challenge);
}

TEST_F(SecurityFixture, VncAuthResponseInTwoParts) {
    setPassword("secret");
    VncAuthAtServer s;
    std::string response = vncResponse(s.challenge, "secret");
    s.in.feed(response.substr(0, 10));
    s.conn.processMsg();
    EXPECT_EQ(s.conn.state(), SConnection::RFBSTATE_SECURITY);
    EXPECT_EQ(s.result(), "");
    s.in.feed(response.substr(10));
    s.conn.processMsg();
    EXPECT_EQ(s.result(), accepted);
}

TEST_F(SecurityFixture, VncAuthWithoutPasswordRefusesWithItsReason) {
    VncAuthAtServer s;
    ASSERT_EQ(s.challenge.size(), 16u);
    s.in.feed(vncResponse(s.challenge, "anything"));
    try {
        s.conn.processMsg();
        ADD_FAILURE();
    } catch (AuthFailureException& e) {
        EXPECT_STREQ(e.str(), "No password configured for VNC Auth");
    }
    const std::string reason = "No password configured for VNC Auth";
    EXPECT_EQ(s.result(), std::string("\0\0\0\1\0\0\0", 7) + char(reason.size()) + reason);
}
