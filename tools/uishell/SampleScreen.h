// The sample screen of the shell: a navigation stack over a list of contacts with a count and
// an "Add" button; "Add" pushes a form (a name field, a status line and "Save"); "Save" asks in
// an alert, and confirming adds the name to the list and goes back.
//
// Identifiers: "contactsTable", "contact<i>" (the cells), "countLabel", "addButton",
// "nameField", "statusLabel", "saveButton"; the alert's own are "alertTitle", "alertMessage",
// "alertAction0" (Cancel) and "alertAction1" (Save).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIViewController.h"

namespace uishell {

// The shared list the screens show and change.
struct Contacts {
    std::vector<std::string> names{"Alice", "Bob", "Carol"};
};

// The navigation controller at the root of the sample.
std::shared_ptr<zmplatform::UINavigationController> MakeSampleScreen(std::shared_ptr<Contacts> contacts);

}  // namespace uishell
