#include "Classes/MeetingFront/Contacts/Controller/ContactsViewController.h"

#include "Classes/Utils/Category/ZMUIKitExtensions.h"

void ContactsViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    view()->setAccessibilityIdentifier("contactsView");
    view()->setBackgroundColor(zmext::zm_rgbByHexString("f0f2f6"));
}
