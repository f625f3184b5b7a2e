// The record's file on the host: POSIX calls, fdatasync after each line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/record_file.h"
#include "platform/text.h"

namespace platform {

// O_APPEND makes every write land at the current end of the file, even after others have written
// to it. fstat seeds size_ with the bytes already there, so Size counts them too.
bool RecordFile::Open(const std::wstring& path) {
    Close();
    const int fd = ::open(WideToUtf8(path).c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    size_ = static_cast<uint64_t>(info.st_size);
    return true;
}

// The file is emptied through a descriptor of its own, then reopened through Open. The record's
// handle therefore gets the same append flags, and size_ comes from the emptied file.
bool RecordFile::OpenEmptied(const std::wstring& path) {
    Close();
    const int fd = ::open(WideToUtf8(path).c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return Open(path);
}

void RecordFile::Close() {
    if (handle_ == kNoHandle) return;
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
    // size_ goes back to 0 with the handle, so Size reads 0 while the file is closed.
    size_ = 0;
}

bool RecordFile::EndsWithNewline() {
    if (handle_ == kNoHandle || size_ == 0) return true;
    char last = 0;
    // pread takes the byte at size_ - 1 without moving any file offset. A size of 10 reads byte 9.
    // A failed or short read counts as no newline.
    return ::pread(static_cast<int>(handle_), &last, 1, static_cast<off_t>(size_ - 1)) == 1 &&
           last == '\n';
}

bool RecordFile::Append(std::string_view bytes) {
    if (handle_ == kNoHandle) return false;
    const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    // A short write is still counted, so size_ keeps matching the bytes that reached the file.
    // fdatasync runs only when the whole write went through.
    if (n > 0) size_ += static_cast<uint64_t>(n);
    return n == static_cast<ssize_t>(bytes.size()) && ::fdatasync(static_cast<int>(handle_)) == 0;
}

bool ReplaceFileWith(const std::wstring& from, const std::wstring& to) {
    return std::rename(WideToUtf8(from).c_str(), WideToUtf8(to).c_str()) == 0;
}

LocalTime LocalTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // The milliseconds come from the same time point as the seconds, as the remainder of its
    // milliseconds since the epoch: 1234567 gives 567.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(ms.count() % 1000)};
}

}  // namespace platform
