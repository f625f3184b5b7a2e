// The "Select Port" dialog: its layout and its list of available ports.
#include "serial_ui/com_select_form.h"

#include <stdexcept>

#include "serial/port/port_probe.h"

namespace {
const ui::Font kDialogFont{L"MS Sans Serif", 11};
}

// Tab order follows creation order: OK, Cancel, then the list.
TComSelectForm::TComSelectForm()
    : ui::Form({.name = L"ComSelectForm",
                .caption = L"Select Port",
                .clientWidth = 220,
                .clientHeight = 131,
                .font = kDialogFont,
                .border = ui::BorderStyle::Dialog,
                .minimizeBox = false,
                .maximizeBox = false,
                .position = ui::FormPosition::ScreenCenter}),
      MessageBevel(this, {.name = L"MessageBevel", .bounds = {8, 8, 201, 42}, .tabStop = false}),
      InvalidPortLabel(this, {.name = L"InvalidPortLabel",
                              .bounds = {18, 14, 176, 13},
                              .text = L"The configured serial port is not valid.",
                              .tabStop = false}),
      ChooseAnotherLabel(this, {.name = L"ChooseAnotherLabel",
                                .bounds = {18, 30, 133, 13},
                                .text = L"Please choose another port.",
                                .tabStop = false}),
      OkBtn(this, {.name = L"OkBtn", .bounds = {8, 95, 85, 27}, .text = L"OK"}),
      AbortBtn(this, {.name = L"AbortBtn", .bounds = {124, 95, 85, 27}, .text = L"Cancel"}),
      PortsComboBox(this, {.name = L"PortsComboBox", .bounds = {8, 64, 201, 21}},
                    ui::ComboBox::Style::DropDownList) {
    // AskPortInSelectDialog turns only mrOk into a port, so Cancel's mrAbort, like any other way
    // of closing, yields none.
    OkBtn.SetDefault(true);
    OkBtn.SetModalResult(ui::mrOk);
    AbortBtn.SetModalResult(ui::mrAbort);
    // The list is filled by FormCreate through the create handler, not here in the constructor.
    SetOnCreate([this](ui::Object* sender) { FormCreate(sender); });
}

TComSelectForm::~TComSelectForm() { Destroy(); }

void TComSelectForm::FormCreate(ui::Object* /*Sender*/) {
    PortsComboBox.ClearItems();
    // Each of the 50 numbers is probed in turn through ProbePort, so filling the list costs all 50
    // probes; the entries are "COM" plus the number, the form SelectedComNum parses back.
    for (int32_t n = 1; n <= 50; ++n)
        if (ProbePort(n)) PortsComboBox.AddItem(L"COM" + std::to_wstring(n));
    // An empty list leaves nothing selected, so SelectedCom, and OK through AskPortInSelectDialog,
    // will throw.
    if (!PortsComboBox.Items().empty()) PortsComboBox.SetItemIndex(0);
}

std::wstring TComSelectForm::SelectedCom() const {
    const int index = PortsComboBox.ItemIndex();
    // No selection gives index -1, which throws with the message "List index out of bounds (-1)";
    // an index past the end throws the same way.
    if (index < 0 || static_cast<size_t>(index) >= PortsComboBox.Items().size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return PortsComboBox.Items()[static_cast<size_t>(index)];
}

uint16_t TComSelectForm::SelectedComNum() const {
    const std::wstring text = SelectedCom();
    // Skips the three characters "COM": "COM12" gives stoi("12") = 12; FormCreate puts digits
    // after the prefix in every entry.
    return static_cast<uint16_t>(std::stoi(text.substr(3, 255)));
}

std::optional<uint16_t> AskPortInSelectDialog() {
    TComSelectForm form;
    if (form.ShowModal() != ui::mrOk) return std::nullopt;
    return form.SelectedComNum();
}
