// Applying the text filters (the highlight rules of a profile) to an
// incoming line: the rules decide whether the line is hidden, coloured,
// rewritten or echoed, and may beep, play a sound or flash a text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Colors.h"
#include "utils/LineTypes.h"

class TFilter;
class TFilterList;

// What a rule may do beyond the line itself (the flashing also serves new
// query windows and DCC offers); the front installs it. Without one there is
// no sound and no flashing (the status-bar text still goes through the
// output routing).
class IFilterEffects {
public:
    virtual ~IFilterEffects() = default;
    virtual void FlashWhenMinimised() = 0;
    virtual void PlayWaveFile(const std::string& FileName) = 0;
    virtual void Beep() = 0;
};
// Installs the effects (nullptr removes them); returns the ones replaced.
IFilterEffects* SetFilterEffects(IFilterEffects* Effects);
// The application's task-bar entry flashes when it is minimised (through
// the installed effects; nothing without them).
void FlashWhenMinimised();

// The window kinds a rule's scope tests (those of the window registry).
constexpr int FilterChannelWindow = 0;
constexpr int FilterQueryWindow = 1;
constexpr int FilterDccChatWindow = 3;

// Applies the enabled rules of List in order to Text (seen in the window
// WindowKind / WindowName) until one with StopProcessing has acted. True when
// a rule acted; Action, Colour, Kind and Text then say what the last ones
// decided (a TFilterAction value in Action).
bool ApplyFilters(const TFilterList& List, int WindowKind, const std::string& WindowName,
                  platform::TColor& Colour, int& Action, TLineType& Kind, std::string& Text);

// The first of Rule's words (identifiers expanded) found in Text as a
// wildcard pattern without case: "*" any run, "?" one character, "#" a digit.
bool FilterWordsMatch(const TFilter& Rule, const std::string& Text);
// Every occurrence of Word in Text (without case, "?" one character, other
// characters literal) replaced by Replacement.
std::string ReplaceFilterWord(const std::string& Text, const std::string& Word,
                              const std::string& Replacement);
