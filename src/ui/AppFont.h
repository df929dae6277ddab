// The application font of the dialogs: the family the main window found
// installed (AppFontName), at each widget's own size.
#pragma once

#include <string>

class QWidget;

// W's font in the family Name, its size and style kept.
void SetFontName(QWidget* W, const std::string& Name);
// W in the application font; nothing while none is known.
void TakeAppFont(QWidget* W);
