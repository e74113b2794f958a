// Internal: pango contexts and layouts for the measurer and the text layer's drawing.
#pragma once

#include <pango/pangocairo.h>

#include "platform/quartz/TextMeasurer.h"

namespace zmplatform {

// This thread's context (pango's default font map is per thread): fixed font options (grey
// antialiasing, no hinting, unrounded glyph positions), so text lays out the same at every
// scale and on every machine with the same fonts.
PangoContext* ThreadPangoContext();
PangoFontDescription* NewFontDescription(const UIFont& font);
// A one-line layout of text (caller unrefs it).
PangoLayout* NewLineLayout(const NSAttributedString& text, const TextStyle& style);
// The same, from this thread's kept layouts (a few hundred; text with attachments is always
// made anew, an attachment may change under the same text); one made anew is kept when keep
// is set (lines that are drawn), not otherwise (the measurer's trial cuts). The caller unrefs
// it and must not change it: the measurer and the drawing of one line share one shaped layout.
PangoLayout* KeptLineLayout(const NSAttributedString& text, const TextStyle& style, bool keep);
// Drops this thread's kept line layouts.
void ForgetKeptLineLayouts();

}  // namespace zmplatform
