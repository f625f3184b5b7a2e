// pelkan.exe: creates the main window over the serial services and runs the message loop.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/serial_services_sio.h"
#include "platform/exception_display.h"
#include "ui/form.h"

namespace {
// The command line's arguments after the program's name.
std::vector<std::wstring> CommandLineArguments() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; args && i < count; ++i) arguments.emplace_back(args[i]);
    if (args) LocalFree(args);
    return arguments;
}
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        SioSerialServices serial;
        MainWindow form(serial.services, ExecutableSettingsPath(),
                        LaunchOptionsFrom(CommandLineArguments()));
        // Every failure shown while the window lives, the serial threads' included, goes where
        // the window decides: a box for the person at the PC, the line's status while nobody is
        // there. The system's box again before the window goes, however it goes.
        platform::SetExceptionDisplay([&form](const std::string& m) { form.ReportFailure(m); });
        struct DisplayBack {
            ~DisplayBack() { platform::SetExceptionDisplay(nullptr); }
        } displayBack;
        form.Create();
        int exitCode = ui::Run(form);
        form.Destroy();
        return exitCode;
    } catch (const std::exception& e) {
        platform::ShowException(e);
        return 1;
    }
}
