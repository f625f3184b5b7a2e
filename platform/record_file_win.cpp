// The record's file on Windows: appending writes that go through to the disk. Write-through
// rather than FlushFileBuffers after each line: under Wine a flush is done by the wine server,
// which serves no other call of any program meanwhile, and it held up the replies on the line.
#include <windows.h>

#include "platform/record_file.h"

namespace platform {

bool RecordFile::Open(const std::wstring& path) {
    Close();
    // Reading the last byte needs read access; appending without moving the file pointer by
    // hand needs FILE_APPEND_DATA alone. Sharing delete lets the file be renamed by a person
    // while it is open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    size_ = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool RecordFile::OpenEmptied(const std::wstring& path) {
    Close();
    // Emptying needs write access, which appending at the end without moving the file pointer
    // by hand does not have: a handle of its own, closed before the file is opened as always.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return Open(path);
}

void RecordFile::Close() {
    if (handle_ == kNoHandle) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
    size_ = 0;
}

bool RecordFile::EndsWithNewline() {
    if (handle_ == kNoHandle || size_ == 0) return true;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size_ - 1);
    at.OffsetHigh = static_cast<DWORD>((size_ - 1) >> 32);
    char last = 0;
    DWORD read = 0;
    return ReadFile(reinterpret_cast<HANDLE>(handle_), &last, 1, &read, &at) && read == 1 &&
           last == '\n';
}

bool RecordFile::Append(std::string_view bytes) {
    if (handle_ == kNoHandle) return false;
    const auto file = reinterpret_cast<HANDLE>(handle_);
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                              nullptr);
    size_ += written;
    return ok && written == bytes.size();
}

bool ReplaceFileWith(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

LocalTime LocalTimeNow() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace platform
