// The built-in commands that drive the client itself: options, help,
// scripts, programs and libraries, DDE and sounds, the timer command,
// look-ups, finger, the ignore and notify lists, nick-list colours, the
// consoles and windows, and the DCC offers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "core/DNSLookup.h"
#include "core/DccOffers.h"
#include "core/DdeSounds.h"
#include "core/ExtensionServices.h"
#include "core/IRCCommands.h"
#include "core/IRCCommands_Shared.h"
#include "core/IRCFuncs.h"
#include "core/NotifyList.h"
#include "core/PendingModes.h"
#include "core/ServerList.h"
#include "core/ignores.h"
#include "core/kelvTimers.h"
#include "core/userprofile.h"
#include "platform/Colors.h"
#include "platform/DynamicLibrary.h"
#include "platform/Launcher.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

using namespace commands;

namespace {

ISessionWindows* Win() { return SessionWindows(); }

// What the window side does not offer yet.
void NotThereYet(const std::string& What) { EchoActive("* " + What + " is not there yet", ltInfo); }

// Runs Call on the window side; says so when it is not offered.
template <class Call>
void OnWindows(const std::string& What, Call call)
{
    // A missing window side and a Call that answers false end in the same notice, so each lambda
    // passed here must return false when its request is not offered. Without a window side Call is
    // not run.
    ISessionWindows* w = Win();
    if (!w || !call(*w))
        NotThereYet(What);
}

} // namespace

// The row number is the page number that ShowOptions gets, so the order must follow the dialog's
// pages. OptionsPageIndex looks for its word anywhere inside a row and takes the first hit: "auto"
// gives row 4, not the "auto-away" of row 10, and "dcc" gives row 19 although rows 20 and 21 hold
// it too. A new keyword can therefore take over words that used to reach a later row.
const char* const OptionKeywords[OptionPageCount] = {
    "user nick anick",
    "connection connect",
    "servers port",
    "firewall socks",
    "miscellaneous auto",
    "time date timestamp utc",
    "scripts plugins editor",
    "system tray systray",
    "logging finger",
    "ignore",
    "away auto-away pager",
    "visual display",
    "application toolbars",
    "taskbar taskbars switchbar theme style",
    "nicklist nicknames",
    "font",
    "colors colours",
    "text messages strings",
    "filters",
    "dcc",
    "dccfile files",
    "dccchat chat",
    "mouse",
};

namespace {

// Shared by maximize, minimize and restore; Word serves only the usage line. Args goes on whole,
// so a window name may hold blanks.
void WindowCommand(TServer* Server, const std::string& Args, TWindowCommand Command, const char* Word)
{
    if (Args.empty()) {
        EchoCommandUsage(Word, "Window");
        return;
    }
    OnWindows("Window arranging", [&](ISessionWindows& w) { return w.ShowWindowAs(Server, Command, Args); });
}

// ---- run -------------------------------------------------------------------------

// The words of a program line: blank-separated, a word in double quotes
// may hold blanks.
std::vector<std::string> ProgramWords(const std::string& Line)
{
    // A quote counts only where a word begins: a"b c" is read as the two words a"b and c". The
    // closing quote ends the word even without a blank after it, and a pair of quotes with nothing
    // between them gives an empty word.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < Line.size()) {
        while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t'))
            ++i;
        // Trailing blanks bring the index to the end; without this stop they would add an empty
        // last argument.
        if (i >= Line.size())
            break;
        std::string word;
        if (Line[i] == '"') {
            // For "my app" -x the closing quote is at 7, so the word is the 6 bytes from 1 and
            // reading goes on at 8. A quote that is never closed takes the rest of the line.
            const size_t end = Line.find('"', i + 1);
            word = Line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? Line.size() : end + 1;
        } else {
            const size_t end = Line.find_first_of(" \t", i);
            word = Line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? Line.size() : end;
        }
        words.push_back(word);
    }
    return words;
}

// ---- dll ------------------------------------------------------------------------

// The export the dll command calls, with the C convention: the main
// window's and the last chat window's handle-table ids, the data text
// (at most DllBufferSize - 1 bytes, zero-terminated), a second buffer of
// the same size (empty), and two flags (false).
using TDllCommandProc = void (*)(intptr_t MainWindow, intptr_t ChatWindow, char* Data, char* Parms,
                                 bool Show, bool NoPause);
