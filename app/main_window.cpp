// MainWindow: layout, start-up and shut-down with the settings file, "START"/"STOP", the settings
// page and the FX mode captions.
#include "app/main_window.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "app/desktop.h"
#include "app/device_address.h"
#include "platform/clock.h"
#include "app/screen_placement.h"
#include "platform/exception_display.h"
#include "platform/text.h"
#include "ui/message_box.h"

namespace {
// Packet settings of the command line: any byte starts a line, CR LF ends it, 500 ticks (27.5 s)
// of silence disable it.
constexpr int32_t kPacketTimeOutTicks = 500;
constexpr int kDefaultPortNumber = 4;
constexpr int32_t kPastLastPort = 0x10000;

// The number a port text gives, however long: decimal digits with an optional sign and spaces
// around them. A value past the 16-bit port numbers is held at the first number past them, so
// that no length of digits wraps round onto a port. Nothing when the text is no number.
std::optional<int32_t> PortNumberIn(const std::wstring& text) {
    const std::wstring t = platform::TrimControls(text);
    size_t i = 0;
    const bool negative = !t.empty() && t[0] == L'-';
    if (!t.empty() && (t[0] == L'-' || t[0] == L'+')) ++i;
    if (i == t.size()) return std::nullopt;
    int32_t value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < L'0' || t[i] > L'9') return std::nullopt;
        value = std::min(value * 10 + (t[i] - L'0'), kPastLastPort);
    }
    return negative ? -value : value;
}

// The port number a port's name gives: "COM" (in any case) and a number, the list's full stop
// allowed; nothing for any other text or a number no port has.
std::optional<uint16_t> PortNumberOfName(const std::wstring& name) {
    const std::wstring t = platform::TrimControls(name);
    if (t.size() < 4 || (t[0] != L'C' && t[0] != L'c') || (t[1] != L'O' && t[1] != L'o') ||
        (t[2] != L'M' && t[2] != L'm'))
        return std::nullopt;
    std::optional<int32_t> number = PortNumberIn(t.substr(3));
    if (!number && t.ends_with(L'.')) number = PortNumberIn(t.substr(3, t.size() - 4));
    if (!number || *number < 0 || *number >= kPastLastPort) return std::nullopt;
    return static_cast<uint16_t>(*number);
}

// The port text as the box of "ComPort Open Error" names it: without the list's full stop.
std::wstring PortTextWithoutStop(const std::wstring& text) {
    return text.ends_with(L'.') ? text.substr(0, text.size() - 1) : text;
}

// How far from the screen's origin a kept window position may lie: past any desktop, and far
// enough inside the int range that a window's right or bottom edge never overflows it.
constexpr int32_t kFarthestPosition = 1 << 24;

// The longest "[Run] UnattendedAfter" the millisecond clock can count, in seconds.
constexpr int32_t kLongestUnattendedAfterSeconds = INT32_MAX / 1000;

std::string Narrow(const std::wstring& text) { return platform::WideToAnsi(text); }
}  // namespace

LaunchOptions LaunchOptionsFrom(const std::vector<std::wstring>& args) {
    LaunchOptions options;
    for (const std::wstring& arg : args) {
        if (arg == L"--start") options.start = true;
    }
    return options;
}

MainWindow::MainWindow(SerialServices& services, std::wstring settingsPath, LaunchOptions launch)
    : ui::Form({.name = L"MainWindow",
                .caption = L"Pelkan 1.02",
                .clientWidth = 248,
                .clientHeight = 460,
                .border = ui::BorderStyle::Single,
                .minimizeBox = true,
                .maximizeBox = false}),
      port_(*services.port),
      commandPacket_(*services.packet),
      portList_(*services.ports),
      ui_(this),
      settingsPath_(std::move(settingsPath)),
      bridge_(*this, port_, settingsPath_),
      launch_(std::move(launch)),
      attendance_(launch_.failureBox ? launch_.failureBox : platform::ShowExceptionBox,
                  Attendance::kDefaultUnattendedAfterMs, platform::NowMs64()),
      ownInput_([this] { attendance_.OwnInputEnded(platform::NowMs64()); }) {
    RestoreDefaultSettings();
    commandPacket_.SetEnabled(false);
    commandPacket_.SetPacketSize(0);
    ConnectHandlers();
}

// The record goes with the bridge: no failure shown later may reach it.
MainWindow::~MainWindow() {
    Destroy();
    platform::SetExceptionRecorder(nullptr);
}

