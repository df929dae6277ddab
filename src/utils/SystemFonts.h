// The system's own fonts, and the fonts that stored Windows font names
// stand for here.
#pragma once

#include <string>
#include <string_view>

// The system's fixed-pitch and user-interface font families ("Monospace"
// and "Sans Serif", the fontconfig aliases, without a GUI application).
std::string SystemFixedFontName();
std::string SystemUIFontName();
// The family a stored font name shows in here: the name itself when it is
// installed or not a Windows font; for a Windows font that is missing
// ("FixedSys", "Tahoma", ...) the system's fixed or UI font.
std::string LocalFontName(std::string_view name);