// 900 bytes of text and the terminating zero; CmdDll cuts the data to this size less one.
constexpr size_t DllBufferSize = 901;

// Text cut to Limit bytes, never inside a UTF-8 sequence.
std::string CutBytes(const std::string& Text, size_t Limit)
{
    if (Text.size() <= Limit)
        return Text;
    // Text[n] is the first byte to be dropped. While it continues a sequence the cut moves back,
    // until the lead byte is dropped as well: a two-byte letter after "a", cut at 2, leaves just
    // "a".
    size_t n = Limit;
    while (n > 0 && (static_cast<unsigned char>(Text[n]) & 0xC0) == 0x80)
        --n;
    return Text.substr(0, n);
}

// File is there to load: a plain name in the own folders (under any of
// the names it stands for) or by the system's loader, a path itself
// (relative paths under the own folders).
bool LibraryExists(const std::string& File, const std::vector<std::string>& Folders)
{
    // Backslashes count as path separators too, so a path typed with them is split the same way.
    std::string path = File;
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    // The folder keeps its final slash, so that file names can be put straight behind it:
    // "sub/x.so" becomes "sub/" and "x.so". A plain name leaves the folder empty, which the last
    // line relies on.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string& fileName : platform::LibraryFileNames(name)) {
        // An absolute path is tried only where it points; the own folders do not apply to it.
        if (!folder.empty() && folder.front() == '/') {
            if (rtl::FileExists(folder + fileName))
                return true;
            continue;
        }
        for (const std::string& own : Folders)
            if (rtl::FileExists(rtl::IncludeTrailingPathDelimiter(own) + folder + fileName))
                return true;
    }
    // True for a plain name does not mean that the file was found. CmdDll therefore has to look
    // for a missing file once more after loading.
    return folder.empty(); // a plain name: the system's loader decides
}

// ---- timers ---------------------------------------------------------------------

std::string TimerLine(const TkelvTimer& t)
{
    // A timer with a time of day shows it before its repetitions. Interval is in milliseconds, as
    // CmdTimer sets it, and is printed in whole seconds: 5000 becomes "5s Delay:".
    std::string line = "* Timer " + t.Id();
    if (t.TimeOfDay != 0)
        line += " " + rtl::TimeToStr(t.TimeOfDay);
    line += " " + rtl::IntToStr(t.Repetitions) + (t.Repetitions == 1 ? " Time" : " Times");
    line += " " + rtl::IntToStr(int64_t(t.Interval / 1000)) + "s Delay:";
    line += " " + t.Command;
    return line;
}

// ---- cline ----------------------------------------------------------------------

// A colour word: 0 to 15 the palette colour, a larger number the colour
// value itself; anything else (not a number, a negative one) Default.
TColor ColourOf(const std::string& Word, TColor Default)
{
    int64_t n = 0;
    // The upper bound keeps the value within 24 bits before it is narrowed to a TColor. "4" gives
    // palette entry 4, "16" is already the colour value 16, and "16777216" gives Default.
    if (!IsInteger(Word) || !rtl::TryStrToInt64(Word, n) || n < 0 || n > 0xFFFFFF)
        return Default;
    return n <= 15 ? IRCPalette[n] : TColor(n);
}

// ---- DCC ------------------------------------------------------------------------

IDccOffers* DccOrRefuse()
{
    // The refusal is printed here, so callers only have to return on null.
    IDccOffers* dcc = DccOffers();
    if (!dcc)
        EchoActive("* DCC is not available", ltError);
    return dcc;
}