void MainWindow::ConnectHandlers() {
    SetOnCreate([this](ui::Object*) { StartUp(); });
    SetOnDestroy([this](ui::Object*) { ShutDown(); });
    ui_.startStopButton.SetOnClick([this](ui::Object*) {
        attendance_.PersonActed(platform::NowMs64());
        StartStop();
    });
    ui_.applySettingsButton.SetOnClick([this](ui::Object*) { ApplySettings(); });
    ui_.defaultSettingsButton.SetOnClick([this](ui::Object*) { RestoreDefaultSettings(); });
    ui_.fxModeBox.SetOnClick([this](ui::Object*) { ShowFxCaptions(); });
    // A grid row holds 8 devices in FX mode, 16 otherwise; the first-device steps read in the
    // base of the mode ("+80" is octal 40 in FX mode).
    const auto row = [this] { return FxMode() ? 8 : 16; };
    const auto page = [this] { return FxMode() ? 040 : 0x80; };
    const auto block = [this] { return FxMode() ? 0100 : 0x100; };
    ui_.targetUpButton.SetOnClick([this](ui::Object*) { StepToggleTarget(1); });
    ui_.targetRowUpButton.SetOnClick([this, row](ui::Object*) { StepToggleTarget(row()); });
    ui_.targetDownButton.SetOnClick([this](ui::Object*) { StepToggleTarget(-1); });
    ui_.targetRowDownButton.SetOnClick([this, row](ui::Object*) { StepToggleTarget(-row()); });
    ui_.firstUpButton.SetOnClick([this, page](ui::Object*) { StepFirstDevice(page()); });
    ui_.firstBlockUpButton.SetOnClick([this, block](ui::Object*) { StepFirstDevice(block()); });
    ui_.firstDownButton.SetOnClick([this, page](ui::Object*) { StepFirstDevice(-page()); });
    ui_.firstBlockDownButton.SetOnClick([this, block](ui::Object*) { StepFirstDevice(-block()); });
    ui_.letterXButton.SetOnClick([this](ui::Object*) { SetFirstLetter(L'X'); });
    ui_.letterYButton.SetOnClick([this](ui::Object*) { SetFirstLetter(L'Y'); });
    ui_.changeFirstButton.SetOnClick([this](ui::Object*) { ChangeFirstDevice(); });
    ui_.toggleButton.SetOnClick([this](ui::Object*) { ToggleDevice(); });
    ui_.sampleTimer.SetOnTimer([this](ui::Object*) { SampleMonitor(); });
    ui_.lineTimer.SetOnTimer([this](ui::Object*) { KeepLine(); });
    ui_.autoStartTimer.SetOnTimer([this](ui::Object*) { StartAtLaunch(); });
    commandPacket_.SetOnStringPacket(
        [this](DataPacketService*, const std::string& data) { OnCommandLine(data); });
    commandPacket_.SetOnTimeout([this](DataPacketService*) { OnCommandTimeout(); });
}

