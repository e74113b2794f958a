// The phone book's search: an entry matches when its name or its number contains the search
// text, ignoring case and accents (Latin letters with diacritics match their base letter, in
// composed or decomposed form).
#pragma once

#include <string>
#include <vector>

#include "Classes/MeetingInside/PhoneCall/PhoneCallViewModel.h"

namespace phonecall {

// text with Latin letters lower-cased and their accents removed; other characters as they are.
std::string FoldForSearch(const std::string& text);
// Whether folded(haystack) contains folded(needle); an empty needle is contained everywhere.
bool ContainsFolded(const std::string& haystack, const std::string& needle);
bool Matches(const PhoneCallModel& entry, const std::string& text);

}  // namespace phonecall