// send's reading of its words: First the nick or a file, Rest the file.
void SendOrDialog(TServer* Server, const std::string& First, const std::string& File)
{
    // The file test comes before First is taken as a nick, so a file that has the same name as a
    // nick wins. The dialog then opens with the file filled in and no nick.
    if (First.empty() || rtl::FileExists(First)) {
        if (IDccOffers* dcc = DccOrRefuse())
            dcc->ShowDccSendDialog(Server, "", First);
        return;
    }
    // A nick without a file: the dialog opens with the nick filled in and the file still to be
    // chosen.
    if (File.empty()) {
        if (IDccOffers* dcc = DccOrRefuse())
            dcc->ShowDccSendDialog(Server, First, "");
        return;
    }
    // Checked before DCC is asked for, so a mistyped file name is reported as such even where DCC
    // is not available.
    if (!rtl::FileExists(File)) {
        EchoActive("* No such file: " + File, ltError);
        return;
    }
    if (IDccOffers* dcc = DccOrRefuse())
        dcc->OfferDccSend(Server, First, File);
}

void OfferChat(TServer* Server, const std::string& Nick)
{
    // An empty nick is dropped without a message. Server is used below without a null test, so
    // callers go through CheckConnected first.
    if (Nick.empty())
        return;
    IDccOffers* dcc = DccOrRefuse();
    if (!dcc)
        return; // no notice announces a chat that cannot come
    std::string address;
    // The address is fetched first because the notice carries it; the notice then goes out ahead
    // of the offer itself.
    Server->GetDccAddress(address);
    Server->SendLine("NOTICE " + Nick + " :DCC Chat (" + address + ")");
    dcc->OfferDccChat(Server, Nick);
}

} // namespace

// Gives a zero-based row of OptionKeywords, or -1 when the text is empty, is the number 0 or less,
// or matches no row. Numbers are typed from 1: "3" gives 2. A number is not checked against
// OptionPageCount here.
int OptionsPageIndex(const std::string& Args)
{
    const std::string text = rtl::Trim(Args);
    int64_t n = 0;
    // The clamp is done in 64 bits, before the cast; a huge number would otherwise wrap to an
    // arbitrary page.
    if (IsInteger(text) && rtl::TryStrToInt64(text, n))
        return int(std::clamp<int64_t>(n - 1, -1, INT32_MAX)); // beyond the last: the dialog opens the first
    const std::string word = rtl::LowerCase(text);
    if (word.empty())
        return -1;
    // Row 0 is left out of the search. "user" thus gives -1, which CmdOptions raises to page 0,
    // while "nick" reaches the nick-list row 14 instead of stopping at row 0.
    for (int row = 1; row < OptionPageCount; ++row)
        if (std::strstr(OptionKeywords[row], word.c_str()))
            return row;
    return -1;
}

// ---- client ------------------------------------------------------------------------

void CmdExit(TServer*, const std::string&)
{
    OnWindows("Closing the main window", [](ISessionWindows& w) { return w.CloseMainWindow(); });
}

void CmdOptions(TServer*, const std::string& Args)
{
    // Keeps two cases apart: -1 says that no page was asked for, while a page that was asked for
    // but not found becomes 0.
    const int page = Args.empty() ? -1 : std::max(OptionsPageIndex(Args), 0);
    OnWindows("The options dialog", [&](ISessionWindows& w) { return w.ShowOptions(page); });
}

void CmdHelp(TServer*, const std::string&)
{
    // The desktop opener shows the file; it knows no keyword to open at.
    if (HelpFile.empty() || !rtl::FileExists(HelpFile)) {
        EchoActive("* Help file not found: " + HelpFile, ltInfo);
        return;
    }
    if (!OpenLocalFile(HelpFile))
        EchoActive("* Could not open " + HelpFile, ltInfo);
}

void CmdLoad(TServer*, const std::string& Args)
{
    if (Args.empty()) {
        EchoCommandUsage("load", "ScriptFile");
        return;
    }
    // Args is passed on whole as the file name, so a name with blanks needs no quotes.
    LoadScript(Args, true, true);
}

