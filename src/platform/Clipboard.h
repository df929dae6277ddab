// The system clipboard as plain text.
#pragma once

#include <string>

namespace platform {

// Text := the clipboard's plain text (empty when it holds none); false when
// there is no clipboard (no GUI application).
bool GetClipboardText(std::string& text);
// Puts Text on the clipboard as plain text, up to its first NUL byte; false
// when there is no clipboard.
bool SetClipboardText(const std::string& text);

} // namespace platform
