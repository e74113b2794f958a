// What the app layer uses of the app shell: the debug print, the localised text by key, and
// the application delegate's flags. The app shell's own modules take these over by replacing
// the text lookup and the flags object; until then the defaults below serve.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Where a call was written: the caller's source file, line and function, filled in at the call
// site when taken as a defaulted argument (SourceLocation::current()).
struct SourceLocation {
    const char* fileName = "";
    unsigned line = 0;
    const char* functionName = "";

    static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                            const char* function = __builtin_FUNCTION()) {
        return SourceLocation{file, line, function};
    }
};

// Writes one debug entry to the console (zmplatform::ConsoleWrite), framed by three line breaks
// on each side: "\n\n\n<File.cpp | line:12 | method:f> Print: text\n\n\n", with the
// source file's last path component, the line and the function of the caller.
void debugPrint(std::string_view text, const SourceLocation& where = SourceLocation::current());

// The text of key in the app's current language: the installed lookup, by default
// zmplatform::Bundle::main().localizedString(key) (the key itself when no table has it).
// Thread-safe.
std::string getCommonStringByKey(const std::string& key);

// Replaces the lookup getCommonStringByKey uses; an empty one puts back the main bundle's. May be
// called at any time, from a static initialiser too. The lookup is called without any lock held
// and may run on any thread at once.
using CommonStringLookup = std::function<std::string(const std::string& key)>;
void setCommonStringLookup(CommonStringLookup lookup);

class ZMContactCallViewModel;

// The application delegate's flags that the bridge and the front services read. One
// process-wide object, replaceable by the app shell (which may derive from it). Main thread
// only.
class AppDelegateFlags {
public:
    virtual ~AppDelegateFlags() = default;

    // The flags object in use (never null).
    static std::shared_ptr<AppDelegateFlags> shared();
    // Replaces it; nullptr puts a new one with the launch values in its place.
    static void setShared(std::shared_ptr<AppDelegateFlags> flags);

    // Launch values: logged out and active, nothing else.
    bool isLogOut = true;          // from start-up until a signed-in user's list starts, again after a logout
    bool isOnMeetingRoom = false;  // inside a meeting room
    bool isAppActived = true;
    bool openWithUrl = false;    // opened by a URL-scheme link
    bool openByLink = false;     // opened by a link
    bool openByApps = false;     // opened by another app's callback
    bool openByLinkMD5 = false;  // opened by a link carrying an MD5 password
    std::shared_ptr<ZMContactCallViewModel> contactCallViewModel;  // made by the platform login
};