void MainWindow::StartUp() {
    bridge_.SetSettings(CaptureSettings{});
    // Every failure a box or the serial layer shows (a tick failure once while it repeats, the
    // line's read error) goes into the record too.
    platform::SetExceptionRecorder([this](const std::string& message) {
        bridge_.Note(RecordEvent::reFailure, platform::AnsiToWide(message));
    });

    // The ports the system names, none of them opened: an open would raise DTR on devices that
    // are not ours, and a Bluetooth port can hold it up for seconds. Only START opens a port, the
    // one chosen; one held by another program says so then.
    for (const uint16_t n : portList_.SystemPorts())
        ui_.portBox.AddItem(portList_.MakeComName(n) + L".");

    IniFile ini(settingsPath_);
    // A kept position is held far past any screen but where the window's edges still fit in an
    // int, whatever the file says; the placement below brings it onto a screen.
    const auto position = [&ini](const wchar_t* key, int32_t centred) {
        return std::clamp(ini.ReadInteger(L"Form", key, centred), -kFarthestPosition,
                          kFarthestPosition);
    };
    SetScreenLeft(position(L"Left", (ui::ScreenWidth() - OuterWidth()) / 2));
    SetScreenTop(position(L"Top", (ui::ScreenHeight() - OuterHeight()) / 2));
    // A kept position may lie on a monitor that is no longer there.
    if (ini.ReadString(L"Form", L"Left") || ini.ReadString(L"Form", L"Top")) {
        const DesktopPoint placed = PlaceOnPresentScreen(
            {ScreenLeft(), ScreenTop(), ScreenLeft() + OuterWidth(), ScreenTop() + OuterHeight()},
            MonitorWorkAreas());
        SetScreenLeft(placed.x);
        SetScreenTop(placed.y);
    }

    // The port is kept by its name: the entries of the list change as adapters come and go. A
    // file without a name (written before names were kept) gives the entry by its index.
    const std::wstring portName =
        platform::TrimControls(ini.ReadString(L"COM", L"Port").value_or(L""));
    if (!portName.empty()) {
        ShowNamedPort(portName);
    } else {
        int32_t portIndex = ini.ReadInteger(L"COM", L"PortIndex", 0);
        if (portIndex < static_cast<int32_t>(ui_.portBox.Items().size())) {
            ui_.portBox.SetItemIndex(portIndex < 0 ? -1 : portIndex);
        }
    }

    // Running unattended: START by itself, and how long a session without a person's input may
    // go before nobody is taken to be there (seconds; 0 or less: never by that alone).
    const int32_t unattendedAfter = std::clamp(
        ini.ReadInteger(L"Run", L"UnattendedAfter",
                        static_cast<int32_t>(Attendance::kDefaultUnattendedAfterMs / 1000)),
        0, kLongestUnattendedAfterSeconds);
    attendance_.SetUnattendedAfter(static_cast<uint32_t>(unattendedAfter) * 1000);
    awake_.SetKeepDisplayOn(ini.ReadInteger(L"Run", L"KeepDisplayOn", 1) != 0);
    if (launch_.start || ini.ReadInteger(L"Run", L"AutoStart", 0) != 0) {
        attendance_.StartedByItself(platform::NowMs64());
        ui_.autoStartTimer.SetEnabled(true);
    }

    const wchar_t separator = LocaleDecimalSeparator();
    CaptureSettings read;
    // No scale (a new file) or "auto" follows the grid window's display scale; a number, or a
    // text that is neither (1.0, as it always was), stays in force.
    const std::wstring scaleText = ini.ReadString(L"Capt", L"Scale").value_or(L"");
    read.AutoScale = scaleText.empty() || IsAutoScaleText(scaleText);
    if (!read.AutoScale) read.Scale = ini.ReadFloat(L"Capt", L"Scale", 1.0, separator);
    read.captW = ini.ReadInteger(L"Capt", L"captW", read.captW);
    read.captH = ini.ReadInteger(L"Capt", L"captH", read.captH);
    read.captL = ini.ReadInteger(L"Capt", L"captL", read.captL);
    read.pickXOff = ini.ReadInteger(L"Capt", L"pickXOff", read.pickXOff);
    read.pickYOff = ini.ReadInteger(L"Capt", L"pickYOff", read.pickYOff);
    // A geometry no screen holds would make every tick fail or stall: the start values serve
    // until the user sets it right (and are what the file gets at exit).
    if (std::optional<std::wstring> problem = CaptureGeometryProblem(read, separator)) {
        const std::wstring message =
            *problem + L"\n" + settingsPath_ + L": the default capture settings are used.";
        // A box would keep a start by itself from pressing START until someone closes it.
        if (attendance_.Unattended())
            ReportFailure(Narrow(message));
        else
            ui::ShowError(message);
    } else {
        bridge_.SetSettings(read);
    }
    ShowCaptureSettings(bridge_.Settings(), separator);

    commandPacket_.SetEnabled(false);
}

void MainWindow::ShutDown() {
    if (running_) bridge_.Note(RecordEvent::reStop, L"the program ends");
    awake_.Release();
    // A port that refuses to close must not cost the user the settings.
    try {
        if (port_.Open()) port_.SetOpen(false);
    } catch (const std::exception& e) {
        platform::ShowException(e);
    }

    try {
        IniFile ini(settingsPath_);
        ini.WriteInteger(L"Form", L"Left", ScreenLeft());
        ini.WriteInteger(L"Form", L"Top", ScreenTop());
        ini.WriteString(L"COM", L"Port", PortNameInBox());
        // Still written, for a Pelkan that knows only the index.
        ini.WriteInteger(L"COM", L"PortIndex", ui_.portBox.ItemIndex());
        const CaptureSettings& capture = bridge_.Settings();
        if (capture.AutoScale)
            ini.WriteString(L"Capt", L"Scale", std::wstring(kAutoScaleText));
        else
            ini.WriteFloat(L"Capt", L"Scale", capture.Scale, LocaleDecimalSeparator());
        ini.WriteInteger(L"Capt", L"captW", capture.captW);
        ini.WriteInteger(L"Capt", L"captH", capture.captH);
        ini.WriteInteger(L"Capt", L"captL", capture.captL);
        ini.WriteInteger(L"Capt", L"pickXOff", capture.pickXOff);
        ini.WriteInteger(L"Capt", L"pickYOff", capture.pickYOff);
    } catch (const SettingsWriteError& e) {
        ui::ShowError(e.Message());
    }
}

