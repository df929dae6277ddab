// The desktop's default web browser, as "xdg-settings get
// default-web-browser" names it, with the name and program of its desktop
// entry.
#pragma once

#include <string>

namespace platform {

struct TDesktopBrowser {
    std::string Id;      // "firefox-esr.desktop"; empty when the desktop names none
    std::string Name;    // the entry's Name; the Id without ".desktop" when it has none
    std::string Program; // the full path of the entry's program; empty when not found
};

// Asks xdg-settings (answered within 3 s, else none); a missing program,
// an empty answer or one that is no desktop-entry name give an empty Id.
TDesktopBrowser DesktopDefaultBrowser();

} // namespace platform
