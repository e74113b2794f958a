// The app's in-app routes: seven patterns in the URL router's global table (registerRoutes,
// once at start-up), turning a route into a navigation step on the navigation controller that
// is current when the route is opened.
//
//   "/push/:viewModel"                                  push the screen of the view-model name
//   "/push/:storybard/:identifier/:viewModel(/:data)"   push a storyboard's screen with a new
//                                                       view model (its data from the route)
//   "/popTo/:viewModel"                                 pop back to the live screen of the name
//                                                       (not handled when there is none)
//   "/pop", "/popToRoot"
//   "/present/:viewModel"                               present the screen in a new plain
//                                                       UINavigationController
//   "/dismiss"                                          dismiss on the window's root, then on
//                                                       the current navigation controller
//
// Screens are made by name through the ClassRegistry: a view model of the name (made, then
// initialize()) gets the controller that viewModelViewMappings names for it; a name without a
// view-model class gets that controller made plainly. Each screen registers its classes. Names
// are letters, digits and "_" only (at most kMaxNameLength): any other name, one that is
// neither a class nor a row of the table, or a missing storyboard answers not handled, with a
// console line. The data segment is passed on as it is.
//
// Main thread only (the routes are opened and handled there).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Classes/Base/ZMViewModel.h"
#include "platform/uikit/UIViewController.h"

class ZMRouter {
public:
    static constexpr size_t kMaxNameLength = 128;

    static ZMRouter& instance();

    // Adds the seven patterns, in the order above, to the global route table.
    void registerRoutes();

    // A new controller for viewModel: the class the table names for the view model's class,
    // given the view model. Null when there is none.
    zmplatform::UIViewControllerRef viewControllerForViewModel(const std::shared_ptr<ZMViewModel>& viewModel) const;
    // View-model class name to controller class name.
    static std::map<std::string, std::string> viewModelViewMappings();

    // Opens route through the global table; whether it was handled.
    static bool openRoute(const std::string& route);

    // The screen for a view-model name, as "/push/:viewModel" makes it; null when none can be.
    zmplatform::UIViewControllerRef screenForViewModelName(const std::string& name) const;

private:
    ZMRouter() = default;
};
