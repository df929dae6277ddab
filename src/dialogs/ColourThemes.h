// Colour theme files: INI files with the extension ".thm" in the profiles
// folder, holding [Information] Title and the 34 colours of [ColorSet],
// each a TColor written in decimal (system colours are negative).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ui/StyleColours.h"

// The [ColorSet] keys in the order a theme file is written.
extern const std::array<std::string_view, ColorSetCount> ThemeFileKeys;
// The TColorSet field (see ColorSetField) of a [ColorSet] key, compared
// without regard to case; -1 for none.
int ColorSetFieldOf(std::string_view Key);

// [Information] Title, else the file name without its extension.
std::string ThemeTitle(const std::string& FileName);
// Set := the file's colours, a missing key taking its default; false (Set
// unchanged) when the file has no [ColorSet] section.
bool ReadColourTheme(const std::string& FileName, TColorSet& Set);
// Writes Title and the 34 colours in one replace of the file; raises when
// it cannot be written.
void WriteColourTheme(const std::string& FileName, const std::string& Title, const TColorSet& Set);
// Folder + the safe file name of Title + ".thm"; empty when nothing of the
// title is left for a name.
std::string ThemeFileFor(const std::string& Folder, const std::string& Title);
// The files of Folder whose extension is ".thm" (without regard to case),
// in name order without regard to case.
std::vector<std::string> ThemeFilesIn(const std::string& Folder);