void MainWindow::ShowNamedPort(const std::wstring& name) {
    const std::optional<uint16_t> number = PortNumberOfName(name);
    if (number) {
        const std::wstring entry = portList_.MakeComName(*number) + L".";
        const auto& items = ui_.portBox.Items();
        const auto found = std::find(items.begin(), items.end(), entry);
        if (found != items.end()) {
            ui_.portBox.SetItemIndex(static_cast<int>(found - items.begin()));
            return;
        }
    }
    // A port that is not there now stays named as it is: START opens that port or none, never
    // another in its place.
    ui_.portBox.SetItemIndex(-1);
    ui_.portBox.SetText(number ? portList_.MakeComName(*number) : name);
    if (!number) unknownPortName_ = name;
}

std::wstring MainWindow::PortNameInBox() const {
    const std::wstring& text = ui_.portBox.Text();
    if (const std::optional<uint16_t> number = PortNumberOfName(text))
        return portList_.MakeComName(*number);
    return text == unknownPortName_ ? unknownPortName_ : std::wstring();
}

std::optional<uint16_t> MainWindow::PortNumberFromBox() const {
    // The settings named something that is no port, and the box still shows it.
    if (!unknownPortName_.empty() && ui_.portBox.Text() == unknownPortName_) return std::nullopt;
    const std::wstring rest =
        ui_.portBox.Text().size() > 3 ? ui_.portBox.Text().substr(3) : std::wstring();
    // The list's entries end in a full stop; a port typed without it is read whole.
    std::optional<int32_t> number = PortNumberIn(rest);
    if (!number && !rest.empty()) number = PortNumberIn(rest.substr(0, rest.size() - 1));
    if (!number) return kDefaultPortNumber;
    // A number no port has must not open another, possibly real, port in its place.
    if (*number < 0 || *number >= kPastLastPort) return std::nullopt;
    return static_cast<uint16_t>(*number);
}

void MainWindow::StartStop() {
    if (!running_) {
        running_ = true;
        awake_.Hold();
        bridge_.Note(RecordEvent::reStart, ui_.portBox.Text());
        bridge_.ForgetLineFailures();
        bridge_.RunSwitched(true);
        bridge_.CheckApplicationLevel();
        ui_.startStopButton.SetCaption(L"STOP");
        bridge_.TimerSwitched();
        const std::optional<uint16_t> number = PortNumberFromBox();
        if (number) port_.SetComNumber(*number);
        port_.SetBaud(9600);
        port_.SetStopBits(1);
        port_.SetDataBits(8);
        port_.SetParity(TParity::pNone);
        port_.SetSWFlowOptions(TSWFlowOptions::swfNone);

        commandPacket_.SetEnabled(false);
        commandPacket_.SetEndCond({TPacketEndCond::ecString});
        commandPacket_.SetEndString("\r\n");
        commandPacket_.SetStartCond(TPacketStartCond::scAnyData);
        commandPacket_.SetTimeOut(kPacketTimeOutTicks);

        // A port the box does not name is not tried again; any other is, until it opens. Port 0
        // asks the person which port to open: with nobody there it is not opened at all.
        const uint64_t now = platform::NowMs64();
        attendance_.Update(now, SystemDesktop().MillisecondsSinceLastInput());
        std::optional<std::wstring> failure;
        if (!number)
            failure = PortTextWithoutStop(ui_.portBox.Text()) + L" names no port.";
        else if (*number == 0 && attendance_.Unattended())
            failure = L"No port was chosen.";
        else if ((failure = OpenLine()))
            line_.Lost(now, LocalClockText(), failure->empty() ? L"ComPort Open Error" : *failure);
        else
            line_.Opened(now);
        // The box keeps its first line as it always was; the second tells the user what to fix.
        // With nobody there, a port tried again is told as the line lost; any other failure is
        // kept for the line's status.
        if (failure) {
            const std::wstring message =
                std::wstring(L"ComPort Open Error") + (failure->empty() ? L"" : L"\n") + *failure;
            bridge_.Note(RecordEvent::reFailure,
                         L"ComPort Open Error" + (failure->empty() ? L"" : L": " + *failure));
            if (!attendance_.Unattended())
                ui::ShowMessage(message);
            else if (!line_.LineLost())
                ReportFailure(Narrow(message));
        }
        // The monitor is sampled whether or not the line is there.
        ui_.sampleTimer.SetEnabled(true);
        ui_.lineTimer.SetEnabled(true);
        KeepLine();
    } else {
        ui_.sampleTimer.SetEnabled(false);
        ui_.lineTimer.SetEnabled(false);
        running_ = false;
        bridge_.TimerSwitched();
        bridge_.RunSwitched(false);
        bridge_.Note(RecordEvent::reStop);
        awake_.Release();
        ui_.startStopButton.SetCaption(L"START");
        line_.Stopped();
        unattendedFailure_.clear();
        if (port_.Open()) port_.SetOpen(false);
        ui_.portBox.SetEnabled(true);
        ShowLineStatus(platform::NowMs64());
    }
}

