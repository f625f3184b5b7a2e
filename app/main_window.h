// MainWindow, the program's main window: its controls, the settings file, "START"/"STOP", and the
// view through which the bridge shows what it samples. The handlers are written against the
// toolkit's objects and the serial services, so they run the same in host tests and in the
// program.
#pragma once
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "app/attendance.h"
#include "app/bridge_view.h"
#include "app/bridge.h"
#include "app/desktop.h"
#include "app/line_keeper.h"
#include "app/serial_services.h"
#include "app/settings.h"
#include "app/stay_awake.h"
#include "app/main_window_controls.h"
#include "ui/form.h"
#include "ui/image.h"

// How the program was started.
struct LaunchOptions {
    // "--start": START is pressed by itself once the window is up, as "[Run] AutoStart=1" does.
    bool start = false;
    // Shows a failure that a person must close, on any thread; the system's box when empty.
    std::function<void(const std::string& message)> failureBox;
};
// The options among the command line's arguments (the program's name not included); others are
// left alone.
LaunchOptions LaunchOptionsFrom(const std::vector<std::wstring>& args);

class MainWindow : public ui::Form, public BridgeView {
  public:
    // services not owned; they outlive the form. settingsPath is the settings file to read at
    // creation and write at destruction.
    MainWindow(SerialServices& services, std::wstring settingsPath, LaunchOptions launch = {});
    ~MainWindow() override;

    // Start-up and shut-down, "START"/"STOP", the settings page and the FX mode indicator.
    void StartUp();
    void ShutDown();
    void StartStop();
    void ApplySettings();
    void RestoreDefaultSettings();
    void ShowFxCaptions();

    // The step buttons. The toggle target moves by a device ("+1", "-1") or a grid row ("+10",
    // "-10"); the requested first device by 0x80 or 0x100 devices (octal 40 and 100 in FX mode)
    // and is then made the monitor's first device, as is a change of its letter ("X", "Y").
    void StepToggleTarget(int devices);
    void StepFirstDevice(int devices);
    void SetFirstLetter(wchar_t letter);

    // The timer, "先頭変更", "反転" and the command line: the bridge's work.
    void SampleMonitor() { bridge_.SampleMonitor(); }
    void ChangeFirstDevice() { bridge_.ChangeFirstDevice(); }
    void ToggleDevice() { bridge_.ToggleDevice(); }
    void OnCommandLine(const std::string& line) { bridge_.OnCommandLine(line); }
    void OnCommandTimeout();

    // The line timer, between START and STOP: who is at the PC is looked at again; a port whose
    // device failed is closed, and a port that is not open is opened again when its pause is
    // over; the line's status shows what is going on.
    void KeepLine();
    // START pressed by itself once the window is up (the "--start" option or "[Run] AutoStart").
    void StartAtLaunch();
    // A failure for the person, from any thread (the program's exception display): a box while
    // someone is at the PC, otherwise the line's status tells it at the next look and the bridge
    // goes on.
    void ReportFailure(const std::string& message) { attendance_.Report(message); }
    bool Unattended() const { return attendance_.Unattended(); }

    // The bridge's view of this window.
    std::wstring FieldText(Field field) override { return FieldEdit(field).Text(); }
    void SetFieldText(Field field, const std::wstring& text) override;
    bool FxMode() override { return ui_.fxModeBox.Checked(); }
    void SetFxMode(bool on) override;
    void ShowImage(const ui::Bitmap& image) override;
    bool TimerEnabled() override { return ui_.sampleTimer.Enabled(); }
    void SetTimerEnabled(bool enabled) override { ui_.sampleTimer.SetEnabled(enabled); }
    void ShowNotice(const std::wstring& text) override;
    void ShowSamplingStatus(const std::wstring& text) override;

    // The port number "START" opens: the box text without its first three characters, in
    // decimal, whole or without its last character (the list's full stop); 4 when neither is a
    // number; nothing when it is a number no port has (negative, or past the 16-bit port
    // numbers, however many digits), or when the box still shows a "[COM] Port" name that is no
    // port's.
    std::optional<uint16_t> PortNumberFromBox() const;

    const std::wstring& SettingsPath() const { return settingsPath_; }

    // The bridge behind this window (tests and the benchmark look into it).
    Bridge& OwnBridge() { return bridge_; }

    // The controls, for tests that press buttons and read fields as the user would.
    MainWindowControls& ControlsForTest() { return ui_; }

  private:
    void ConnectHandlers();
    // The settings page's six fields show the given values.
    void ShowCaptureSettings(const CaptureSettings& settings, wchar_t separator);
    ui::Edit& FieldEdit(Field field);
    // Opens the port with the settings in force and arms the command packet; nothing when it
    // opened, otherwise why not (the second line of "ComPort Open Error", empty for none).
    std::optional<std::wstring> OpenLine();
    // The line's status label says what LineKeeper and the failures kept while nobody was there
    // say, and the preview makes room for it.
    void ShowLineStatus(uint64_t now);
    void LayOutPreview();
    // The box shows the port "[COM] Port" names: its list entry, or the name itself when the list
    // has no such entry.
    void ShowNamedPort(const std::wstring& name);
    // What "[COM] Port" keeps: "COM" and the number of the port the box names; empty when the
    // text names none.
    std::wstring PortNameInBox() const;
    // The serial services (not owned): the port, the packet that cuts its input into command
    // lines, and the list of ports.
    ComPortService& port_;
    DataPacketService& commandPacket_;
    PortEnumerationService& portList_;
    MainWindowControls ui_;
    std::wstring settingsPath_;
    Bridge bridge_;
    // Between "START" and "STOP": the timer samples and the port was asked to open.
    bool running_ = false;
    LaunchOptions launch_;
    Attendance attendance_;
    // Every key, click and cursor move the program synthesises, from a tick or an action, is its
    // own input to attendance.
    OwnInputListener ownInput_;
    LineKeeper line_;
    // The latest failure not shown in a box because nobody was there, with its time; until STOP.
    std::wstring unattendedFailure_;
    // A "[COM] Port" of the settings file that names no port: START opens nothing while the box
    // shows it.
    std::wstring unknownPortName_;
    // Held between "START" and "STOP" (and let go at exit): the system does not sleep.
    StayAwake awake_;
};
