#include "ZODudu/rfb/SSecurityFactoryStandard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/Password.h"
#include "ZODudu/rfb/StringUtil.h"

namespace rfb {

namespace {
LogWriter secFactoryLog("SSecurityFactoryStandard");

// Up to 128 bytes of the file; -1 (logged) when it cannot be used.
int readPasswdFile(const char* path, char* buf) {
    // Non-blocking, so that a pipe or device in the file's place cannot hold the thread up.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        secFactoryLog.error("opening password file '%s' failed", path);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        secFactoryLog.error("password file '%s' is not a regular file: refused", path);
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        secFactoryLog.error("password file '%s' is open to group or others: refused", path);
        ::close(fd);
        return -1;
    }
    secFactoryLog.debug("reading password file");
    int len = 0;
    while (len < 128) {
        ssize_t n = ::read(fd, buf + len, size_t(128 - len));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        len += int(n);
    }
    ::close(fd);
    return len;
}
}  // namespace

StringParameter SSecurityFactoryStandard::sec_types(
    "SecurityTypes", "Specify which security scheme to use for incoming connections (None, VncAuth)", "VncAuth");
StringParameter SSecurityFactoryStandard::rev_sec_types(
    "ReverseSecurityTypes", "Specify encryption scheme to use for reverse connections (None)", "None");
StringParameter SSecurityFactoryStandard::vncAuthPasswdFile("PasswordFile", "Password file for VNC authentication",
                                                            "");
VncAuthPasswdParameter SSecurityFactoryStandard::vncAuthPasswd(
    "Password", "Obfuscated binary encoding of the password which clients must supply to access the server",
    &SSecurityFactoryStandard::vncAuthPasswdFile);

VncAuthPasswdParameter::VncAuthPasswdParameter(const char* name, const char* desc, StringParameter* passwdFile)
    : BinaryParameter(name, desc, nullptr, 0), passwdFile(passwdFile) {}

char* VncAuthPasswdParameter::getVncAuthPasswd() {
    void* data = nullptr;
    int len = 0;
    getData(&data, &len);
    std::unique_ptr<ObfuscatedPasswd> obfPwd(new ObfuscatedPasswd(data, len));
    if (data) {
        wipeBytes(data, len);
        delete[] static_cast<char*>(data);
    }

    if (obfPwd->length == 0) {
        char* fname = passwdFile->getValueStr();
        if (!fname[0]) {
            strFree(fname);
            secFactoryLog.info("neither %s nor %s params set", getName(), passwdFile->getName());
            return nullptr;
        }
        char buf[128];
        int n = readPasswdFile(fname, buf);
        strFree(fname);
        if (n < 0) return nullptr;
        obfPwd.reset(new ObfuscatedPasswd(buf, n));
        wipeBytes(buf, sizeof buf);
    }
    try {
        PlainPasswd plain(*obfPwd);
        return plain.takeBuf();
    } catch (rdr::Exception& e) {
        secFactoryLog.error("%s", e.str());
        return nullptr;
    }
}

SSecurity* SSecurityFactoryStandard::getSSecurity(rdr::U8 secType, bool) {
    switch (secType) {
        case secTypeNone:
            return new SSecurityNone;
        case secTypeVncAuth:
            return new SSecurityVncAuth(&vncAuthPasswd);
        default:
            throw rdr::Exception("Security type not supported");
    }
}

void SSecurityFactoryStandard::getSecTypes(std::list<rdr::U8>* secTypes, bool reverseConnection) {
    char* text = reverseConnection ? rev_sec_types.getValueStr() : sec_types.getValueStr();
    for (rdr::U8 t : parseSecTypes(text))
        if (isSecTypeSupported(t)) secTypes->push_back(t);
    strFree(text);
}

bool SSecurityFactoryStandard::isSecTypeSupported(rdr::U8 secType) {
    return secType == secTypeNone || secType == secTypeVncAuth;
}

}  // namespace rfb
