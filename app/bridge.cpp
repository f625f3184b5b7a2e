// The bridge: samplings, actions and command lines taking their turns on the monitor.
#include "app/bridge.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "app/desktop.h"
#include "app/display_scale.h"
#include "app/monitor_windows.h"
#include "platform/clock.h"
#include "platform/text.h"

RejectionTitles ReadRejectionTitles(const std::wstring& settingsPath) {
    IniFile ini(settingsPath);
    RejectionTitles titles = kDefaultRejectionTitles;
    if (auto t = ini.ReadString(L"Monitor", L"RejectTitle1"); t && !t->empty()) titles.first = *t;
    if (auto t = ini.ReadString(L"Monitor", L"RejectTitle2"); t && !t->empty()) titles.second = *t;
    return titles;
}

Bridge::Bridge(BridgeView& view, ComPortService& port, std::wstring settingsPath)
    : view_(view),
      settingsPath_(std::move(settingsPath)),
      record_(ReadRecordSettings(settingsPath_)),
      replies_(port, [this](const std::string& why) {
          ++repliesLost_;
          LineFailed(L"Replies not sent: " + std::to_wstring(repliesLost_) + L" (" +
                     platform::AnsiToWide(why) + L")");
      }) {}

void Bridge::SampleMonitor() {
    // A failure is shown after the sampling has left the gate: the box's message loop must not
    // hold up the commands that arrive while it is open.
    std::optional<std::string> failure;
    TickResult result = TickResult::FrameMissing;
    const bool ran = turns_.RunTick([this, &failure, &result] {
        const uint64_t refused = SystemDesktop().RefusedSends();
        try {
            result = CaptureTick(SystemDesktop(), view_, settings_, capture_);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // The application started, or started again, since the level was looked at.
        if (capture_.frameWnd != levelCheckedFrame_) CheckApplicationLevel(capture_.frameWnd);
        if (SystemDesktop().RefusedSends() != refused) SetApplicationElevated(true);
    });
    if (!ran) return;
    // What keeps the record from keeping its lines (its writer found it so since the last tick).
    if (std::wstring trouble = record_.Trouble(); trouble != recordTrouble_) {
        recordTrouble_ = std::move(trouble);
        ShowNotice();
    }
    // A tick that failed tells nothing about the session.
    const bool locked = failure ? sessionLocked_ : result == TickResult::SessionLocked;
    if (locked != sessionLocked_) {
        sessionLocked_ = locked;
        ShowNotice();
    }
    // The notice of a dialog left for the person lasts as long as the dialog.
    if (waitingDialog_ != kNoWnd && !SystemDesktop().IsWindowVisible(waitingDialog_)) {
        waitingDialog_ = kNoWnd;
        ShowNotice();
    }
    if (failure) {
        freshness_.TickFailed();
        RecordSampling(SamplingState::TickFailed);
        ShowSamplingStatus();
        tickFailures_.Failed(*failure);
    } else {
        const auto stale = std::count(capture_.staleBits.begin(), capture_.staleBits.end(), true);
        freshness_.TickEnded(result, static_cast<size_t>(stale), platform::NowMs64());
        RecordSampling(SamplingStateOf(result));
        ShowSamplingStatus();
        tickFailures_.Succeeded();
    }
}

void Bridge::RecordSampling(SamplingState state) {
    const bool read = state == SamplingState::Sampled || state == SamplingState::SampledPartly;
    if (read) {
        if (recordedStop_) record_.Note(RecordEvent::reSamplingResumed);
        recordedStop_.reset();
    } else if (recordedStop_ != state) {
        record_.Note(RecordEvent::reSamplingStopped, SamplingStateWords(state));
        recordedStop_ = state;
    }
}

void Bridge::RunAction(void (*action)(AutomationContext&)) {
    turns_.RunAction([this, action] {
        if (capture_.applicationElevated) return;
        const uint64_t refused = SystemDesktop().RefusedSends();
        const RejectionTitles titles = ReadRejectionTitles(settingsPath_);
        Wnd waiting = kNoWnd;
        std::wstring notDone;
        const CaptureSettings settings =
            SettingsForGrid(SystemDesktop(), capture_.gridWnd, settings_);
        AutomationContext context{SystemDesktop(),   view_,  settings, capture_,
                                  savedFirstDevice_, titles, &waiting, &notDone};
        action(context);
        // What kept this action from its work is told until the next action.
        if (!notDone.empty()) record_.Note(RecordEvent::reFailure, L"Not done: " + notDone);
        if (notDone != actionNotDone_) {
            actionNotDone_ = notDone;
            ShowNotice();
        }
        if (SystemDesktop().RefusedSends() != refused) SetApplicationElevated(true);
        if (waiting != kNoWnd) {
            waitingDialog_ = waiting;
            ShowNotice();
        }
    });
}

void Bridge::ToggleDevice() { RunAction(::ToggleDevice); }

void Bridge::ChangeFirstDevice() { RunAction(::ChangeFirstDevice); }

void Bridge::OnCommandLine(const std::string& line) {
    // Noted as it arrives: a command that waits for its turn shows in the record by its time.
    record_.Note(RecordEvent::reCommand, line);
    turns_.RunCommand([this, line] {
        CommandContext context{view_,
                               capture_.bitStates,
                               capture_.sampledDeviceName,
                               curWords_,
                               prevWords_,
                               [this](const std::string& reply) {
                                   // Recorded once it went out: one that did not is told by
                                   // the failure ("Replies not sent") instead.
                                   if (!replies_.Send(reply)) return false;
                                   record_.Note(RecordEvent::reReply, reply);
                                   return true;
                               },
                               [this] { ToggleDevice(); },
                               [this] { ChangeFirstDevice(); },
                               [this] { return Freshness(); }};
        try {
            HandleCommandPacket(context, line);
        } catch (const std::exception& e) {
            LineFailed(L"A command failed: " + platform::AnsiToWide(e.what()));
        }
    });
}

void Bridge::ForgetLineFailures() {
    repliesLost_ = 0;
    lineFailure_.clear();
    ShowNotice();
}

void Bridge::TimerSwitched() {
    freshness_.Stopped();
    ShowSamplingStatus();
}

void Bridge::RunSwitched(bool running) {
    stopped_ = !running;
    // A locked session is what the ticks found: a tick of the new run finds it again, and after
    // STOP nothing looks.
    sessionLocked_ = false;
    // A dialog left waiting is named again at START while it is still open.
    if (waitingDialog_ != kNoWnd && !SystemDesktop().IsWindowVisible(waitingDialog_))
        waitingDialog_ = kNoWnd;
    ShowNotice();
}

SamplingStatus Bridge::Freshness() {
    return freshness_.At(platform::NowMs64(), capture_.applicationElevated, sessionLocked_);
}

void Bridge::ShowSamplingStatus() {
    const std::wstring text = SamplingStatusText(Freshness());
    if (text == shownStatus_) return;
    shownStatus_ = text;
    view_.ShowSamplingStatus(text);
}

void Bridge::CheckApplicationLevel() { CheckApplicationLevel(FindFrameWindow(SystemDesktop())); }

void Bridge::CheckApplicationLevel(Wnd frame) {
    Desktop& desktop = SystemDesktop();
    levelCheckedFrame_ = frame;
    SetApplicationElevated(frame != kNoWnd &&
                           desktop.RunsAboveThisProgram(desktop.GetWindowProcessId(frame)));
}

void Bridge::SetApplicationElevated(bool elevated) {
    if (capture_.applicationElevated == elevated) return;
    capture_.applicationElevated = elevated;
    ShowNotice();
}

void Bridge::LineFailed(const std::wstring& what) {
    record_.Note(RecordEvent::reFailure, what);
    lineFailure_ = what;
    ShowNotice();
}

void Bridge::ShowNotice() {
    // Until this program runs as administrator it can act on nothing of the application's, a
    // dialog left waiting included: that is what the person must know first.
    std::wstring notice;
    const auto add = [&notice](const std::wstring& part) {
        notice += (notice.empty() ? L"" : L"; ") + part;
    };
    if (sessionLocked_) add(L"Screen locked: nothing is read or sent");
    if (capture_.applicationElevated)
        add(kRunAsAdministratorNotice);
    else if (waitingDialog_ != kNoWnd && !stopped_)
        add(L"A dialog of the application waits: " +
            SystemDesktop().GetWindowTitle(waitingDialog_, 255));
    if (!actionNotDone_.empty()) add(L"Not done: " + actionNotDone_);
    if (!lineFailure_.empty()) add(lineFailure_);
    if (!recordTrouble_.empty()) add(recordTrouble_);
    if (notice == shownNotice_) return;
    shownNotice_ = notice;
    view_.ShowNotice(notice);
}
