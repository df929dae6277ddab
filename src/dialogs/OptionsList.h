// OptionPages: the table of the option pages, which drives the options
// dialog's category list, its header texts, the creation of the pages when
// they are first selected and the order in which they are saved.
#pragma once

#include "core/IRCCommands.h"

class QWidget;
class TOptGeneral;

// Makes a page with its owner.
using TOptionFrameClass = TOptGeneral* (*)(QWidget* Owner);

struct TOption {
    int ListIndex;            // the category list's row that selects the page
    const char* ListText;     // that row's text, with its leading blanks
    const char* Description;  // the header's text at the right
    TOptionFrameClass FrameClass;
    const char* Keywords;     // what /options looks a page up by
};

extern const TOption OptionPages[OptionPageCount];