std::optional<std::wstring> MainWindow::OpenLine() {
    try {
        port_.SetOpen(true);
        if (!port_.Open()) return std::wstring();
        bridge_.Note(RecordEvent::rePortOpened, L"COM" + std::to_wstring(port_.ComNumber()));
        commandPacket_.SetEnabled(true);
        ui_.portBox.SetEnabled(false);
        return std::nullopt;
    } catch (const PortOpenError& e) {
        return e.Reason();
    } catch (const std::exception& e) {
        return platform::AnsiToWide(e.what());
    } catch (...) {
        return std::wstring();
    }
}

void MainWindow::StartAtLaunch() {
    ui_.autoStartTimer.SetEnabled(false);
    if (!running_) StartStop();
}

void MainWindow::KeepLine() {
    if (!running_) return;
    const uint64_t now = platform::NowMs64();
    attendance_.Update(now, SystemDesktop().MillisecondsSinceLastInput());
    std::optional<std::string> lineFailure;
    if (port_.Open()) {
        lineFailure = port_.LineFailure();
        if (lineFailure) {
            // The device is gone: the port lets go of it and is opened afresh, as STOP and START
            // would do, without anyone pressing them.
            commandPacket_.SetEnabled(false);
            try {
                port_.SetOpen(false);
            } catch (const std::exception& e) {
                ReportFailure(e.what());
            }
            line_.Lost(now, LocalClockText(), platform::AnsiToWide(*lineFailure));
            bridge_.Note(RecordEvent::reLineLost, platform::AnsiToWide(*lineFailure));
        } else {
            line_.Held(now);
        }
    } else if (line_.AttemptDue(now) && port_.ComNumber() != 0) {
        if (std::optional<std::wstring> failure = OpenLine()) {
            line_.AttemptFailed(now, failure->empty() ? L"ComPort Open Error" : *failure);
        } else {
            line_.Opened(now);
            bridge_.Note(RecordEvent::reLineBack, L"COM" + std::to_wstring(port_.ComNumber()));
        }
    }
    // The line's own failure is already told as the line lost.
    if (std::optional<std::string> unshown = attendance_.TakeUnshown();
        unshown && unshown != lineFailure) {
        unattendedFailure_ =
            L"Unattended at " + LocalClockText() + L": " + platform::AnsiToWide(*unshown);
    }
    ShowLineStatus(now);
}

void MainWindow::ShowLineStatus(uint64_t now) {
    std::wstring text = line_.StatusText(now);
    if (!unattendedFailure_.empty()) text += (text.empty() ? L"" : L"; ") + unattendedFailure_;
    const bool shown = !text.empty();
    if (ui_.lineStatusLabel.Caption() == text && ui_.lineStatusLabel.Visible() == shown) return;
    ui_.lineStatusLabel.SetCaption(text);
    ui_.lineStatusLabel.SetVisible(shown);
    LayOutPreview();
}

void MainWindow::LayOutPreview() {
    // The line's status takes the preview's top and the notice its foot while they show.
    const ui::Rect status = ui_.lineStatusLabel.Bounds();
    const int top = ui_.lineStatusLabel.Visible() ? status.top + status.height : kGridPreviewTop;
    const int bottom = ui_.noticeLabel.Visible() ? ui_.noticeLabel.Top()
                                                 : kGridPreviewTop + kGridPreviewHeight;
    ui::Rect preview = ui_.gridPreview.Bounds();
    preview.top = top;
    preview.height = bottom - top;
    ui_.gridPreview.SetBounds(preview);
}

