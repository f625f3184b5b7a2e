// The process-wide exception display.
#include "platform/exception_display.h"

#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#include "platform/text.h"
#endif

namespace platform {
namespace {
std::mutex& DisplayLock() {
    static std::mutex lock;
    return lock;
}
std::function<void(const std::string&)>& Display() {  // guarded by DisplayLock
    static std::function<void(const std::string&)> display;
    return display;
}
std::mutex& RecorderLock() {
    static std::mutex lock;
    return lock;
}
std::function<void(const std::string&)>& Recorder() {  // guarded by RecorderLock
    static std::function<void(const std::string&)> recorder;
    return recorder;
}
}  // namespace

void ShowExceptionMessage(const std::string& message) {
    {
        // The recorder is called with its lock held, so SetExceptionRecorder waits for a running
        // call to return, and an old recorder never runs after being replaced.
        std::lock_guard lock(RecorderLock());
        if (Recorder()) Recorder()(message);
    }
    // The display is copied under its lock and called after releasing it, so a slow display, or
    // one that calls SetExceptionDisplay itself, holds no lock while it runs.
    std::function<void(const std::string&)> display;
    {
        std::lock_guard lock(DisplayLock());
        display = Display();
    }
    if (display) {
        display(message);
        return;
    }
    // Reached only when no display is set.
    ShowExceptionBox(message);
}

void ShowExceptionBox(const std::string& message) {
#ifdef _WIN32
    std::wstring text = AnsiToWide(message);
    // The message is converted with AnsiToWide for MessageBoxW; MB_TASKMODAL with no owner window
    // disables the calling thread's top-level windows until the box is closed.
    MessageBoxW(nullptr, text.c_str(), L"Pelkan", MB_OK | MB_ICONERROR | MB_TASKMODAL);
#else
    std::fprintf(stderr, "%s\n", message.c_str());
#endif
}

void ShowException(const std::exception& e) { ShowExceptionMessage(e.what()); }

void SetExceptionDisplay(std::function<void(const std::string& message)> display) {
    std::lock_guard lock(DisplayLock());
    Display() = std::move(display);
}

void SetExceptionRecorder(std::function<void(const std::string& message)> recorder) {
    std::lock_guard lock(RecorderLock());
    Recorder() = std::move(recorder);
}

}  // namespace platform
