// One line of the record, as the program writes it into its record file and pelkan-peer prints it
// from the remote party's side:
//
//   2026-12-11 14:17:35.123 command READ
//
// the local date and time to the millisecond, the event's word, and its text (none for some
// events), ended by CR LF. Control bytes in a text are shown as \r, \n, \t or \xNN, a backslash
// as \\, and bytes of the serial line past ASCII as \xNN; a trailing CR LF is left off.
#pragma once
#include <string>
#include <string_view>

#include "platform/record_file.h"

enum class RecordEvent {
    reStart,            // "START" pressed
    reStop,             // "STOP" pressed, or the program ends while running
    rePortOpened,       // the port opened; the text names it
    reLineLost,         // the line went away (read error, adapter unplugged)
    reLineBack,         // the port opened again after the line was lost
    reCommand,          // a command line from the remote party, as received
    reReply,            // the reply line put out, as sent
    reSamplingStopped,  // the monitor is no longer sampled; the text says why
    reSamplingResumed,  // sampling goes on again
    reFailure,          // something failed; the text says what
    reDropped,          // lines the record could not keep up with (written by the record)
};

// The event's word in a line: "start", "port-opened", "sampling-stopped", ...
std::string_view RecordEventWord(RecordEvent event);

// One line of the record, CR LF ended. text is already visible (see VisibleBytes, VisibleText).
std::string FormatRecordLine(const platform::LocalTime& time, RecordEvent event,
                             std::string_view text);
// Serial bytes for a line: printable ASCII as it is, everything else escaped.
std::string VisibleBytes(std::string_view bytes);
// The program's own text for a line: UTF-8, control characters escaped.
std::string VisibleText(const std::wstring& text);

// The length of a line's time stamp and the space after it ("2026-12-11 14:17:35.123 ").
constexpr size_t kRecordStampLength = 24;
// Whether the text begins with a time stamp in the record's form (digits where digits go).
bool StartsWithRecordStamp(std::string_view text);