void CmdRun(TServer*, const std::string& Args)
{
    if (Args.empty()) {
        EchoCommandUsage("run", "Filename|Program|URL");
        return;
    }
    // The URL test takes the whole text before it is split into words, so an address is not
    // mistaken for a program name.
    if (!CheckedURL(Args).empty()) {
        OpenURL(Args);
        return;
    }
    // A program gets its arguments apart and no shell reads them.
    const std::vector<std::string> words = ProgramWords(Args);
    if (words.empty())
        return;
    const std::string& program = words.front();
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    bool started = false;
    // A lone file without execute permission is taken for a document and goes to the desktop
    // opener. As soon as arguments follow, the first word is treated as a program, whatever its
    // permissions. Directories need the branch below, because they usually pass the X_OK test.
    if (arguments.empty() && rtl::FileExists(program) && ::access(program.c_str(), X_OK) != 0)
        started = OpenLocalFile(program);
    else if (arguments.empty() && rtl::DirectoryExists(program))
        started = OpenLocalFile(program);
    else
        started = platform::Launcher().RunProgram(program, arguments);
    if (!started)
        EchoActive("* Could not run " + program, ltError);
}

void CmdDll(TServer*, const std::string& Args)
{
    const TWords w(Args);
    if (Args.empty() || w.W(1).empty() || w.W(2).empty()) {
        EchoCommandUsage("dll", "Filename.dll Procname [Data]");
        return;
    }
    std::string file = w.W(1);
    // "mylib" becomes "mylib.so"; a name with an extension of its own, such as "mylib.dll", is
    // kept, and LibraryExists tries the names that platform::LibraryFileNames gives for it.
    if (rtl::ExtractFileExt(file).empty())
        file += ".so";
    const std::string procName = w.W(2);
    const std::vector<std::string> folders = OwnLibraryFolders();
    if (!LibraryExists(file, folders)) {
        EchoActive("* File does not exist: " + file, ltServer);
        return;
    }
    std::string reason;
    // The function address taken from the module points into the loaded library, so this pointer
    // must be held until the call below has returned.
    const std::shared_ptr<platform::TModule> module =
        platform::LoadModule(file, folders, reason, platform::TLibraryReach::AlsoSystem);
    // A plain name passes LibraryExists even when no such file exists. Only the loader's reason
    // text then tells a missing file from one that failed to load.
    if (!module && reason.find("No such file") != std::string::npos) {
        EchoActive("* File does not exist: " + file, ltServer); // the system's loader found none
        return;
    }
    // A built-in module gets the same refusal as a failed load, so its symbols are not looked up.
    if (!module || module->IsBuiltin()) {
        EchoActive("* Could not load DLL: " + file, ltServer);
        return;
    }
    void* code = module->Symbol(procName);
    if (!code) {
        EchoActive("* Function not found in dll: " + procName, ltServer);
        return;
    }
    // Zero-filling ends the data text and makes the second buffer an empty string. The copy below
    // fills at most 900 bytes, so the last one stays zero.
    char data[DllBufferSize] = {};
    char parms[DllBufferSize] = {};
    const std::string text = CutBytes(w.Rest(2), DllBufferSize - 1);
    std::memcpy(data, text.data(), text.size());
    ISessionWindows* windows = Win();
    // Without a window side both handles are 0 and the export is called all the same.
    const intptr_t mainWindow = windows ? windows->MainWindowHandle() : 0;
    const intptr_t chatWindow = windows ? windows->LastChatHandle() : 0;
    // The symbol is an untyped address, so the export must have exactly the signature of
    // TDllCommandProc. A C++ exception that leaves it is turned into a message and does not travel
    // on through the command.
    try {
        reinterpret_cast<TDllCommandProc>(code)(mainWindow, chatWindow, data, parms, false, false);
    } catch (...) {
        EchoActive("* Error in function call: " + procName, ltServer);
    }
}

void CmdDde(TServer*, const std::string& Args)
{
    if (Args.empty()) {
        EchoCommandUsage("dde", "[-re] Service Topic Item [Data]");
        return;
    }
    // Emptied before the conversation, so that an answer from an earlier dde cannot be taken for
    // this one's. A call that only prints the usage leaves the old answer in place.
    DdeResult.clear();
    const TWords w(Args);
    // Poke is the mode without a switch and also for a switch word with neither letter. With both
    // letters r wins, so "-re" is a request.
    int mode = DdePoke;
    int first = 1;
    if (!w.W(1).empty() && w.W(1)[0] == '-') {
        const std::string& switches = w.W(1);
        if (switches.find('r') != std::string::npos)
            mode = DdeRequest;
        else if (switches.find('e') != std::string::npos)
            mode = DdeExecute;
        // A switch word moves service, topic, item and data one place on: the data is Rest(3)
        // without it and Rest(4) with it.
        first = 2;
    }
    std::string result;
    DdeConversation(mode, w.W(first), w.W(first + 1), w.W(first + 2), w.Rest(first + 2), result);
}

