// Conversions between 8-bit text (serial data, trace, log) and the UTF-16 text of the user
// interface and the settings file. Windows uses the ANSI code page; the host treats 8-bit text
// as Latin-1 so that every byte survives a round trip. Also the trimming every typed text gets.
#pragma once
#include <string>

namespace platform {

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
// UTF-8, for files a person reads in any editor (the host's settings file, the record).
std::string WideToUtf8(const std::wstring& text);

// Trims every leading and trailing character with a code of 32 or less: what a person types into
// a field, or a command line, around the text it means.
std::wstring TrimControls(const std::wstring& text);

}  // namespace platform
