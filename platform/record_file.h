// The file the program's record is written to: whole lines appended at its end, each append one
// write that has reached the disk when it returns (written through on Windows, fdatasync on the
// host), so that a crash or a power cut loses at most the lines being written. Others may read
// the file (and rename or delete it) while it is open. Used by one thread at a time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class RecordFile {
  public:
    RecordFile() = default;
    ~RecordFile() { Close(); }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens the file for appending, creating it when missing; false when it cannot be opened
    // (no such folder, no right to write).
    bool Open(const std::wstring& path);
    // Opens the file as Open does, emptied first.
    bool OpenEmptied(const std::wstring& path);
    void Close();
    bool IsOpen() const { return handle_ != kNoHandle; }
    // The file's size in bytes as opened, plus what was appended since.
    uint64_t Size() const { return size_; }
    // Whether the file ends with a line feed or is empty: false after a crash or a power cut that
    // cut its last line off.
    bool EndsWithNewline();
    // One write of all bytes, on the disk when it returns; false when it failed.
    bool Append(std::string_view bytes);

  private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;
    uint64_t size_ = 0;
};

// Renames `from` to `to`, replacing a file of that name; false when it could not.
bool ReplaceFileWith(const std::wstring& from, const std::wstring& to);

// The local date and time to the millisecond.
struct LocalTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
LocalTime LocalTimeNow();

}  // namespace platform