void CmdSplay(TServer*, const std::string& Args)
{
    if (Args.empty()) {
        EchoCommandUsage("splay", "Filename(.wav|.mid)");
        return;
    }
    using platform::TSoundOutcome;
    // Just these three outcomes are reported; for the others the command stays silent.
    const TSoundOutcome outcome = PlayWaveFile(Args);
    if (outcome == TSoundOutcome::NoDevice || outcome == TSoundOutcome::NotFound ||
        outcome == TSoundOutcome::NotWave)
        EchoActive("* Cannot play " + Args + ": " + platform::SoundOutcomeText(outcome), ltInfo);
}

// ---- timers ------------------------------------------------------------------------

void CmdTimer(TServer* Server, const std::string& Args)
{
    static const char* const kSyntax = "Number|Name Repetitions Interval(secs)|Time Command";
    const TWords w(Args);
    if (!Server || !Server->Timers)
        return;
    TTimers& timers = *Server->Timers;
    // The third word tells the forms apart: with it a timer is set, without it only "off" after a
    // number or name is accepted.
    if (!w.W(3).empty()) {
        const std::string& command = w.Rest(3);
        if (command.empty()) {
            EchoCommandUsage("timer", kSyntax);
            return;
        }
        // Either conversion raises before anything is added.
        const int32_t repetitions = rtl::StrToInt(w.W(2));
        int64_t interval = 0;
        double timeOfDay = 0;
        // "5" gives an interval of 5000 ms and no time of day, while "12:30" gives a time of day
        // and an interval of 0. The product is formed in 64 bits, since a large number of seconds
        // times 1000 does not fit in 32.
        if (IsInteger(w.W(3)))
            interval = int64_t(rtl::StrToInt(w.W(3))) * 1000;
        else
            timeOfDay = rtl::StrToTime(w.W(3));
        // A timer has either a number or a name: "3" is added with an empty name and number 3,
        // "tea" with the name and number 0. Stopping below makes the same distinction, so both
        // must test the word alike.
        const bool numbered = IsInteger(w.W(1));
        timers.AddTimer(numbered ? std::string() : w.W(1), command,
                        numbered ? rtl::StrToInt(w.W(1)) : 0, repetitions, interval, Server, timeOfDay);
        return;
    }
    if (w.W(1).empty() || !rtl::SameText(w.W(2), "off")) {
        EchoCommandUsage("timer", kSyntax);
        return;
    }
    if (IsInteger(w.W(1))) {
        timers.StopByNumber(rtl::StrToInt(w.W(1)));
    } else {
        std::string stopped;
        timers.StopByName(w.W(1), stopped);
    }
}

void CmdTimers(TServer* Server, const std::string& Args)
{
    if (!Server || !Server->Timers)
        return;
    TTimers& timers = *Server->Timers;
    // Any argument other than "off" is ignored without a message. Only the timers of this server
    // are cleared.
    if (!Args.empty()) {
        if (rtl::SameText(Args, "off")) {
            timers.Clear();
            EchoActive("* All Timers Halted", ltServer);
        }
        return;
    }
    if (timers.Count() == 0) {
        EchoActive("* No Active Timers", ltServer);
        return;
    }
    EchoActive("* Active Timers:", ltServer);
    for (int i = 0; i < timers.Count(); ++i)
        EchoActive(TimerLine(timers.Items(i)), ltServer);
}

// ---- look-ups and lists ---------------------------------------------------------

void CmdDns(TServer* Server, const std::string& Args)
{
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoCommandUsage("dns", "Hostname|IPAddress");
        return;
    }
    // A dot marks a host name or address, which is looked up without a connection. A word without
    // one is taken as a nick, and only that way needs the server, hence the later CheckConnected.
    if (w.W(1).find('.') != std::string::npos) {
        auto* lookup = new TDNSLookup(Server); // frees itself when answered
        // The text must be set before Start; after it the object may already be gone and must not
        // be touched.
        lookup->Text = w.W(1);
        lookup->Start();
        return;
    }
    if (!CheckConnected(Server))
        return;
    DnsUser(Server, w.W(1));
}

