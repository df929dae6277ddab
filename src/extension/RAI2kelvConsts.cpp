/*
 * Puts fixed tables of names and numbers into the script adapter as constants of one unit. Two
 * kinds of table feed it: rows that carry their own number, and plain name lists where the
 * position is the number. Both go through one conversion that picks the script type from the size
 * of the value, so a table never states a type. The tables are read-only and hold no state between
 * calls, and a compile-time sum guards their total size.
 */
#include "extension/RAI2kelvConsts.h"

#include <cstdint>
#include <iterator>

#include "script/RAI2Bind.h"

namespace {

// The unit name passed with each constant declared here, so all the tables end up under the same
// unit.
const char* const Unit = "kelvIRCScript";

// One row of a table whose numbers cannot come from the position, because they have gaps, repeats
// or a high start.
struct TNamedNumber {
    const char* Name;
    // Unsigned on purpose: 0x80000000 and above do not fit a signed 32-bit integer, and
    // ConstantValue compares sizes without a sign getting in the way.
    uint32_t Value;
};

// The registry roots keep their unsigned 32-bit values.
const TNamedNumber RegistryRoots[] = {
    {"HKEY_CLASSES_ROOT", 0x80000000},  {"HKEY_CURRENT_USER", 0x80000001},   {"HKEY_LOCAL_MACHINE", 0x80000002},
    {"HKEY_USERS", 0x80000003},         {"HKEY_PERFORMANCE_DATA", 0x80000004}, {"HKEY_CURRENT_CONFIG", 0x80000005},
    {"HKEY_DYN_DATA", 0x80000006},
};

// Groups numbered from 0 in their order.
const char* const LineTypes[] = {
    "ltAction", "ltCTCP",  "ltHighlight", "ltInfo",  "ltInfo2",   "ltInvite", "ltJoin",   "ltKick",
    "ltMode",   "ltNick",  "ltNormal",    "ltNotice", "ltNotify", "ltOther",  "ltOwn",    "ltPart",
    "ltQuit",   "ltTopic", "ltWallops",   "ltWhois", "ltServer",  "ltError",  "ltDCC",
};
// "ftStatys" is the status window, spelled as scripts know it.
const char* const WindowTypes[] = {"ftChannel", "ftQuery", "ftDCCChat", "ftDCCFile", "ftStatys", "ftNone"};
// The first 23 slots follow LineTypes name for name, so a line type and its colour slot have the
// same number: ltDCC and bcDCC are both 22. A new line type has to go into both lists at the same
// place to keep this. The slots from bcNicklist (23) to bcOwnNick (29) have no line type.
const char* const ColourSlots[] = {
    "bcAction",   "bcCTCP",        "bcHighlight",      "bcInfo",         "bcInfo2",       "bcInvite",
    "bcJoin",     "bcKick",        "bcMode",           "bcNick",         "bcNormal",      "bcNotice",
    "bcNotify",   "bcOther",       "bcOwn",            "bcPart",         "bcQuit",        "bcTopic",
    "bcWallops",  "bcWhois",       "bcServer",         "bcError",        "bcDCC",         "bcNicklist",
    "bcNicklistText", "bcCommandLine", "bcCommandLineText", "bcViewer",  "bcAllNicks",    "bcOwnNick",
};
// The position is the value, from wnUnknown at 0 to wnWinXP at 8. A name put in the middle would
// renumber those after it, so a new one belongs at the end.
const char* const SystemVersions[] = {"wnUnknown", "wnWin95", "wnWin95SR2", "wnWin98", "wnWin98SE",
                                      "wnWinME",   "wnWinNT", "wnWin2k",    "wnWinXP"};
// Numbered by position as well: DDE_POKE is 0, DDE_REQUEST 1 and DDE_EXECUTE 2.
const char* const DdeModes[] = {"DDE_POKE", "DDE_REQUEST", "DDE_EXECUTE"};

// Several names may share a number, such as WM_WININICHANGE and WM_SETTINGCHANGE at 0x001A, or
// WM_KEYFIRST and WM_KEYDOWN at 0x0100. The rows are not sorted by value either: the WM_IME_ rows
// from 0x010D come after 0x0219, and WM_APP stands before WM_USER. Code that reads this table must
// therefore not search it by halves or take a number as a unique key.
const TNamedNumber WindowMessages[] = {
    {"WM_NULL", 0x0000}, {"WM_CREATE", 0x0001}, {"WM_DESTROY", 0x0002}, {"WM_MOVE", 0x0003},
    {"WM_SIZE", 0x0005}, {"WM_ACTIVATE", 0x0006}, {"WM_SETFOCUS", 0x0007}, {"WM_KILLFOCUS", 0x0008},
    {"WM_ENABLE", 0x000A}, {"WM_SETREDRAW", 0x000B}, {"WM_SETTEXT", 0x000C}, {"WM_GETTEXT", 0x000D},
    {"WM_GETTEXTLENGTH", 0x000E}, {"WM_PAINT", 0x000F}, {"WM_CLOSE", 0x0010}, {"WM_QUERYENDSESSION", 0x0011},
    {"WM_QUIT", 0x0012}, {"WM_QUERYOPEN", 0x0013}, {"WM_ERASEBKGND", 0x0014}, {"WM_SYSCOLORCHANGE", 0x0015},
    {"WM_ENDSESSION", 0x0016}, {"WM_SYSTEMERROR", 0x0017}, {"WM_SHOWWINDOW", 0x0018}, {"WM_CTLCOLOR", 0x0019},
    {"WM_WININICHANGE", 0x001A}, {"WM_SETTINGCHANGE", 0x001A}, {"WM_DEVMODECHANGE", 0x001B},
    {"WM_ACTIVATEAPP", 0x001C}, {"WM_FONTCHANGE", 0x001D}, {"WM_TIMECHANGE", 0x001E}, {"WM_CANCELMODE", 0x001F},
    {"WM_SETCURSOR", 0x0020}, {"WM_MOUSEACTIVATE", 0x0021}, {"WM_CHILDACTIVATE", 0x0022},
    {"WM_QUEUESYNC", 0x0023}, {"WM_GETMINMAXINFO", 0x0024}, {"WM_PAINTICON", 0x0026},
    {"WM_ICONERASEBKGND", 0x0027}, {"WM_NEXTDLGCTL", 0x0028}, {"WM_SPOOLERSTATUS", 0x002A},
    {"WM_DRAWITEM", 0x002B}, {"WM_MEASUREITEM", 0x002C}, {"WM_DELETEITEM", 0x002D}, {"WM_VKEYTOITEM", 0x002E},
    {"WM_CHARTOITEM", 0x002F}, {"WM_SETFONT", 0x0030}, {"WM_GETFONT", 0x0031}, {"WM_SETHOTKEY", 0x0032},
    {"WM_GETHOTKEY", 0x0033}, {"WM_QUERYDRAGICON", 0x0037}, {"WM_COMPAREITEM", 0x0039},
    {"WM_GETOBJECT", 0x003D}, {"WM_COMPACTING", 0x0041}, {"WM_COMMNOTIFY", 0x0044},
    {"WM_WINDOWPOSCHANGING", 0x0046}, {"WM_WINDOWPOSCHANGED", 0x0047}, {"WM_POWER", 0x0048},
    {"WM_COPYDATA", 0x004A}, {"WM_CANCELJOURNAL", 0x004B}, {"WM_NOTIFY", 0x004E},
    {"WM_INPUTLANGCHANGEREQUEST", 0x0050}, {"WM_INPUTLANGCHANGE", 0x0051}, {"WM_TCARD", 0x0052},
    {"WM_HELP", 0x0053}, {"WM_USERCHANGED", 0x0054}, {"WM_NOTIFYFORMAT", 0x0055}, {"WM_CONTEXTMENU", 0x007B},
    {"WM_STYLECHANGING", 0x007C}, {"WM_STYLECHANGED", 0x007D}, {"WM_DISPLAYCHANGE", 0x007E},
    {"WM_GETICON", 0x007F}, {"WM_SETICON", 0x0080}, {"WM_NCCREATE", 0x0081}, {"WM_NCDESTROY", 0x0082},
    {"WM_NCCALCSIZE", 0x0083}, {"WM_NCHITTEST", 0x0084}, {"WM_NCPAINT", 0x0085}, {"WM_NCACTIVATE", 0x0086},
    {"WM_GETDLGCODE", 0x0087}, {"WM_NCMOUSEMOVE", 0x00A0}, {"WM_NCLBUTTONDOWN", 0x00A1},
    {"WM_NCLBUTTONUP", 0x00A2}, {"WM_NCLBUTTONDBLCLK", 0x00A3}, {"WM_NCRBUTTONDOWN", 0x00A4},
    {"WM_NCRBUTTONUP", 0x00A5}, {"WM_NCRBUTTONDBLCLK", 0x00A6}, {"WM_NCMBUTTONDOWN", 0x00A7},
    {"WM_NCMBUTTONUP", 0x00A8}, {"WM_NCMBUTTONDBLCLK", 0x00A9}, {"WM_KEYFIRST", 0x0100},
    {"WM_KEYDOWN", 0x0100}, {"WM_KEYUP", 0x0101}, {"WM_CHAR", 0x0102}, {"WM_DEADCHAR", 0x0103},
    {"WM_SYSKEYDOWN", 0x0104}, {"WM_SYSKEYUP", 0x0105}, {"WM_SYSCHAR", 0x0106}, {"WM_SYSDEADCHAR", 0x0107},
    {"WM_KEYLAST", 0x0108}, {"WM_INITDIALOG", 0x0110}, {"WM_COMMAND", 0x0111}, {"WM_SYSCOMMAND", 0x0112},
    {"WM_TIMER", 0x0113}, {"WM_HSCROLL", 0x0114}, {"WM_VSCROLL", 0x0115}, {"WM_INITMENU", 0x0116},
    {"WM_INITMENUPOPUP", 0x0117}, {"WM_MENUSELECT", 0x011F}, {"WM_MENUCHAR", 0x0120},
    {"WM_ENTERIDLE", 0x0121}, {"WM_MENURBUTTONUP", 0x0122}, {"WM_MENUDRAG", 0x0123},
    {"WM_MENUGETOBJECT", 0x0124}, {"WM_UNINITMENUPOPUP", 0x0125}, {"WM_MENUCOMMAND", 0x0126},
    {"WM_CHANGEUISTATE", 0x0127}, {"WM_UPDATEUISTATE", 0x0128}, {"WM_QUERYUISTATE", 0x0129},
    {"WM_CTLCOLORMSGBOX", 0x0132}, {"WM_CTLCOLOREDIT", 0x0133}, {"WM_CTLCOLORLISTBOX", 0x0134},
    {"WM_CTLCOLORBTN", 0x0135}, {"WM_CTLCOLORDLG", 0x0136}, {"WM_CTLCOLORSCROLLBAR", 0x0137},
    {"WM_CTLCOLORSTATIC", 0x0138}, {"WM_MOUSEFIRST", 0x0200}, {"WM_MOUSEMOVE", 0x0200},
    {"WM_LBUTTONDOWN", 0x0201}, {"WM_LBUTTONUP", 0x0202}, {"WM_LBUTTONDBLCLK", 0x0203},
    {"WM_RBUTTONDOWN", 0x0204}, {"WM_RBUTTONUP", 0x0205}, {"WM_RBUTTONDBLCLK", 0x0206},
    {"WM_MBUTTONDOWN", 0x0207}, {"WM_MBUTTONUP", 0x0208}, {"WM_MBUTTONDBLCLK", 0x0209},
    {"WM_MOUSEWHEEL", 0x020A}, {"WM_MOUSELAST", 0x020A}, {"WM_PARENTNOTIFY", 0x0210},
    {"WM_ENTERMENULOOP", 0x0211}, {"WM_EXITMENULOOP", 0x0212}, {"WM_NEXTMENU", 0x0213}, {"WM_SIZING", 0x0214},
    {"WM_CAPTURECHANGED", 0x0215}, {"WM_MOVING", 0x0216}, {"WM_POWERBROADCAST", 0x0218},
    {"WM_DEVICECHANGE", 0x0219}, {"WM_IME_STARTCOMPOSITION", 0x010D}, {"WM_IME_ENDCOMPOSITION", 0x010E},
    {"WM_IME_COMPOSITION", 0x010F}, {"WM_IME_KEYLAST", 0x010F}, {"WM_IME_SETCONTEXT", 0x0281},
    {"WM_IME_NOTIFY", 0x0282}, {"WM_IME_CONTROL", 0x0283}, {"WM_IME_COMPOSITIONFULL", 0x0284},
    {"WM_IME_SELECT", 0x0285}, {"WM_IME_CHAR", 0x0286}, {"WM_IME_REQUEST", 0x0288},
    {"WM_IME_KEYDOWN", 0x0290}, {"WM_IME_KEYUP", 0x0291}, {"WM_MDICREATE", 0x0220},
    {"WM_MDIDESTROY", 0x0221}, {"WM_MDIACTIVATE", 0x0222}, {"WM_MDIRESTORE", 0x0223}, {"WM_MDINEXT", 0x0224},
    {"WM_MDIMAXIMIZE", 0x0225}, {"WM_MDITILE", 0x0226}, {"WM_MDICASCADE", 0x0227},
    {"WM_MDIICONARRANGE", 0x0228}, {"WM_MDIGETACTIVE", 0x0229}, {"WM_MDISETMENU", 0x0230},
    {"WM_ENTERSIZEMOVE", 0x0231}, {"WM_EXITSIZEMOVE", 0x0232}, {"WM_DROPFILES", 0x0233},
    {"WM_MDIREFRESHMENU", 0x0234}, {"WM_MOUSEHOVER", 0x02A1}, {"WM_MOUSELEAVE", 0x02A3}, {"WM_CUT", 0x0300},
    {"WM_COPY", 0x0301}, {"WM_PASTE", 0x0302}, {"WM_CLEAR", 0x0303}, {"WM_UNDO", 0x0304},
    {"WM_RENDERFORMAT", 0x0305}, {"WM_RENDERALLFORMATS", 0x0306}, {"WM_DESTROYCLIPBOARD", 0x0307},
    {"WM_DRAWCLIPBOARD", 0x0308}, {"WM_PAINTCLIPBOARD", 0x0309}, {"WM_VSCROLLCLIPBOARD", 0x030A},
    {"WM_SIZECLIPBOARD", 0x030B}, {"WM_ASKCBFORMATNAME", 0x030C}, {"WM_CHANGECBCHAIN", 0x030D},
    {"WM_HSCROLLCLIPBOARD", 0x030E}, {"WM_QUERYNEWPALETTE", 0x030F}, {"WM_PALETTEISCHANGING", 0x0310},
    {"WM_PALETTECHANGED", 0x0311}, {"WM_HOTKEY", 0x0312}, {"WM_PRINT", 0x0317}, {"WM_PRINTCLIENT", 0x0318},
    {"WM_HANDHELDFIRST", 0x0358}, {"WM_HANDHELDLAST", 0x035F}, {"WM_PENWINFIRST", 0x0380},
    {"WM_PENWINLAST", 0x038F}, {"WM_COALESCE_FIRST", 0x0390}, {"WM_COALESCE_LAST", 0x039F},
    {"WM_DDE_FIRST", 0x03E0}, {"WM_DDE_INITIATE", 0x03E0}, {"WM_DDE_TERMINATE", 0x03E1},
    {"WM_DDE_ADVISE", 0x03E2}, {"WM_DDE_UNADVISE", 0x03E3}, {"WM_DDE_ACK", 0x03E4}, {"WM_DDE_DATA", 0x03E5},
    {"WM_DDE_REQUEST", 0x03E6}, {"WM_DDE_POKE", 0x03E7}, {"WM_DDE_EXECUTE", 0x03E8}, {"WM_DDE_LAST", 0x03E8},
    {"WM_APP", 0x8000}, {"WM_USER", 0x0400},
};

// Stops the build when a row is lost or added by accident: 7 roots, 23 line types, 6 window types,
// 30 colour slots, 9 system versions, 3 DDE modes and 217 messages make 295. It checks the total
// only, so two swapped names or a wrong number pass unnoticed. Whoever adds a constant changes
// this number and the one in the header.
static_assert(std::size(RegistryRoots) + std::size(LineTypes) + std::size(WindowTypes) + std::size(ColourSlots) +
                  std::size(SystemVersions) + std::size(DdeModes) + std::size(WindowMessages) ==
              295);

// Bytes below 256, unsigned 16-bit values up to 0xFFFF, whole numbers above.
Variant ConstantValue(uint32_t v)
{
    // The tests run from the smallest range up, so each value gets the narrowest type that holds
    // it: WM_NCMBUTTONDBLCLK (0x00A9) becomes a byte, while WM_KEYFIRST (0x0100) is the first
    // message that does not.
    if (v <= 0xFF)
        return Variant::Byte(uint8_t(v));
    // Stays unsigned, so WM_APP (0x8000) reads as 32768 and not as -32768.
    if (v <= 0xFFFF)
        return Variant::Word(uint16_t(v));
    // Widening from unsigned 32 to signed 64 bits keeps the value positive: HKEY_LOCAL_MACHINE
    // (0x80000002) arrives as 2147483650. A cast to int32_t on the way would turn it negative.
    return bind::WholeNumber(int64_t(v));
}

// Taking the array by reference lets the compiler deduce N, so a list can grow without a separate
// count. A plain pointer would lose the length.
template <size_t N>
void DeclareNumbered(TRAI2Adapter& adapter, const char* const (&names)[N])
{
    // The index becomes the value, so ltNormal, the eleventh name, is declared as 10. The longest
    // list has 30 names, which keeps these values in the byte range.
    for (size_t i = 0; i < N; ++i)
        adapter.DeclareConstant(Unit, names[i], ConstantValue(uint32_t(i)));
}

// The counterpart for rows with their own numbers; here the position decides only the order of
// declaration, not the value.
template <size_t N>
void DeclareNamed(TRAI2Adapter& adapter, const TNamedNumber (&rows)[N])
{
    // Rows that share a number are each declared under their own name; nothing is merged.
    for (const TNamedNumber& row : rows)
        adapter.DeclareConstant(Unit, row.Name, ConstantValue(row.Value));
}

} // namespace

// Needs an adapter that outlives the call only, as nothing here keeps a reference to it. The order
// of the calls below is the order in which the constants are declared.
void RegisterIRCScriptConstants(TRAI2Adapter& adapter)
{
    DeclareNamed(adapter, RegistryRoots);
    DeclareNumbered(adapter, LineTypes);
    DeclareNumbered(adapter, WindowTypes);
    DeclareNumbered(adapter, ColourSlots);
    DeclareNumbered(adapter, SystemVersions);
    DeclareNumbered(adapter, DdeModes);
    DeclareNamed(adapter, WindowMessages);
}