// The packet gives up after a silence of its time-out, discards the partial line and disables
// itself. A remote party that pauses for half a minute must still be answered afterwards, so while
// the port is open the packet is armed again at once.
void MainWindow::OnCommandTimeout() {
    if (port_.Open()) commandPacket_.SetEnabled(true);
}

void MainWindow::ShowCaptureSettings(const CaptureSettings& settings, wchar_t separator) {
    ui_.scaleEdit.SetText(settings.AutoScale ? std::wstring(kAutoScaleText)
                                             : FormatFixed4(settings.Scale, separator));
    ui_.captWEdit.SetText(std::to_wstring(settings.captW));
    ui_.captHEdit.SetText(std::to_wstring(settings.captH));
    ui_.captLEdit.SetText(std::to_wstring(settings.captL));
    ui_.pickXEdit.SetText(std::to_wstring(settings.pickXOff));
    ui_.pickYEdit.SetText(std::to_wstring(settings.pickYOff));
}

void MainWindow::ApplySettings() {
    const wchar_t separator = LocaleDecimalSeparator();
    CaptureSettings typed;
    // "auto", a number, or what the page's defaults give for a field that is neither.
    const std::wstring scaleText = ui_.scaleEdit.Text();
    const std::optional<double> typedScale = ParseDecimal(scaleText, separator);
    if (IsAutoScaleText(scaleText)) {
        typed.AutoScale = true;
    } else if (typedScale) {
        typed.Scale = *typedScale;
        typed.AutoScale = false;
    } else {
        typed.Scale = kSettingsPageDefaults.Scale;
        typed.AutoScale = kSettingsPageDefaults.AutoScale;
    }
    auto parse = [](const ui::Edit& field, int32_t fallBack) {
        return ParseDecimalInteger(field.Text()).value_or(fallBack);
    };
    typed.captW = parse(ui_.captWEdit, kSettingsPageDefaults.captW);
    typed.captH = parse(ui_.captHEdit, kSettingsPageDefaults.captH);
    typed.captL = parse(ui_.captLEdit, kSettingsPageDefaults.captL);
    typed.pickXOff = parse(ui_.pickXEdit, kSettingsPageDefaults.pickXOff);
    typed.pickYOff = parse(ui_.pickYEdit, kSettingsPageDefaults.pickYOff);
    // Refused as a whole: the fields show the values in force again, which the next tick uses.
    if (std::optional<std::wstring> problem = CaptureGeometryProblem(typed, separator)) {
        ui::ShowError(*problem + L"\nThe capture settings in force are kept.");
    } else {
        bridge_.SetSettings(typed);
    }
    ShowCaptureSettings(bridge_.Settings(), separator);
}

// The page's defaults are shown with a full stop whatever the locale; their scale is "auto".
void MainWindow::RestoreDefaultSettings() { ShowCaptureSettings(kSettingsPageDefaults, L'.'); }

void MainWindow::ShowFxCaptions() {
    ui_.firstUpButton.SetCaption(FxMode() ? L"+40" : L"+80");
    ui_.firstDownButton.SetCaption(FxMode() ? L"-40" : L"-80");
}

ui::Edit& MainWindow::FieldEdit(Field field) {
    switch (field) {
        case Field::FirstDevice:
            return ui_.firstDeviceEdit;
        case Field::ChangedDevice:
            return ui_.changedDeviceEdit;
        case Field::ChangedState:
            return ui_.changedStateEdit;
        case Field::ToggleTarget:
            return ui_.toggleTargetEdit;
        case Field::RequestedFirst:
            break;
    }
    return ui_.requestedFirstEdit;
}

void MainWindow::SetFieldText(Field field, const std::wstring& text) {
    if (FieldEdit(field).Text() != text) FieldEdit(field).SetText(text);
}

void MainWindow::SetFxMode(bool on) {
    ui_.fxModeBox.SetChecked(on);
    ShowFxCaptions();
}

void MainWindow::ShowNotice(const std::wstring& text) {
    // The notice takes the preview's foot while there is one; the preview is whole otherwise.
    ui_.noticeLabel.SetCaption(text);
    ui_.noticeLabel.SetVisible(!text.empty());
    LayOutPreview();
}

void MainWindow::ShowSamplingStatus(const std::wstring& text) {
    ui_.samplingStatusLabel.SetCaption(text);
}

void MainWindow::ShowImage(const ui::Bitmap& image) {
    // An unchanged grid is not drawn again: four repaints a second of the same pixels.
    if (!(ui_.gridPreview.Picture() == image)) ui_.gridPreview.SetPicture(image);
}
