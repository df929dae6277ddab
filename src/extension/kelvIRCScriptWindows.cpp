/*
 * Answers scripts' questions about channels, members and nick lists, and carries out their
 * requests for bans, output, window changes and dialogs. Functions that read a channel go through
 * Joined, which looks the name up in the session's list at each call, so nothing found is kept
 * between calls. The nick list functions go one step further, from the channel to the form of its
 * window. Colours written as text pass through PaletteNumber and HexDigits, for output lines and
 * list items alike. Windows are reached through the session's window list or the main window
 * services, which are tested for null first.
 */
#include "extension/kelvIRCScriptWindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QMdiArea>

#include <array>
#include <cctype>
#include <string_view>

#include "core/Channels.h"
#include "core/DdeSounds.h"
#include "core/ExtensionServices.h"
#include "core/SessionWindows.h"
#include "core/IRCFuncs.h"
#include "core/PendingModes.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "extension/kelvIRCScript.h"
#include "ui/ChatWindows.h"
#include "ui/Echoes.h"
#include "ui/IRCWindows.h"
#include "ui/MainWindowServices.h"
#include "ui/NickStore.h"
#include "ui/ScriptContext.h"
#include "ui/StyleColours.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

namespace kelvscript {

namespace {

TChannel* Joined(TServer& Server, const std::string& Channel)
{
    return Server.Channels ? Server.Channels->FindChannel(Channel) : nullptr;
}

// Null both when the channel is not joined and when the nick is not in it, so IsOn and MemberIs
// answer false in either case.
TChanUser* Member(TServer& Server, const std::string& Nick, const std::string& Channel)
{
    TChannel* c = Joined(Server, Channel);
    return c ? c->Users->FindMember(Nick) : nullptr;
}

// Counts tests the whole flag set of one member: Carries looks for one flag, NoMode for none at
// all. With three members that have op and voice, voice, and nothing, GetOpCount gives 1,
// GetVoiceCount 2 and GetNormalCount 1.
int32_t CountMembers(TServer& Server, const std::string& Channel, bool (*Counts)(TChanUserMode))
{
    TChannel* c = Joined(Server, Channel);
    if (!c)
        return 0;
    int32_t n = 0;
    for (int i = 0; i < c->Users->Count(); ++i)
        n += Counts(c->Users->Items(i)->Flags) ? 1 : 0;
    return n;
}

template <TChanUserFlag F>
bool Carries(TChanUserMode m) { return m.Has(F); }
bool NoMode(TChanUserMode m) { return m.Empty(); }

// The store is a member of the channel form, so the pointer holds no longer than the form does and
// is fetched anew for each script call. The cast gives null for a missing form and for one of
// another kind.
TNickStore* NickListOf(TServer& Server, const std::string& Channel)
{
    TChannel* c = Joined(Server, Channel);
    auto* form = c && c->Window ? qobject_cast<TFrmChannel*>(c->Window->Form.data()) : nullptr;
    return form ? &form->Nicks : nullptr;
}

// The list's items, one per line, that Keep takes, as Text gives them.
template <class Keep, class Text>
std::string ListLines(TServer& Server, const std::string& Channel, Keep keep, Text text)
{
    std::string r;
    if (TNickStore* list = NickListOf(Server, Channel))
        for (int i = 0; i < list->Count(); ++i)
            if (keep(*list, i))
                r += text(*list->Nick(i)) + "\r\n";
    return r;
}

bool Every(const TNickStore&, int) { return true; }
std::string Bare(const TNickInfo& n) { return TNickStore::StripNickSymbol(n.DisplayText()); }

// False for an empty text, which keeps PaletteNumber from handing std::stoi an empty string, where
// it would throw. The cast to unsigned char is needed because isdigit and isxdigit are undefined
// for negative values, which non-ASCII bytes have where char is signed.
bool AllOf(std::string_view s, int (*pred)(int))
{
    if (s.empty())
        return false;
    for (char ch : s)
        if (!pred(static_cast<unsigned char>(ch)))
            return false;
    return true;
}

// "#RRGGBB" or "RRGGBB" without the "#"; empty when it is neither.
std::string_view HexDigits(std::string_view s)
{
    // The "#" goes before the length is tested: "#1A2B3C" and "1A2B3C" both leave six digits,
    // "#12345" leaves five and fails. The result is a view into the caller's text and must not
    // outlive it.
    if (!s.empty() && s[0] == '#')
        s.remove_prefix(1);
    return s.size() == 6 && AllOf(s, isxdigit) ? s : std::string_view();
}

// A palette number written with one or two digits, 0 to 15.
bool PaletteNumber(std::string_view s, int& n)
{
    // The limit of two characters keeps std::stoi in range. "07" gives 7 and "-1" fails on its
    // sign; "16" is refused below with n already set, so n counts only after a true result.
    if (s.size() > 2 || !AllOf(s, isdigit))
        return false;
    n = std::stoi(std::string(s));
    return n < 16;
}

} // namespace

// ---- channels and members ------------------------------------------------------

std::string GetChannels(TServer& Server)
{
    std::string r;
    if (Server.Channels)
        for (int i = 0; i < Server.Channels->Count(); ++i)
            r += Server.Channels->Items(i)->Name + "\r\n";
    return r;
}

std::string GetTopic(TServer& Server, const std::string& Channel)
{
    TChannel* c = Joined(Server, Channel);
    return c ? c->Topic : std::string();
}

std::string GetChanModes(TServer& Server, const std::string& Channel)
{
    TChannel* c = Joined(Server, Channel);
    return c ? c->Modes : std::string();
}

int32_t GetchanLimit(TServer& Server, const std::string& Channel)
{
    TChannel* c = Joined(Server, Channel);
    return c ? c->Limit : 0;
}

std::string GetChanKey(TServer& Server, const std::string& Channel)
{
    TChannel* c = Joined(Server, Channel);
    return c ? c->Key : std::string();
}

int32_t GetUserCount(TServer& Server, const std::string& Channel)
{
    TChannel* c = Joined(Server, Channel);
    return c ? c->Users->Count() : 0;
}

int32_t GetOwnerCount(TServer& Server, const std::string& Channel) { return CountMembers(Server, Channel, Carries<cmOwner>); }
int32_t GetOpCount(TServer& Server, const std::string& Channel) { return CountMembers(Server, Channel, Carries<cmOp>); }
int32_t GetSubopCount(TServer& Server, const std::string& Channel) { return CountMembers(Server, Channel, Carries<cmSubop>); }
int32_t GetVoiceCount(TServer& Server, const std::string& Channel) { return CountMembers(Server, Channel, Carries<cmVoice>); }
int32_t GetNormalCount(TServer& Server, const std::string& Channel) { return CountMembers(Server, Channel, NoMode); }

bool IsOn(TServer& Server, const std::string& Nick, const std::string& Channel)
{
    return Member(Server, Nick, Channel) != nullptr;
}

namespace {
bool MemberIs(TServer& Server, const std::string& Nick, const std::string& Channel, bool (*Test)(TChanUserMode))
{
    TChanUser* m = Member(Server, Nick, Channel);
    return m && Test(m->Flags);
}
} // namespace

bool IsOp(TServer& S, const std::string& Nick, const std::string& C) { return MemberIs(S, Nick, C, Carries<cmOp>); }
bool IsVoice(TServer& S, const std::string& Nick, const std::string& C) { return MemberIs(S, Nick, C, Carries<cmVoice>); }
bool IsSubop(TServer& S, const std::string& Nick, const std::string& C) { return MemberIs(S, Nick, C, Carries<cmSubop>); }
bool IsOwner(TServer& S, const std::string& Nick, const std::string& C) { return MemberIs(S, Nick, C, Carries<cmOwner>); }
bool IsReg(TServer& S, const std::string& Nick, const std::string& C) { return MemberIs(S, Nick, C, NoMode); }

std::unique_ptr<TIRCUser> GetUserInfo(TServer& Server, const std::string& Nick)
{
    TUser* user = Server.Users ? Server.Users->FindUser(Nick) : nullptr;
    return user ? std::make_unique<TIRCUser>(user->Nick, user->Host, user->Level) : nullptr;
}

// ---- the nick list of a channel's window -----------------------------------------

std::string GetChanUsers(TServer& Server, const std::string& Channel)
{
    return ListLines(Server, Channel, Every, Bare);
}

std::string GetChanUsersEx(TServer& Server, const std::string& Channel)
{
    return ListLines(Server, Channel, Every, [](const TNickInfo& n) { return n.DisplayText(); });
}

std::string GetSelectedUsers(TServer& Server, const std::string& Channel)
{
    return ListLines(Server, Channel, [](const TNickStore& l, int i) { return l.ItemSelected(i); }, Bare);
}

int32_t GetPosition(TServer& Server, const std::string& Channel, const std::string& Nick)
{
    TNickStore* list = NickListOf(Server, Channel);
    // Runs from the end so that the last match wins. Without a list it starts at -1, and the body,
    // which uses list, does not run.
    for (int i = list ? list->Count() - 1 : -1; i >= 0; --i)
        if (rtl::SameText(Bare(*list->Nick(i)), Nick))
            return i;
    return -1;
}

// The palette is tried first; the two forms cannot be confused, as a palette number has at most
// two characters and a hexadecimal colour at least six. Colour is written on success only, which
// cline relies on. "4" gives IRCPalette[4], "#FF8000" goes to HexRGB as 0xFF8000.
bool ParseScriptColour(const std::string& Text, int32_t& Colour)
{
    int n = 0;
    if (PaletteNumber(Text, n)) {
        Colour = IRCPalette[n];
        return true;
    }
    const std::string_view hex = HexDigits(Text);
    if (hex.empty())
        return false;
    Colour = platform::HexRGB(uint32_t(std::stoul(std::string(hex), nullptr, 16)));
    return true;
}

void cline(TServer& Server, const std::string& Channel, const std::string& TextColour,
           const std::string& BackColour, int32_t Index)
{
    TNickStore* list = NickListOf(Server, Channel);
    TNickInfo* item = list && Index >= 0 && Index < list->Count() ? list->Nick(Index) : nullptr;
    if (!item)
        return;
    // Starts from the item's present colours, so that a colour text that does not parse is written
    // back unchanged beside one that does.
    int32_t text = item->TextColor, back = item->BackColor;
    // The single | runs both parses; with || a valid text colour would end the test and the
    // background colour would be ignored.
    const bool changed = ParseScriptColour(TextColour, text) | ParseScriptColour(BackColour, back);
    if (changed)
        list->SetNickColors(Index, text, back);
}

// ---- acting on users -----------------------------------------------------------

void Ban(TServer& Server, const std::string& Channel, const std::string& Nick, int32_t MaskType)
{
    // Nick and channel change places here: scripts give the channel first, BanUser takes the nick
    // first. Both are strings, so the compiler would not notice a mix-up.
    BanUser(&Server, Nick, Channel, MaskType);
}

void Ignore(TServer& Server, const std::string& Nick, const std::string& Flags, int32_t MaskType)
{
    IgnoreUser(&Server, Nick, Flags, MaskType);
}

bool IgnoreMatch(TServer& Server, const std::string& Address)
{
    TUserProfile* profile = Server.GetProfile();
    return profile && profile->Ignores().FindMatch(Address);
}

// Changes the list, unlike IgnoreMatch. The result is false as well when the session has no
// profile, so false alone does not prove that the mask is listed.
bool IgnoreMatchEx(TServer& Server, const std::string& Mask, const std::string& Letters)
{
    TUserProfile* profile = Server.GetProfile();
    return profile && profile->Ignores().AddIgnore(Mask, Letters);
}

std::string CreateHostmask(const std::string& Address, int32_t MaskType) { return MakeMask(Address, MaskType); }

// MatchMask takes the host before the mask, the reverse of the order scripts use.
bool MatchHost(const std::string& Mask, const std::string& Host) { return MatchMask(Host, Mask); }

// ---- output ----------------------------------------------------------------------

std::string ColouredLine(const std::string& Colour, const std::string& Text)
{
    int n = 0;
    if (PaletteNumber(Colour, n)) {
        // A text that begins with a digit would lengthen a one-digit number.
        const bool digitNext = !Text.empty() && std::isdigit(static_cast<unsigned char>(Text[0]));
        // With colour "3" and text "5 users" the bare number would make "35 users" after the code,
        // which reads as colour 35; the added zero makes it "035 users". From 10 on the number has
        // two digits already.
        const std::string number = (digitNext && n < 10 ? "0" : "") + std::to_string(n);
        return "\x03" + number + Text + "\x03";
    }
    const std::string_view hex = HexDigits(Colour);
    if (hex.empty())
        return Text;
    return "\x04" + rtl::UpperCase(std::string(hex)) + Text + "\x04";
}

namespace {
// Server is a session id that is looked up for a named target only; with an empty Target it is not
// used and the line goes to EchoActive.
void EchoLine(const std::string& Line, TLineType Kind, const std::string& Target, int32_t Server)
{
    if (Target.empty())
        EchoActive(Line, Kind);
    else
        EchoTarget(Line, Kind, Target, FindSession(Server));
}
} // namespace

void Echo(const std::string& Colour, const std::string&, const std::string& Target, const std::string& Text,
          int32_t Server)
{
    EchoLine(ColouredLine(Colour, Text), ltNormal, Target, Server);
}

void EchoEx(int32_t LineType, const std::string&, const std::string& Target, const std::string& Text,
            int32_t Server)
{
    // Tested before the cast, since a script may pass any number. ltSnippet is the highest kind
    // accepted and 0 the lowest; -1 or a number above ltSnippet becomes ltNormal.
    const TLineType kind = LineType >= 0 && LineType <= ltSnippet ? TLineType(LineType) : ltNormal;
    EchoLine(Text, kind, Target, Server);
}

// ---- windows -------------------------------------------------------------------

void SetTitle(const std::string& Text)
{
    const QString title = QString::fromStdString(Text);
    QApplication::setApplicationDisplayName(title);
    if (TMainWindowServices* main = MainWindowServices())
        main->SetTitle(title);
}

void FlashTopic(TServer& Server, const std::string& Channel)
{
    TChannel* c = Joined(Server, Channel);
    if (c && c->Window && !c->Topic.empty())
        FlashWindowTopic(c->Window);
}

void ScrollTopic(TServer& Server, const std::string& Channel)
{
    TChannel* c = Joined(Server, Channel);
    if (c && c->Window)
        ScrollWindowTopic(c->Window);
}

void Channel(const std::string& Name)
{
    ISessionWindows* windows = SessionWindows();
    if (!windows)
        return;
    // A script with a session stays with it: when Name is not joined there, nothing is shown and
    // the last chat window is not tried. The fallback below ignores Name and shows the channel of
    // that window.
    if (TServer* s = FindSession(ScriptServerId)) {
        if (Joined(*s, Name))
            windows->ShowChannelProperties(s, Name);
        return;
    }
    TMainWindowServices* main = MainWindowServices();
    auto* chat = qobject_cast<TFrmChannel*>(main ? main->LastChatWindow() : nullptr);
    if (chat && chat->Server())
        windows->ShowChannelProperties(chat->Server(), chat->Name);
}

void AddFavorite(const std::string& Name, const std::string& Description, const std::string& Network, bool Direct)
{
    AddFavouriteChannel(Name, Description, Network, Direct);
}

void SetIcon(const std::string& FileName)
{
    // Without this test a wrong file name would replace the present icon with an empty one.
    if (FileName.empty() || !QFileInfo::exists(QString::fromStdString(FileName)))
        return;
    const QIcon icon(QString::fromStdString(FileName));
    QApplication::setWindowIcon(icon);
    if (TMainWindowServices* main = MainWindowServices())
        main->SetIcon(icon);
}

void SetCaption(TServer& Server, const std::string& Window, const std::string& Caption)
{
    TWindow* w = Server.Windows ? Server.Windows->FindWindow(Window) : nullptr;
    // The transfer form goes first, so a window that has both forms gets the caption on FileForm.
    // Either pointer may be null, hence the test below.
    QWidget* form = !w ? nullptr : w->FileForm ? w->FileForm.data() : w->Form.data();
    if (form)
        form->setWindowTitle(QString::fromStdString(Caption));
}

namespace {
// Runs Act on the window list of the active window's session.
template <class Act>
void OnActive(Act act)
{
    // The session is looked up at the moment of the call. act has finished when OnActive returns,
    // which lets the lambdas below capture the window name by reference.
    TServer* s = FindActiveServer();
    if (s && s->Windows)
        act(*s->Windows);
}
} // namespace

void Close(const std::string& Window) { OnActive([&](TWindowlist& l) { l.CloseWindow(Window); }); }
void CloseEx(TServer& Server, const std::string& Window)
{
    if (Server.Windows)
        Server.Windows->CloseWindow(Window);
}
void minimize(const std::string& Window) { OnActive([&](TWindowlist& l) { l.MinimizeWindow(Window); }); }
void maximize(const std::string& Window) { OnActive([&](TWindowlist& l) { l.MaximizeWindow(Window); }); }
void restore(const std::string& Window) { OnActive([&](TWindowlist& l) { l.RestoreWindow(Window); }); }
void minimizeEx(TServer& Server, const std::string& Window)
{
    if (Server.Windows)
        Server.Windows->MinimizeWindow(Window);
}
void maximizeEx(TServer& Server, const std::string& Window)
{
    if (Server.Windows)
        Server.Windows->MaximizeWindow(Window);
}
void restoreEx(TServer& Server, const std::string& Window)
{
    if (Server.Windows)
        Server.Windows->RestoreWindow(Window);
}

void tile()
{
    if (TMainWindowServices* main = MainWindowServices())
        main->TileWindows();
}

void Cascade()
{
    if (TMainWindowServices* main = MainWindowServices())
        main->CascadeWindows();
}

int32_t GetActiveWindowType()
{
    TMainWindowServices* main = MainWindowServices();
    TFtmIRC* chat = main ? main->LastChatWindow() : nullptr;
    if (!chat)
        return 5;
    if (qobject_cast<TFrmChannel*>(chat))
        return 0;
    if (qobject_cast<TFrmQuery*>(chat))
        return 1;
    if (qobject_cast<TFrmDCCChat*>(chat))
        return 2;
    // Asked last, after the kinds that are told by their class; a chat window of no known kind
    // counts as 5 too.
    return chat->IsStatusWindow() ? 4 : 5;
}

std::string GetStyle() { return "None"; }

// ---- the colour set ------------------------------------------------------------

namespace {

struct TColourSlot {
    std::string_view Key;
    platform::TColor Default;
};

// A slot number is a position in this array, so the order is fixed for scripts: 0 is "action", 3
// is "Info", 29 is "ownnick". The array has ColourSlotCount elements whatever is listed; with an
// entry too few it would still compile and end in a slot with an empty key, so count and table
// change together.
const std::array<TColourSlot, ColourSlotCount> ColourSlots = {{
    {"action", 0x800080},   {"CTCP", 0x0000FF},    {"Highlight", 0x000080}, {"Info", 0x800000},
    {"info2", 0x008000},    {"Invite", 0x008000},  {"Join", 0x008000},      {"Kick", 0x008000},
    {"mode", 0x008000},     {"nick", 0x008000},    {"normal", platform::clWindowText},
    {"notice", 0x000080},   {"notify", 0x800000},  {"other", 0x800080},     {"own", platform::clWindowText},
    {"part", 0x008000},     {"quit", 0x800000},    {"topic", 0x008000},     {"wallops", 0x800080},
    {"whois", 0x800000},    {"server", 0x800000},  {"error", 0x0000FF},     {"dcc", 0x0080FF},
    {"nicklist", platform::clWindow},             {"nicklisttext", platform::clWindowText},
    {"commandline", platform::clWindow},          {"commandlinetext", platform::clWindowText},
    {"aviewer", platform::clWindow},              {"allnicks", platform::clWindowText},
    {"ownnick", platform::clWindowText},
}};

} // namespace

std::string GetBCol(int32_t Slot)
{
    if (Slot < 0 || Slot >= ColourSlotCount)
        return {};
    const TColourSlot& slot = ColourSlots[size_t(Slot)];
    TUserProfile* profile = CurrentProfile();
    const platform::TColor colour = profile ? profile->ReadInteger("ColorSet", slot.Key, slot.Default) : slot.Default;
    return ColorToCodeText(colour);
}

// Gives the control character alone. substr(0, 1) of an empty code is an empty text and does not
// throw.
std::string GetBColPref(int32_t Slot) { return GetBCol(Slot).substr(0, 1); }

std::string GetCol(int32_t Slot)
{
    const std::string code = GetBCol(Slot);
    // A slot out of range must leave here: substr(1) on an empty text throws.
    if (code.empty())
        return {};
    // Drops the control character; \x04, which marks hexadecimal digits, becomes "#". A code of
    // \x04 and FF8000 gives "#FF8000", one of \x03 and 4 gives "4".
    return (code[0] == '\x04' ? "#" : "") + code.substr(1);
}

int32_t GetSysColors() { return ScreenColorDepth(); }

// ---- dialogs -------------------------------------------------------------------

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

std::string PromptEx(const std::string& Prompt, const std::string& Caption, const std::string& Default)
{
    QInputDialog box;
    box.setWindowTitle(Q(Caption));
    box.setLabelText(Q(Prompt));
    box.setTextValue(Q(Default));
    box.setWindowModality(Qt::ApplicationModal);
    // An accepted empty box gives an empty text, not Default. A script cannot tell cancelling from
    // accepting the default unchanged.
    return box.exec() == QDialog::Accepted ? box.textValue().toStdString() : Default;
}

std::string Prompt(const std::string& Text) { return PromptEx(Text, "Kelvarn Input", ""); }

std::string hFile(const std::string& Title, const std::string& FileName, const std::string& Filter)
{
    QFileDialog box(nullptr, Q(Title));
    box.setFileMode(QFileDialog::ExistingFile);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setNameFilter(Q(QtFileFilter(Filter)));
    if (!FileName.empty())
        box.selectFile(Q(FileName));
    // The list is tested before first() is called, which needs at least one element.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return {};
    return QFileInfo(box.selectedFiles().first()).absoluteFilePath().toStdString();
}

// The result is the full name of a chosen file, as from hFile, and not a folder; sDir asks for a
// folder.
std::string Dir(const std::string& Title, const std::string& FileName, const std::string& Filter)
{
    return hFile(Title, FileName, Filter);
}

std::string sDir(const std::string& Title, const std::string& Folder)
{
    QFileDialog box(nullptr, Q(Title), Q(Folder));
    box.setFileMode(QFileDialog::Directory);
    box.setOption(QFileDialog::ShowDirsOnly);
    box.setOption(QFileDialog::DontUseNativeDialog);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return {};
    return QFileInfo(box.selectedFiles().first()).absoluteFilePath().toStdString();
}

} // namespace kelvscript
