// What the contacts screens share about their lists: where the table goes (below the
// navigation bar or a strip of the screen's own, full width, its bottom raised by the selection
// tray's height while the tray is up, the empty state centred again), and the footer count
// text of a string-table format with one integer.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/emptyset/EmptyDataSet.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIViewController.h"

namespace contactsui {

// The top of screen's content: below its navigation bar when one shows, else below the safe
// area's top.
zmplatform::CGFloat ContentTop(zmplatform::UIViewController& screen);

// Puts table from top to the view's bottom less bottomInset, full width; re-centres the empty
// state when it shows.
void LayoutTable(zmplatform::UIViewController& screen, zmplatform::UITableView& table, zmplatform::CGFloat top,
                 zmplatform::CGFloat bottomInset, zmplatform::EmptyDataSet* emptyDataSet);

// The text of a format with one integer: its first integer or object conversion becomes the
// number (the table's text is never used as a printf format); a format without one gets the
// number appended after a space.
std::string CountText(const std::string& format, size_t count);

// The footer the contacts lists share: as wide as the screen, 100 high, in background, holding
// label centred 25 below its top (system font 16, "#ADB0B5").
std::shared_ptr<zmplatform::UIView> MakeCountFooter(const std::shared_ptr<zmplatform::UILabel>& label,
                                                    const zmplatform::UIColor& background);
// Sets the label's text and centres it in its footer again.
void SetCountText(zmplatform::UILabel& label, const std::string& text);

}  // namespace contactsui
