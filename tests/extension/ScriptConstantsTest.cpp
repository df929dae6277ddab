// The client's 295 script constants: every name, value and kind in order,
// their place among the binding sets, and how scripts compare them.
#include "extension/RAI2kelvConsts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extension/RAI2All.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Program.h"

namespace {

// One constant as a script should see it. The value is 64 bits wide because the HKEY values do not
// fit a signed 32-bit integer.
struct Expected {
    std::string Name;
    int64_t Value;
};

// Splits a list of names at its spaces and gives each name its position as value, starting at 0.
// Names must be separated by exactly one space: a second one would yield an empty name that takes
// a number of its own.
std::vector<Expected> Numbered(const std::string& spaced)
{
    std::vector<Expected> r;
    size_t at = 0;
    while (at < spaced.size()) {
        // After the last name find returns npos, and min turns that into the end of the text. For
        // "ftChannel ftQuery" the names span 0 to 9 and 10 to 17; at then becomes 18, past the
        // size of 17, and the loop ends.
        const size_t end = std::min(spaced.find(' ', at), spaced.size());
        // The size is read before the new entry is added, so the first name gets 0 and the second
        // 1.
        r.push_back({spaced.substr(at, end - at), int64_t(r.size())});
        at = end + 1;
    }
    return r;
}

// The groups in registration order, values in decimal.
std::vector<Expected> AllExpected()
{
    // These seven are the values above 65535, and so the ones for which KindOf expects varDouble.
    std::vector<Expected> r = {
        {"HKEY_CLASSES_ROOT", 2147483648LL}, {"HKEY_CURRENT_USER", 2147483649LL},
        {"HKEY_LOCAL_MACHINE", 2147483650LL}, {"HKEY_USERS", 2147483651LL},
        {"HKEY_PERFORMANCE_DATA", 2147483652LL}, {"HKEY_CURRENT_CONFIG", 2147483653LL},
        {"HKEY_DYN_DATA", 2147483654LL},
    };
    // Each string is one group whose numbering starts again at 0, so ltAction, ftChannel and
    // bcAction are all 0. Adjacent literals join into one string, which is why a piece that
    // continues on the next line ends with a space; without it two names would run together. A
    // name inserted in the middle shifts the values of those after it.
    for (const char* group : {
             "ltAction ltCTCP ltHighlight ltInfo ltInfo2 ltInvite ltJoin ltKick ltMode ltNick ltNormal ltNotice "
             "ltNotify ltOther ltOwn ltPart ltQuit ltTopic ltWallops ltWhois ltServer ltError ltDCC",
             "ftChannel ftQuery ftDCCChat ftDCCFile ftStatys ftNone",
             "bcAction bcCTCP bcHighlight bcInfo bcInfo2 bcInvite bcJoin bcKick bcMode bcNick bcNormal bcNotice "
             "bcNotify bcOther bcOwn bcPart bcQuit bcTopic bcWallops bcWhois bcServer bcError bcDCC bcNicklist "
             "bcNicklistText bcCommandLine bcCommandLineText bcViewer bcAllNicks bcOwnNick",
             "wnUnknown wnWin95 wnWin95SR2 wnWin98 wnWin98SE wnWinME wnWinNT wnWin2k wnWinXP",
             "DDE_POKE DDE_REQUEST DDE_EXECUTE"}) {
        // With the 7 root keys the groups add up to 7 + 23 + 6 + 30 + 9 + 3 = 78 entries, which
        // leaves 217 of the 295 for the messages.
        for (const Expected& e : Numbered(group))
            r.push_back(e);
    }
    // Messages carry explicit values because the numbers have gaps and some names share one, such
    // as WM_WININICHANGE and WM_SETTINGCHANGE at 26. The order is that of registration, not of
    // value: WM_IME_STARTCOMPOSITION (269) follows WM_DEVICECHANGE (537), and WM_APP (32768) comes
    // before WM_USER. Sorting the list would break the comparison by index.
    const std::vector<Expected> messages = {
        {"WM_NULL", 0}, {"WM_CREATE", 1}, {"WM_DESTROY", 2}, {"WM_MOVE", 3}, {"WM_SIZE", 5},
        {"WM_ACTIVATE", 6}, {"WM_SETFOCUS", 7}, {"WM_KILLFOCUS", 8}, {"WM_ENABLE", 10},
        {"WM_SETREDRAW", 11}, {"WM_SETTEXT", 12}, {"WM_GETTEXT", 13}, {"WM_GETTEXTLENGTH", 14},
        {"WM_PAINT", 15}, {"WM_CLOSE", 16}, {"WM_QUERYENDSESSION", 17}, {"WM_QUIT", 18},
        {"WM_QUERYOPEN", 19}, {"WM_ERASEBKGND", 20}, {"WM_SYSCOLORCHANGE", 21}, {"WM_ENDSESSION", 22},
        {"WM_SYSTEMERROR", 23}, {"WM_SHOWWINDOW", 24}, {"WM_CTLCOLOR", 25}, {"WM_WININICHANGE", 26},
        {"WM_SETTINGCHANGE", 26}, {"WM_DEVMODECHANGE", 27}, {"WM_ACTIVATEAPP", 28}, {"WM_FONTCHANGE", 29},
        {"WM_TIMECHANGE", 30}, {"WM_CANCELMODE", 31}, {"WM_SETCURSOR", 32}, {"WM_MOUSEACTIVATE", 33},
        {"WM_CHILDACTIVATE", 34}, {"WM_QUEUESYNC", 35}, {"WM_GETMINMAXINFO", 36}, {"WM_PAINTICON", 38},
        {"WM_ICONERASEBKGND", 39}, {"WM_NEXTDLGCTL", 40}, {"WM_SPOOLERSTATUS", 42}, {"WM_DRAWITEM", 43},
        {"WM_MEASUREITEM", 44}, {"WM_DELETEITEM", 45}, {"WM_VKEYTOITEM", 46}, {"WM_CHARTOITEM", 47},
        {"WM_SETFONT", 48}, {"WM_GETFONT", 49}, {"WM_SETHOTKEY", 50}, {"WM_GETHOTKEY", 51},
        {"WM_QUERYDRAGICON", 55}, {"WM_COMPAREITEM", 57}, {"WM_GETOBJECT", 61}, {"WM_COMPACTING", 65},
        {"WM_COMMNOTIFY", 68}, {"WM_WINDOWPOSCHANGING", 70}, {"WM_WINDOWPOSCHANGED", 71}, {"WM_POWER", 72},
        {"WM_COPYDATA", 74}, {"WM_CANCELJOURNAL", 75}, {"WM_NOTIFY", 78}, {"WM_INPUTLANGCHANGEREQUEST", 80},
        {"WM_INPUTLANGCHANGE", 81}, {"WM_TCARD", 82}, {"WM_HELP", 83}, {"WM_USERCHANGED", 84},
        {"WM_NOTIFYFORMAT", 85}, {"WM_CONTEXTMENU", 123}, {"WM_STYLECHANGING", 124}, {"WM_STYLECHANGED", 125},
        {"WM_DISPLAYCHANGE", 126}, {"WM_GETICON", 127}, {"WM_SETICON", 128}, {"WM_NCCREATE", 129},
        {"WM_NCDESTROY", 130}, {"WM_NCCALCSIZE", 131}, {"WM_NCHITTEST", 132}, {"WM_NCPAINT", 133},
        {"WM_NCACTIVATE", 134}, {"WM_GETDLGCODE", 135}, {"WM_NCMOUSEMOVE", 160}, {"WM_NCLBUTTONDOWN", 161},
        {"WM_NCLBUTTONUP", 162}, {"WM_NCLBUTTONDBLCLK", 163}, {"WM_NCRBUTTONDOWN", 164}, {"WM_NCRBUTTONUP", 165},
        {"WM_NCRBUTTONDBLCLK", 166}, {"WM_NCMBUTTONDOWN", 167}, {"WM_NCMBUTTONUP", 168},
        {"WM_NCMBUTTONDBLCLK", 169}, {"WM_KEYFIRST", 256}, {"WM_KEYDOWN", 256}, {"WM_KEYUP", 257},
        {"WM_CHAR", 258}, {"WM_DEADCHAR", 259}, {"WM_SYSKEYDOWN", 260}, {"WM_SYSKEYUP", 261},
        {"WM_SYSCHAR", 262}, {"WM_SYSDEADCHAR", 263}, {"WM_KEYLAST", 264}, {"WM_INITDIALOG", 272},
        {"WM_COMMAND", 273}, {"WM_SYSCOMMAND", 274}, {"WM_TIMER", 275}, {"WM_HSCROLL", 276},
        {"WM_VSCROLL", 277}, {"WM_INITMENU", 278}, {"WM_INITMENUPOPUP", 279}, {"WM_MENUSELECT", 287},
        {"WM_MENUCHAR", 288}, {"WM_ENTERIDLE", 289}, {"WM_MENURBUTTONUP", 290}, {"WM_MENUDRAG", 291},
        {"WM_MENUGETOBJECT", 292}, {"WM_UNINITMENUPOPUP", 293}, {"WM_MENUCOMMAND", 294},
        {"WM_CHANGEUISTATE", 295}, {"WM_UPDATEUISTATE", 296}, {"WM_QUERYUISTATE", 297},
        {"WM_CTLCOLORMSGBOX", 306}, {"WM_CTLCOLOREDIT", 307}, {"WM_CTLCOLORLISTBOX", 308},
        {"WM_CTLCOLORBTN", 309}, {"WM_CTLCOLORDLG", 310}, {"WM_CTLCOLORSCROLLBAR", 311},
        {"WM_CTLCOLORSTATIC", 312}, {"WM_MOUSEFIRST", 512}, {"WM_MOUSEMOVE", 512}, {"WM_LBUTTONDOWN", 513},
        {"WM_LBUTTONUP", 514}, {"WM_LBUTTONDBLCLK", 515}, {"WM_RBUTTONDOWN", 516}, {"WM_RBUTTONUP", 517},
        {"WM_RBUTTONDBLCLK", 518}, {"WM_MBUTTONDOWN", 519}, {"WM_MBUTTONUP", 520}, {"WM_MBUTTONDBLCLK", 521},
        {"WM_MOUSEWHEEL", 522}, {"WM_MOUSELAST", 522}, {"WM_PARENTNOTIFY", 528}, {"WM_ENTERMENULOOP", 529},
        {"WM_EXITMENULOOP", 530}, {"WM_NEXTMENU", 531}, {"WM_SIZING", 532}, {"WM_CAPTURECHANGED", 533},
        {"WM_MOVING", 534}, {"WM_POWERBROADCAST", 536}, {"WM_DEVICECHANGE", 537},
        {"WM_IME_STARTCOMPOSITION", 269}, {"WM_IME_ENDCOMPOSITION", 270}, {"WM_IME_COMPOSITION", 271},
        {"WM_IME_KEYLAST", 271}, {"WM_IME_SETCONTEXT", 641}, {"WM_IME_NOTIFY", 642}, {"WM_IME_CONTROL", 643},
        {"WM_IME_COMPOSITIONFULL", 644}, {"WM_IME_SELECT", 645}, {"WM_IME_CHAR", 646}, {"WM_IME_REQUEST", 648},
        {"WM_IME_KEYDOWN", 656}, {"WM_IME_KEYUP", 657}, {"WM_MDICREATE", 544}, {"WM_MDIDESTROY", 545},
        {"WM_MDIACTIVATE", 546}, {"WM_MDIRESTORE", 547}, {"WM_MDINEXT", 548}, {"WM_MDIMAXIMIZE", 549},
        {"WM_MDITILE", 550}, {"WM_MDICASCADE", 551}, {"WM_MDIICONARRANGE", 552}, {"WM_MDIGETACTIVE", 553},
        {"WM_MDISETMENU", 560}, {"WM_ENTERSIZEMOVE", 561}, {"WM_EXITSIZEMOVE", 562}, {"WM_DROPFILES", 563},
        {"WM_MDIREFRESHMENU", 564}, {"WM_MOUSEHOVER", 673}, {"WM_MOUSELEAVE", 675}, {"WM_CUT", 768},
        {"WM_COPY", 769}, {"WM_PASTE", 770}, {"WM_CLEAR", 771}, {"WM_UNDO", 772}, {"WM_RENDERFORMAT", 773},
        {"WM_RENDERALLFORMATS", 774}, {"WM_DESTROYCLIPBOARD", 775}, {"WM_DRAWCLIPBOARD", 776},
        {"WM_PAINTCLIPBOARD", 777}, {"WM_VSCROLLCLIPBOARD", 778}, {"WM_SIZECLIPBOARD", 779},
        {"WM_ASKCBFORMATNAME", 780}, {"WM_CHANGECBCHAIN", 781}, {"WM_HSCROLLCLIPBOARD", 782},
        {"WM_QUERYNEWPALETTE", 783}, {"WM_PALETTEISCHANGING", 784}, {"WM_PALETTECHANGED", 785},
        {"WM_HOTKEY", 786}, {"WM_PRINT", 791}, {"WM_PRINTCLIENT", 792}, {"WM_HANDHELDFIRST", 856},
        {"WM_HANDHELDLAST", 863}, {"WM_PENWINFIRST", 896}, {"WM_PENWINLAST", 911}, {"WM_COALESCE_FIRST", 912},
        {"WM_COALESCE_LAST", 927}, {"WM_DDE_FIRST", 992}, {"WM_DDE_INITIATE", 992}, {"WM_DDE_TERMINATE", 993},
        {"WM_DDE_ADVISE", 994}, {"WM_DDE_UNADVISE", 995}, {"WM_DDE_ACK", 996}, {"WM_DDE_DATA", 997},
        {"WM_DDE_REQUEST", 998}, {"WM_DDE_POKE", 999}, {"WM_DDE_EXECUTE", 1000}, {"WM_DDE_LAST", 1000},
        {"WM_APP", 32768}, {"WM_USER", 1024},
    };
    // The messages go last, which makes WM_USER the final entry at index 294.
    r.insert(r.end(), messages.begin(), messages.end());
    return r;
}

// Bytes below 256, unsigned words up to 65535, exact whole doubles above.
TVarKind KindOf(int64_t v) { return v < 256 ? varByte : v < 65536 ? varWord : varDouble; }

TEST(ScriptConstants, EveryNameValueAndKindInOrder)
{
    // An adapter of its own holds just this set, so an index in ConstList is also the index in the
    // expected list. The shared adapter would mix in constants of other sets.
    TRAI2Adapter a;
    RegisterIRCScriptConstants(a);
    const std::vector<Expected> expected = AllExpected();
    // Both sizes are asserted before the loop, since it indexes both lists up to 294. Checking the
    // table first also tells a slip in this file from a change in the registration.
    ASSERT_EQ(expected.size(), 295u);
    ASSERT_EQ(a.ConstList.Count(), 295);
    for (int i = 0; i < 295; ++i) {
        const auto* c = static_cast<const TRAI2Const*>(a.ConstList[i]);
        const Expected& e = expected[size_t(i)];
        EXPECT_EQ(c->Name, e.Name) << i;
        // The kind is checked apart from the value, as equal numbers can be stored differently.
        // WM_NULL (0) has to be a byte, WM_KEYFIRST (256) is just past that range and has to be a
        // word, and HKEY_CLASSES_ROOT has to be a double.
        EXPECT_EQ(c->Value.Kind(), KindOf(e.Value)) << e.Name;
        // Comparing as doubles loses nothing, because a double holds whole numbers of this size
        // exactly.
        EXPECT_EQ(VarToDouble(c->Value), double(e.Value)) << e.Name;
    }
}

// Declares nothing but records which constants and classes come in.
class TOrderAdapter : public TRAI2Adapter {
public:
    // Names in the order they were declared. Classes get the prefix "class ", so a class and a
    // constant of the same name stay distinct.
    std::vector<std::string> Seen;
    void DeclareConstant(const std::string& unitName, const std::string& name, const Variant& value,
                         void* data) override
    {
        Seen.push_back(name);
        // The call is passed on after it is noted, so the adapter still registers the constant as
        // usual.
        TRAI2Adapter::DeclareConstant(unitName, name, value, data);
    }
    void DeclareClass(const std::string& unitName, rtl::TClass cls, const std::string& name, void* data) override
    {
        Seen.push_back("class " + name);
        TRAI2Adapter::DeclareClass(unitName, cls, name, data);
    }
};

// Registers the full set of bindings on a recording adapter and compares positions in the one list
// that constants and classes share.
TEST(ScriptConstants, ComeAfterTheClassesSetAndBeforeTheIniFiles)
{
    TOrderAdapter a;
    RegisterBindings(a);
    // Gives the position of the first match, or the size of the list if the name never came in.
    const auto at = [&](const std::string& what) {
        return size_t(std::find(a.Seen.begin(), a.Seen.end(), what) - a.Seen.begin());
    };
    // This one assertion covers the other names as well: the checks below require each of them to
    // come before TIniFile, and a missing name would have the size of the list as its position,
    // which is greater.
    ASSERT_LT(at("class TIniFile"), a.Seen.size());
    EXPECT_LT(at("class TComponent"), at("HKEY_CLASSES_ROOT"));
    // From the first to the last of 295 entries is 294 steps, so no class or foreign constant came
    // in between. The subtraction is unsigned; a reversed order would wrap to a huge number and
    // fail too.
    EXPECT_EQ(at("WM_USER") - at("HKEY_CLASSES_ROOT"), 294u);
    EXPECT_LT(at("WM_USER"), at("class TIniFile"));
}

// Evaluates each expression as the result of a small script and compares its text, so a comparison
// shows up as "True" and arithmetic as its number.
TEST(ScriptConstants, ScriptsCompareThemAsNumbers)
{
    RegisterAllBindings();
    // The root keys lie above 2147483647, where a signed 32-bit value would turn negative and
    // "HKEY_CLASSES_ROOT > 0" would fail. The sum 2147483647.0 + 3 is 2147483650, the value of
    // HKEY_LOCAL_MACHINE, and subtracting HKEY_CLASSES_ROOT from that leaves 2.
    const char* const cases[][2] = {
        {"ltDCC = 22", "True"},
        {"HKEY_LOCAL_MACHINE = 2147483647.0 + 3", "True"},
        {"HKEY_LOCAL_MACHINE = 2147483650", "True"},
        {"HKEY_CURRENT_USER <> 2147483650", "True"},
        {"HKEY_LOCAL_MACHINE - HKEY_CLASSES_ROOT", "2"},
        {"HKEY_CLASSES_ROOT > 0", "True"},
        {"WM_SETTINGCHANGE = WM_WININICHANGE", "True"},
        {"ftStatys", "4"},
        {"WM_USER + 1", "1025"},
    };
    for (const auto& c : cases) {
        TRAI2Program p;
        p.SetSource(std::string("unit T;\nfunction main: variant;\nbegin\n  Result := ") + c[0] + ";\nend;\nend.\n");
        p.Execute();
        EXPECT_EQ(VarToString(p.ResultValue), c[1]) << c[0];
    }
    // Neither a line type above ltDCC nor a status spelled "ftStatus".
    for (const char* name : {"ltInfo3", "ltSnippet", "ftStatus"}) {
        TRAI2Program p;
        // The source is set outside the check, so setting it must succeed; the error for the
        // unknown name is expected from Execute.
        p.SetSource(std::string("unit T;\nfunction main: variant;\nbegin\n  Result := ") + name + ";\nend;\nend.\n");
        EXPECT_ANY_THROW(p.Execute()) << name;
    }
}

} // namespace
