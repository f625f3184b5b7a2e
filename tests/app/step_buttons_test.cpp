// The step buttons of the main page: the toggle target's +1/-1/+10/-10, and the requested first
// device's blocks and letters.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "tests/support/bridge/serial_services_double.h"

namespace {

class StepButtonsTest : public ::testing::Test {
  protected:
    // The change-first button's handler is replaced by a counter. Tests can then check whether a
    // step asked for a first-device change without performing one.
    StepButtonsTest() : form(serial.services, L"unused.ini") {
        form.ControlsForTest().changeFirstButton.SetOnClick(
            [this](ui::Object*) { ++firstDeviceChanges; });
        form.OwnBridge().SetBitStatesForTest({});
    }
    // Checking the box switches the step arithmetic to octal rows of 8, as the FX cases show.
    // Unchecked means hex rows of 16.
    void SetFx(bool fx) { form.ControlsForTest().fxModeBox.SetChecked(fx); }

    SerialServicesDouble serial;
    MainWindow form;
    int firstDeviceChanges = 0;
};

struct TargetCase {
    const char* name;
    bool fx;
    std::wstring first, target;
    // Index into the buttons array built in the loop; its slot 0 is unused.
    int button;  // 1: "+1", 3: "+10", 2: "-1", 4: "-10"
    // When set, that entry of the state table is -1, meaning undecided. Every other entry is 1.
    std::optional<int> undecidedEntry;
    std::wstring expected;
};

// A refused step leaves the target text as it was. The decision uses the offset from the first
// device, not the absolute number. For example, X021 from first X010 is offset 0x11 = 17, so entry
// 17 decides. In FX mode, X077 + 10 moves by 8: octal 77 is 63, 63 + 8 = 71, which is octal 107.
// Stepping from X09F onto offset 160 is refused, while X09E reaches X09F. Only upward steps
// consult the state table; downward ones refuse only below the first device.
TEST_F(StepButtonsTest, TargetSteps) {
    const TargetCase cases[] = {
        {"FX +1 carries into the next octal digit", true, L"X000", L"X007", 1, {}, L"X010"},
        {"FX +10 is one row of 8", true, L"X000", L"X077", 3, {}, L"X107"},
        {"FX +10 onto an undecided entry 135", true, L"X000", L"X077", 3, 135, L"X077"},
        {"FX +1 past the 80 sampled devices", true, L"X000", L"X117", 1, {}, L"X117"},
        {"hex +1 onto offset 160", false, L"X000", L"X09F", 1, {}, L"X09F"},
        {"hex +1 onto offset 159", false, L"X000", L"X09E", 1, {}, L"X09F"},
        {"hex +10 is one row of 16", false, L"X000", L"X005", 3, {}, L"X015"},
        {"hex +1 onto an undecided entry", false, L"X000", L"X005", 1, 6, L"X005"},
        // X021 is offset 17 from X010: entry 17 decides, not entry 33 (the absolute number).
        {"hex +1 consults the entry of the offset", false, L"X010", L"X020", 1, 17, L"X020"},
        {"hex +1 ignores the entry of the number", false, L"X010", L"X020", 1, 33, L"X021"},
        {"target before the first device is refused", false, L"X010", L"X000", 1, {}, L"X000"},
        {"malformed target reads as 0", false, L"X000", L"Xzz", 1, {}, L"X001"},
        {"-1 at the first device is refused", false, L"X000", L"X000", 2, {}, L"X000"},
        {"-1 above it", false, L"X000", L"X001", 2, {}, L"X000"},
        {"hex -10 below the first device", false, L"X010", L"X01F", 4, {}, L"X01F"},
        {"hex -10", false, L"X010", L"X020", 4, {}, L"X010"},
        {"FX -10 is one row of 8", true, L"Y000", L"Y010", 4, {}, L"Y000"},
        {"-1 consults no state", false, L"X000", L"X010", 2, 15, L"X00F"},
        {"FX -1 consults no state", true, L"X000", L"X010", 2, 7, L"X007"},
        {"empty target starts from 0", false, L"X000", L"", 1, {}, L"001"},
        // A first device past what a monitor shows is no view: no step lands anywhere.
        {"+1 with no view", false, L"X1000000", L"X1000000", 1, {}, L"X1000000"},
        {"-1 with no view", false, L"X1000000", L"X1000001", 2, {}, L"X1000001"},
        {"+1 at the last first device", false, L"XFFFFFF", L"XFFFFFF", 1, {}, L"X1000000"},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<int8_t, kBitCount> states;
        states.fill(1);
        // at(): an entry outside the table fails the case instead of writing past it.
        if (c.undecidedEntry) states.at(static_cast<size_t>(*c.undecidedEntry)) = -1;
        form.OwnBridge().SetBitStatesForTest(states);
        SetFx(c.fx);
        form.ControlsForTest().firstDeviceEdit.SetText(c.first);
        form.ControlsForTest().toggleTargetEdit.SetText(c.target);
        ui::SpeedButton* buttons[] = {nullptr, &form.ControlsForTest().targetUpButton,
                                      &form.ControlsForTest().targetDownButton,
                                      &form.ControlsForTest().targetRowUpButton,
                                      &form.ControlsForTest().targetRowDownButton};
        // Clicks through the real button, so the form's own handler does the stepping.
        buttons[c.button]->Click();
        EXPECT_EQ(form.ControlsForTest().toggleTargetEdit.Text(), c.expected);
        // Target steps never ask for a first-device change.
        EXPECT_EQ(firstDeviceChanges, 0);
    }
}

struct FirstDeviceCase {
    const char* name;
    bool fx;
    std::wstring start;
    // Mapped as buttons[button - 5] in the loop below.
    int button;  // 5: "+80", 6: "+100", 7: "-80", 8: "-100", 9: "X", 10: "Y"
    std::wstring expected;
    bool changesFirstDevice;
    std::wstring saved;  // SavedFirstDevice() afterwards (it starts as "keep")
};

// Results carry no zero padding: hex X000 + 80 gives X80, and X1F0 - 100 gives XF0. A step that
// would go below zero leaves the text unchanged, clicks nothing, and leaves the saved device
// untouched. Upward steps save the text they started from, an empty one included. Downward steps
// and letter changes leave the saved value "keep". A letter button changes nothing when the field
// already starts with that letter in either case.
TEST_F(StepButtonsTest, FirstDeviceSteps) {
    const FirstDeviceCase cases[] = {
        {"hex +80", false, L"X000", 5, L"X80", true, L"X000"},
        {"FX +40", true, L"X000", 5, L"X40", true, L"X000"},
        {"hex +100", false, L"X0F0", 6, L"X1F0", true, L"X0F0"},
        {"FX +100", true, L"X100", 6, L"X200", true, L"X100"},
        {"+80 from an empty field", false, L"", 5, L"80", true, L""},
        {"hex -100 below zero", false, L"X0F0", 8, L"X0F0", false, L"keep"},
        {"hex -100", false, L"X1F0", 8, L"XF0", true, L"keep"},
        {"hex -80 to zero", false, L"Y080", 7, L"Y0", true, L"keep"},
        {"FX -40", true, L"X100", 7, L"X40", true, L"keep"},
        {"FX -100 below zero", true, L"X77", 8, L"X77", false, L"keep"},
        {"lower-case x counts as X", false, L"x100", 9, L"x100", false, L"keep"},
        {"Y becomes X", false, L"Y100", 9, L"X100", true, L"keep"},
        {"X becomes Y", false, L"X100", 10, L"Y100", true, L"keep"},
        {"empty field gets the letter", false, L"", 9, L"X", true, L"keep"},
        {"y counts as Y", true, L"y7", 10, L"y7", false, L"keep"},
    };
    for (const FirstDeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetFx(c.fx);
        // Reset before each case, so the case's own write, if any, is what the check at the end
        // sees.
        form.OwnBridge().SetSavedFirstDevice(L"keep");
        form.ControlsForTest().requestedFirstEdit.SetText(c.start);
        // Reset per case because the counter accumulates across clicks.
        firstDeviceChanges = 0;
        ui::SpeedButton* buttons[] = {
            &form.ControlsForTest().firstUpButton,   &form.ControlsForTest().firstBlockUpButton,
            &form.ControlsForTest().firstDownButton, &form.ControlsForTest().firstBlockDownButton,
            &form.ControlsForTest().letterXButton,   &form.ControlsForTest().letterYButton};
        buttons[c.button - 5]->Click();
        EXPECT_EQ(form.ControlsForTest().requestedFirstEdit.Text(), c.expected);
        EXPECT_EQ(firstDeviceChanges, c.changesFirstDevice ? 1 : 0);
        EXPECT_EQ(form.OwnBridge().SavedFirstDevice(), c.saved);
    }
}

// The step reaches "先頭変更" only after requestedFirstEdit holds the new text.
TEST_F(StepButtonsTest, FirstDeviceChangeSeesTheNewText) {
    std::wstring seen;
    // Captures the field's text at the moment the change is requested, not after the step returns.
    form.ControlsForTest().changeFirstButton.SetOnClick(
        [&](ui::Object*) { seen = form.ControlsForTest().requestedFirstEdit.Text(); });
    form.ControlsForTest().requestedFirstEdit.SetText(L"X000");
    form.ControlsForTest().firstUpButton.Click();
    // X000 stepped up by one block reads X80 inside the handler. So the field was updated before
    // the click was forwarded.
    EXPECT_EQ(seen, L"X80");
}

}  // namespace
