// The message box the program installs for scripts: a QMessageBox with the
// buttons, default button and icon the system's flags ask for.
#pragma once

#include "platform/MessageBox.h"

class TMessageBoxDialog : public platform::IMessageBox {
public:
    // Modal; the answer is the system's number of the pressed button
    // (IDOK 1 ... IDNO 7), the cancel answer when the box is closed.
    int32_t Show(int32_t owner, const std::string& text, const std::string& caption, uint32_t flags) override;
};
