// What the program asks of an X11 window manager for a screen that holds the participant: to
// leave "show desktop", to map (de-iconify) the window, make it full screen and above every
// other window, and give it the keys. Sent as a pager would send them, which window managers
// carry out without the checks they apply to a program's own requests.
#pragma once

class QWindow;

namespace kolt {

// Does nothing where the program does not run on X11.
void Ask_Window_Manager_To_Show(const QWindow& window);

}  // namespace kolt
