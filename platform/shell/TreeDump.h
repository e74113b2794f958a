// The screens as text: every living window (key window first), its controllers (navigation
// stacks, tab bars, children, the chain of presented controllers) and its views, as stable
// text for golden files and as JSON for tools.
//
// A view shows its class, its accessibility identifier, its frame in window points (rounded
// to 1/100), and, where they differ from the usual, hidden and alpha; the texts it shows
// (label text, button title, text field text and placeholder); enabled (only "disabled" is
// written) and selected for controls and cells. Numbers print without trailing zeros, so the
// same tree gives the same bytes on every run.
//
// Main-thread-only.
#pragma once

#include <string>

#include "platform/uikit/UIApplication.h"

namespace zmplatform {

// Indented text, one line per window, controller and view.
std::string DumpTreeText();
// {"windows": [...]}, keys in a fixed order.
std::string DumpTreeJson();

// One line for a view: "UIButton #save frame=(16,80,120,44) title=\"Save\"".
std::string DescribeView(const UIView& view);
// The class name of an object's dynamic type, without its namespace.
std::string ClassNameOf(const Object& object);

}  // namespace zmplatform
