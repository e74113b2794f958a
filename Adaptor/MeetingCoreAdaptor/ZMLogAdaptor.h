// The screen layer's way into the conference core's own log (g_pDesktopLog): a text is written
// there as one line, unchanged (a "%" in it is printed, never read as a conversion), through the
// log's unconditional print, whatever the log's level. A line break ends it unless it has one; a
// text longer than the core keeps of a line is cut before the first character that does not fit. A console debug print comes first; while
// the core's log is not open (before the conference data container starts) that print is all.
// Any thread: the core's log serialises its own writes.
#pragma once

#include <string>

class ZMLogAdaptor {
public:
    // Console print "ZMLog:<text>", then the text into the core's log.
    static void Log(const std::string& text);
    // Console print "ZMLogWithFormat:<text>", then the text into the core's log.
    static void LogWithFormat(const std::string& text);
};
