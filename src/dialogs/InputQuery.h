// The one-line input box the list pages ask with; tests put their own in
// place.
#pragma once

#include <functional>
#include <string>

class QWidget;

// Asks for a text under Title with Prompt, starting at Value; False (Value
// unchanged) when cancelled.
using TInputQuery = std::function<bool(const std::string& Title, const std::string& Prompt, std::string& Value)>;

// The desktop's input dialog, with Parent as its owner.
TInputQuery DesktopInputQuery(QWidget* Parent);
