// What the phone-book screens share: their colours, their search bar, the alert that leads to the
// app's page in the system settings, and the opening of the calling page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/PhoneCall/PhoneCallViewModel.h"
#include "platform/quartz/Color.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIViewController.h"

namespace phonecall {

inline constexpr const char* kOpenSettingsURL = "app-settings:";
inline constexpr zmplatform::UIColor kBlue = zmplatform::UIColor::colorWithRGB24(0x3290F6);  // (50, 144, 246)
inline constexpr zmplatform::UIColor kLightGray{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};

// An alert without title, the message of messageKey, okKey (default style; opens the app's page
// in the system settings) and "Cancel" (cancel style; only closes it).
std::shared_ptr<zmplatform::UIAlertController> SettingsAlert(const std::string& messageKey, const std::string& okKey);

// Checks the internet (else the tip "noInternetTip" and false) and presents a new calling page
// for entries on presenter, modally without animation. Nothing opens for no entries.
bool OpenCallingPage(zmplatform::UIViewController& presenter, const std::vector<PhoneCallModel>& entries);

std::string Text(const std::string& key);

// The screens' search bar ("phoneCallSearchBar"): white, the placeholder of "search", delegate set.
std::shared_ptr<zmplatform::UISearchBar> SearchBar(const std::shared_ptr<zmplatform::UISearchBarDelegate>& delegate);

// The top layout guide of vc's view: below the safe area and, under a translucent navigation bar
// that overlaps the view, below the bar.
double TopLayoutGuide(zmplatform::UIViewController& vc);

}  // namespace phonecall
