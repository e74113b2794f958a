// The address-book tab of the main tab bar, made with init. The department tree and its rows
// (DeptNodeViewController) fill it as the address book grows; until then the screen is empty.
// Main thread only.
#pragma once

#include "Classes/Base/ParentViewController.h"

class ContactsViewController : public ParentViewController {
public:
    ContactsViewController() = default;
    void viewDidLoad() override;
};
