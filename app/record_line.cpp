// The record's line format.
#include "app/record_line.h"

#include <cstdio>

#include "platform/text.h"

namespace {

void AppendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '\r':
            out += "\\r";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\\':
            out += "\\\\";
            return;
        default:
            break;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

std::string_view WithoutLineEnd(std::string_view text) {
    if (text.ends_with("\r\n")) text.remove_suffix(2);
    return text;
}

}  // namespace

std::string_view RecordEventWord(RecordEvent event) {
    switch (event) {
        case RecordEvent::reStart:
            return "start";
        case RecordEvent::reStop:
            return "stop";
        case RecordEvent::rePortOpened:
            return "port-opened";
        case RecordEvent::reLineLost:
            return "line-lost";
        case RecordEvent::reLineBack:
            return "line-back";
        case RecordEvent::reCommand:
            return "command";
        case RecordEvent::reReply:
            return "reply";
        case RecordEvent::reSamplingStopped:
            return "sampling-stopped";
        case RecordEvent::reSamplingResumed:
            return "sampling-resumed";
        case RecordEvent::reFailure:
            return "failure";
        case RecordEvent::reDropped:
            break;
    }
    return "dropped";
}

std::string FormatRecordLine(const platform::LocalTime& t, RecordEvent event,
                             std::string_view text) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millisecond);
    std::string line = stamp;
    line += RecordEventWord(event);
    if (!text.empty()) {
        line += ' ';
        line += text;
    }
    line += "\r\n";
    return line;
}

std::string VisibleBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : WithoutLineEnd(bytes)) {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += static_cast<char>(c);
        else
            AppendEscaped(out, c);
    }
    return out;
}

std::string VisibleText(const std::wstring& text) {
    std::string out;
    const std::string utf8 = platform::WideToUtf8(text);
    out.reserve(utf8.size());
    for (unsigned char c : WithoutLineEnd(utf8)) {
        if (c < 0x20 || c == 0x7F)
            AppendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

bool StartsWithRecordStamp(std::string_view text) {
    static constexpr std::string_view kForm = "0000-00-00 00:00:00.000 ";
    if (text.size() < kForm.size()) return false;
    for (size_t i = 0; i < kForm.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kForm[i] == '0' ? !digit : text[i] != kForm[i]) return false;
    }
    return true;
}
