/*
 * Forwards message boxes to the installed service, which is a plain pointer that its owner must
 * keep alive while installed.
 */
#include "platform/MessageBox.h"

#include "platform/WindowsRoutines.h"

namespace platform {

namespace {
IMessageBox* installed = nullptr;
constexpr uint32_t ErrorInvalidWindowHandle = 1400;
} // namespace

IMessageBox::~IMessageBox() = default;

int32_t MessageBox(int32_t owner, const std::string& text, const std::string& caption, uint32_t flags)
{
    if (!installed) {
        // Callers tell this failure by answer 0, so the error is set before returning.
        SetLastError(ErrorInvalidWindowHandle);
        return 0;
    }
    return installed->Show(owner, text, caption, flags);
}

IMessageBox* SetMessageBox(IMessageBox* replacement)
{
    IMessageBox* previous = installed;
    installed = replacement;
    return previous;
}

} // namespace platform
