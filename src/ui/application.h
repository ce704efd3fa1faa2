#pragma once

// What the program block sets up once: the title (also the caption of error boxes), the help
// file's name, the font of the designed windows and the request to end the program.

#include <string_view>

class QRect;
class QWidget;

namespace dw::ui {

inline constexpr std::string_view ApplicationTitle = "Orvane DateWise Plus";
inline constexpr std::string_view HelpFileName = "ZENTARO.HLP";
// The desktop entry's name without ".desktop"; its StartupWMClass is the title, which is the
// application name and so the class of every window on X11.
inline constexpr std::string_view DesktopFileName = "orvane-datewise";

// Names the application after its title and its desktop entry, so desktops match the windows to
// the launcher.
void SetApplicationIdentity();

// Asks the program to end once the running handler has returned; the message loop then stops at
// its first message, and no further box is shown.
void TerminateApplication();
bool ApplicationTerminated();
void ResetApplicationTermination(); // for a fresh start in the same process

// Puts the font that the designed window sizes were drawn for on the whole application.
void UseDesignFont();

// Places a window when it is first shown: over the window it belongs to when that is shown, else
// in the middle of its screen; never larger than that screen's available area, its title bar on
// the screen. Shown again (restored from an icon, for one) it stays where it was.
void CenterOnFirstShow(QWidget& window);
// Shrinks window, where it must, so that it and its frame fit into available.
void FitInto(QWidget& window, const QRect& available);

// Loads the pictures compiled into the program (a static library needs asking).
void LoadPictures();

} // namespace dw::ui
