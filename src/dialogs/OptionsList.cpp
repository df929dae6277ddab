/*
 * Defines the table that ties each option page's list row, texts, factory and search keywords
 * together. The table holds function pointers, not pages: a page comes into being only when its
 * FrameClass is called with an owner. All the page headers are included here because Make needs
 * each class complete, while users of the table need to know only TOptGeneral.
 */
#include "dialogs/OptionsList.h"

#include "dialogs/FramOptGeneralSource.h"
#include "dialogs/OPChannelOptionsSource.h"
#include "dialogs/OPGeneralSource.h"
#include "dialogs/OpAutoSource.h"
#include "dialogs/OpColoursSource.h"
#include "dialogs/OpConnectSource.h"
#include "dialogs/OpDCCAllSource.h"
#include "dialogs/OpDCCChatSource.h"
#include "dialogs/OpDCCFilesSource.h"
#include "dialogs/OpDisplayApplicationSource.h"
#include "dialogs/OpFiltersSource.h"
#include "dialogs/OpFirewallSource.h"
#include "dialogs/OpFontsSource.h"
#include "dialogs/OpIgnoreSource.h"
#include "dialogs/OpMouseSource.h"
#include "dialogs/OpNicklistSource.h"
#include "dialogs/OpScriptsSource.h"
#include "dialogs/OpServerSource.h"
#include "dialogs/OpStringsSource.h"
#include "dialogs/OpSysTraySource.h"
#include "dialogs/OpTaskbarSource.h"
#include "dialogs/OpTimeSource.h"
#include "dialogs/OpUserConfigSource.h"
#include "dialogs/OpVisualSource.h"

namespace {

// Turns a constructor, whose address cannot be taken, into a plain function that fits
// TOptionFrameClass. T must derive from TOptGeneral and accept a QWidget* owner, or its row does
// not compile.
template <class T>
TOptGeneral* Make(QWidget* Owner)
{
    return new T(Owner);
}

} // namespace

// In each row ListIndex, the array position and the OptionKeywords subscript are the same number,
// 0 to 22; row 11, for example, pairs TOpVisual with OptionKeywords[11]. A page inserted in the
// middle therefore renumbers every row after it and shifts the keywords as well. OptionPageCount
// must match too: a smaller count does not compile, while a larger one leaves zeroed rows at the
// end whose FrameClass is null. One leading blank marks a main entry and four mark a page under
// it.
const TOption OptionPages[OptionPageCount] = {
    {0, " General Settings", "Specify your user information", Make<TOpGeneral>, OptionKeywords[0]},
    {1, "    Connections", "Configure connection options", Make<TOpConnect>, OptionKeywords[1]},
    {2, "    IRC Servers", "View or select IRC servers", Make<TOpServer>, OptionKeywords[2]},
    {3, "    Firewall and IP", "Configure firewall and IP", Make<TOpFirewall>, OptionKeywords[3]},
    {4, " Miscellaneous", "Configure miscellaneous options", Make<TOpAuto>, OptionKeywords[4]},
    {5, "    Time Settings ", "Configure time settings", Make<TOpTime>, OptionKeywords[5]},
    {6, "    Scripts and Plugins", "Select scripts and plugins", Make<TOpScripts>, OptionKeywords[6]},
    {7, "    System Tray", "Configure System Tray Settings", Make<TOpSysTray>, OptionKeywords[7]},
    {8, "    Logging and Finger", "Configure Logging and Finger Server", Make<TOpChanOpts>, OptionKeywords[8]},
    {9, "    Ignore List", "Configure Ignore List", Make<TOpIgnore>, OptionKeywords[9]},
    {10, "    Away and Pager", "Configure Away and Pager", Make<TOpUserConfig>, OptionKeywords[10]},
    {11, " Visual Settings", "Change display settings", Make<TOpVisual>, OptionKeywords[11]},
    {12, "    Assorted Settings", "Configure application settings", Make<TOpApplication>, OptionKeywords[12]},
    {13, "    Taskbar Settings", "Configure taskbar settings", Make<TOpTaskbar>, OptionKeywords[13]},
    {14, "    Nicklist Settings", "Configure nicklist settings", Make<TOpNicklist>, OptionKeywords[14]},
    {15, "    Font Settings", "Configure default fonts", Make<TOpFonts>, OptionKeywords[15]},
    {16, "    Colour Settings", "Configure message colours", Make<TOpColours>, OptionKeywords[16]},
    {17, "    Text Settings", "Configure message text", Make<TOpStrings>, OptionKeywords[17]},
    {18, "    Highlight Settings", "Configure filters", Make<TOpFilters>, OptionKeywords[18]},
    {19, " DCC Send and Chat", "Configure DCC options", Make<TOpDCCAll>, OptionKeywords[19]},
    {20, "    DCC File Settings", "Configure DCC file transfers", Make<TOpDCCFiles>, OptionKeywords[20]},
    {21, "    DCC Chat Settings", "Change DCC chat options", Make<TOpDCCChat>, OptionKeywords[21]},
    {22, " Mouse Settings", "Configure Mouse settings", Make<TOpMouse>, OptionKeywords[22]},
};
