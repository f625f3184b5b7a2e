// The main window's controls and their layout: what each shows and where it sits.
#pragma once
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/image.h"

// The grid preview's top and height; the line's status takes its top and the notice its foot
// while they are shown.
constexpr int kGridPreviewTop = 110;
constexpr int kGridPreviewHeight = 170;

// In creation order (parents before their children). Captions and texts are the program's own.
struct MainWindowControls {
    // form not owned: the controls and the timer live on it.
    explicit MainWindowControls(ui::Form* form);

    ui::PageControl pages;
    ui::TabSheet mainPage;
    ui::Label portLabel;
    ui::ComboBox portBox;
    ui::Button startStopButton;
    ui::Label firstDeviceLabel;
    ui::Edit firstDeviceEdit;
    ui::CheckBox fxModeBox;
    ui::Edit changedDeviceEdit;
    ui::Edit changedStateEdit;
    ui::Image gridPreview;
    // The serial line's state while it is lost and being opened again, and what went wrong while
    // nobody was at the PC; shown over the preview's top only while there is something.
    ui::Label lineStatusLabel;
    // What the bridge left for the person (a dialog of the application it did not answer,
    // replies it could not send); shown over the preview's foot only while there is something.
    ui::Label noticeLabel;
    ui::Edit toggleTargetEdit;
    ui::Button toggleButton;
    ui::SpeedButton targetRowUpButton;
    ui::SpeedButton targetRowDownButton;
    ui::SpeedButton targetUpButton;
    ui::SpeedButton targetDownButton;
    ui::Edit requestedFirstEdit;
    ui::Button changeFirstButton;
    ui::SpeedButton firstBlockUpButton;
    ui::SpeedButton firstBlockDownButton;
    ui::SpeedButton firstUpButton;
    ui::SpeedButton firstDownButton;
    ui::SpeedButton letterXButton;
    ui::SpeedButton letterYButton;
    ui::TabSheet settingsPage;
    ui::GroupBox captureGroup;
    ui::Label scaleLabel;
    ui::Edit scaleEdit;
    ui::Label captWLabel;
    ui::Edit captWEdit;
    ui::Label captHLabel;
    ui::Edit captHEdit;
    ui::Label captLLabel;
    ui::Edit captLEdit;
    ui::Label pickXLabel;
    ui::Edit pickXEdit;
    ui::Label pickYLabel;
    ui::Edit pickYEdit;
    ui::Button applySettingsButton;
    ui::Button defaultSettingsButton;
    // Under the pages, on both: how long ago the grid was last read and, when the ticks read
    // nothing, why. Two lines high: the longest texts wrap.
    ui::Label samplingStatusLabel;
    ui::Timer sampleTimer;
    // Between START and STOP: looks after the line (and who is at the PC) once a second.
    ui::Timer lineTimer;
    // Presses START once the window is up, when the program is to start running by itself.
    ui::Timer autoStartTimer;
};
