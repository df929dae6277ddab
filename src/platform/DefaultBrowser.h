// The desktop's default web browser, as "xdg-settings get
// default-web-browser" names it, with the name and program of its desktop
// entry.
#pragma once

#include <functional>
#include <string>

class QObject;

namespace platform {

struct TDesktopBrowser {
    std::string Id;      // "firefox-esr.desktop"; empty when the desktop names none
    std::string Name;    // the entry's Name; the Id without ".desktop" when it has none
    std::string Program; // the full path of the entry's program; empty when not found
};

// Asks xdg-settings and waits for it (answered within 3 s, else none); a
// missing program, an empty answer or one that is no desktop-entry name
// give an empty Id.
TDesktopBrowser DesktopDefaultBrowser();
// The same without waiting: Done runs on the event loop with the answer
// (within 3 s), unless Owner is gone by then (the question still ends by
// itself).
void QueryDesktopDefaultBrowser(QObject* Owner, std::function<void(const TDesktopBrowser&)> Done);

} // namespace platform
