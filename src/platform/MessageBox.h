// The system's message box as a service: the front installs the one that
// shows a dialog; without one a message box shows nothing and fails as the
// system does for a bad window (answer 0, last error 1400). Tests install a
// recording one. Scripts reach it through user32's MessageBoxA.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Flags and answers keep the system's numbers (MB_OK = 0, IDOK = 1, ...).
class IMessageBox {
public:
    virtual ~IMessageBox();
    // Shows Text under Caption with the buttons and icon of Flags, owned by
    // the window of handle Owner (0: none); the answer of the pressed button.
    virtual int32_t Show(int32_t owner, const std::string& text, const std::string& caption,
                         uint32_t flags) = 0;
};

// Through the installed service; 0 and last error 1400 when none is installed.
int32_t MessageBox(int32_t owner, const std::string& text, const std::string& caption, uint32_t flags);
// Installs Replacement (not owned; nullptr for none) and returns the one
// installed before.
IMessageBox* SetMessageBox(IMessageBox* replacement);

} // namespace platform
