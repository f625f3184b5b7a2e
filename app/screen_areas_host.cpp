// The host's screens: one, of the toolkit's screen size.
#include "app/screen_placement.h"
#include "ui/form.h"

std::vector<DesktopRect> SystemWorkAreas() {
    return {DesktopRect{0, 0, ui::ScreenWidth(), ui::ScreenHeight()}};
}
