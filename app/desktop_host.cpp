// The host's desktop: an absent one, so the program's logic runs without a screen and finds no
// other program's windows.
#include "app/absent_desktop.h"

Desktop& DefaultDesktop() {
    static AbsentDesktop desktop;
    return desktop;
}
