// What the settings screens ask of the rest of the app, as one set of functions: the front
// service's server facts and operations, the app's flags, the signed-in user, the log-out, the
// usage events and the device's telephony. app() answers them with the real services
// (MeetingFrontService::instance(), the application delegate's flags, UsersService, the
// analytics agent); tests install their own with install().
//
// Main thread only (the screens call it there); install() too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/reactive/Signal.h"

struct SettingsServices {
    // ---- the front service ----
    std::function<bool()> isCascadeServer;
    std::function<bool()> bPublicLogin;  // the current login server is not a private one
    std::function<bool()> bSetAddress;   // the current login server is not the default one
    std::function<uint64_t()> serverType;
    // The current login record's version text (empty when there is none).
    std::function<std::string()> currentVersion;
    std::function<void(uint64_t)> setCurrentServerType;
    std::function<void(const std::string& address, const std::string& port)> updateCurrentServerAddr;
    std::function<void()> resetServerAddrToDefault;
    std::function<void(const std::string& address, const std::string& port)> resetServerAddressToOldAddress;
    std::function<void(const std::string& address, const std::string& port)> removeLoginServerAddress;
    // Asks the current server for its entrance configuration; completes or fails on the main
    // thread.
    std::function<zmplatform::rx::Signal<zmplatform::rx::Unit>()> requestEntranceConfig;

    // ---- the signed-in user ----
    std::function<bool()> loginWithUnRegister;       // cached login parameters
    std::function<std::string()> lastNickName;       // cached login parameters
    std::function<std::string()> accountAuthentication;
    std::function<bool()> isLocalUserListener;      // in a meeting
    // Logs out through the live meeting-list screen; false when there is none.
    std::function<bool()> loginOut;

    // ---- the app ----
    std::function<bool()> isStandardEdition;  // GlobalMethods::isZBMeetingStand
    std::function<bool()> isOnMeetingRoom;
    std::function<bool()> isDoNotDisturbInMeeting;
    std::function<void(bool)> setDoNotDisturbInMeeting;
    std::function<void(const std::string&)> postEvent;
    // Whether the device has a SIM card (a carrier with a country code).
    std::function<bool()> hasSimCard;
    // Whether the device has a network connection.
    std::function<bool()> isEnableInterNet;

    // The set in use (app() until one is installed).
    static SettingsServices& current();
    // Replaces the set in use; unset members keep app()'s answer. An empty set restores app().
    static void install(SettingsServices services);
    static SettingsServices app();
};
