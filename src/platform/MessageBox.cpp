#include "platform/MessageBox.h"

namespace platform {

namespace {
IMessageBox* installed = nullptr;
}

IMessageBox::~IMessageBox() = default;

int32_t MessageBox(int32_t owner, const std::string& text, const std::string& caption, uint32_t flags)
{
    return installed ? installed->Show(owner, text, caption, flags) : 0;
}

IMessageBox* SetMessageBox(IMessageBox* replacement)
{
    IMessageBox* previous = installed;
    installed = replacement;
    return previous;
}

} // namespace platform