void CmdFinger(TServer* Server, const std::string& Args) { FingerUser(Server, Args); }

void CmdIgnore(TServer* Server, const std::string& Args)
{
    // The ignore list belongs to the profile, so without a server or profile the command does
    // nothing, silently.
    TUserProfile* profile = Server ? Server->GetProfile() : nullptr;
    if (!profile)
        return;
    const TWords w(Args);
    if (w.W(1).empty()) {
        EchoActive(profile->IgnoreListEnabled() ? "* Ignore List Enabled" : "* Ignore List Disabled", ltInfo);
        return;
    }
    // These words are tested before anything else, so "on" and "off" cannot be ignored as nicks
    // without a switch word in front.
    if (rtl::SameText(w.W(1), "on") || rtl::SameText(w.W(1), "off")) {
        const bool on = rtl::SameText(w.W(1), "on");
        profile->WriteKey(kIgnoreListEnabled, on);
        EchoActive(on ? "* Ignore list enabled" : "* Ignore list disabled", ltInfo2);
        return;
    }
    const bool switched = w.W(1)[0] == '-';
    // An "l" anywhere in the switch word lists the entries and ends the command; other letters and
    // a target beside it have no effect.
    if (switched && w.W(1).find('l') != std::string::npos) {
        const TIgnoreList& list = profile->Ignores();
        if (list.Count() == 0) {
            EchoActive("* Ignore list is empty", ltInfo2);
            return;
        }
        EchoActive("* Ignore list:", ltInfo2);
        for (int i = 0; i < list.Count(); ++i)
            EchoActive(list[i]->Mask + " (" + list[i]->Letters + ")", ltInfo);
        return;
    }
    // A switch word moves target and mask type one place on: "-p Bob 2" gives switches "-p",
    // target "Bob" and type "2"; "Bob 2" gives the same without switches.
    const std::string switches = switched ? w.W(1) : std::string();
    const std::string& target = switched ? w.W(2) : w.W(1);
    const std::string& type = switched ? w.W(3) : w.W(2);
    // Without a mask type the target is handed on as typed, be it a nick or a finished mask.
    if (!IsInteger(type)) {
        AddOrRemoveIgnore(Server, target, switches);
        return;
    }
    const int maskType = rtl::StrToInt(type);
    if (target.find_first_of("@!") != std::string::npos)
        AddOrRemoveIgnore(Server, MakeMask(target, maskType), switches);
    else
        IgnoreUser(Server, target, switches, maskType);
}

void CmdNotify(TServer* Server, const std::string& Args)
{
    if (!Server || !Server->NotifyList)
        return;
    TNotifyList& list = *Server->NotifyList;
    const TWords w(Args);
    if (w.W(1).empty()) {
        list.SendIson();
        return;
    }
    const std::string nick = w.W(1);
    // The second word and the text after it are joined again: "Bob from work" gives the note "from
    // work". Trim removes the joining blank when there is no note, which the empty test below
    // depends on.
    const std::string note = rtl::Trim(w.W(2) + " " + w.Rest(2));
    // A nick already on the list is left alone without a message, and so is its note. This comes
    // before the limit, so a duplicate on a full list does not report it as full.
    if (list.FindNotify(nick))
        return;
    if (list.Count() >= TNotifyList::MaxEntries) {
        EchoActive("* The notify list is full (" + rtl::IntToStr(TNotifyList::MaxEntries) + " entries)", ltInfo2);
        return;
    }
    if (!list.AddNotify(nick, note))
        return;
    // Asks the server at once, so the new entry is part of a query straight away.
    list.SendIson();
    EchoActive(note.empty() ? "* Added " + nick + " to notify list"
                            : "* Added " + nick + " to notify list (" + note + ")",
               ltInfo2);
    // The list goes to the profile's own file; only without a profile is the file name held by the
    // list used.
    TUserProfile* profile = Server->GetProfile();
    list.SaveToFile(profile ? profile->GetFileName() : list.FileName);
}

void CmdCline(TServer* Server, const std::string& Args)
{
    if (!CheckConnected(Server))
        return;
    const TWords w(Args);
    const bool withBack = IsInteger(w.W(2));
    const std::string& window = withBack ? w.W(3) : w.W(2);
    const std::string& lineWord = withBack ? w.W(4) : w.W(3);
    if (Args.empty() || window.empty() || lineWord.empty()) {
        EchoCommandUsage("cline", "Color [BGColor] Window LineNumber");
        return;
    }
    const TColor fore = ColourOf(w.W(1), platform::clWindowText);
    const TColor back = withBack ? ColourOf(w.W(2), platform::clWindow) : platform::clWindow;
    int64_t number = 1;
    if (!IsInteger(lineWord) || !rtl::TryStrToInt64(lineWord, number))
        number = 1;
    // Lines are typed from 1 and passed on from 0, so 10 becomes 9; 0 and negative numbers become
    // -1. The clamp comes before the cast, so a huge number cannot wrap.
    const int line = int(std::clamp<int64_t>(number - 1, -1, INT32_MAX));
    OnWindows("Nick-list colouring",
              [&](ISessionWindows& s) { return s.SetNickListColours(Server, window, fore, line, back); });
}

// ---- windows -----------------------------------------------------------------------

void CmdClear(TServer*, const std::string&)
{
    OnWindows("Clearing a window", [](ISessionWindows& w) { return w.ClearLastChat(); });
}

void CmdClearall(TServer*, const std::string&)
{
    OnWindows("Clearing the windows", [](ISessionWindows& w) { return w.ClearAllConsoles(); });
}

void CmdClose(TServer* Server, const std::string& Args)
{
    if (Args.empty()) {
        EchoCommandUsage("close", "-mc|Window");
        return;
    }
    // "-mc" is not interpreted here; it goes to the window side like a window name.
    OnWindows("Closing windows", [&](ISessionWindows& w) { return w.ShowWindowAs(Server, TWindowCommand::Close, Args); });
}

void CmdMaximize(TServer* Server, const std::string& Args)
{
    WindowCommand(Server, Args, TWindowCommand::Maximize, "maximize");
}

void CmdMinimize(TServer* Server, const std::string& Args)
{
    WindowCommand(Server, Args, TWindowCommand::Minimize, "minimize");
}

void CmdRestore(TServer* Server, const std::string& Args)
{
    WindowCommand(Server, Args, TWindowCommand::Restore, "restore");
}

void CmdTile(TServer*, const std::string&)
{
    // The flag alone separates the two arrangements: true tiles, false, as in CmdCascade,
    // cascades.
    OnWindows("Window arranging", [](ISessionWindows& w) { return w.ArrangeWindows(true); });
}

void CmdCascade(TServer*, const std::string&)
{
    OnWindows("Window arranging", [](ISessionWindows& w) { return w.ArrangeWindows(false); });
}

// ---- DCC ---------------------------------------------------------------------------

void CmdSend(TServer* Server, const std::string& Args)
{
    if (!CheckConnected(Server))
        return;
    const TWords w(Args);
    // Rest(1) keeps the blanks of a file name: "Bob my file.txt" offers "my file.txt" to Bob. A
    // file named without a nick is recognised by its first word only.
    SendOrDialog(Server, w.W(1), w.Rest(1));
}

void CmdDcc(TServer* Server, const std::string& Args)
{
    if (!CheckConnected(Server))
        return;
    const TWords w(Args);
    // Upper-cased so that the kind may be typed in either case. It takes the first place, so nick
    // and file stand one word later than in CmdSend.
    const std::string kind = rtl::UpperCase(w.W(1));
    if (kind == "SEND")
        SendOrDialog(Server, w.W(2), w.Rest(2));
    else if (kind == "CHAT")
        OfferChat(Server, w.W(2));
    else
        EchoCommandUsage("dcc", "Chat|Send");
}

void CmdChat(TServer* Server, const std::string& Args)
{
    if (!CheckConnected(Server))
        return;
    const TWords w(Args);
    OfferChat(Server, w.W(1));
}
