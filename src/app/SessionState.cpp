#include "app/SessionState.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <vector>

#include "core/DispatchTables.h"
#include "core/SendPacer.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "ui/ChatWindows.h"
#include "ui/ControlCodes.h"
#include "ui/FtmIRCSource.h"
#include "ui/ServerControl.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"

namespace {

std::string CurrentStateFile()
{
    const TUserProfile* profile = CurrentProfile();
    return profile ? StateFileOf(profile->GetFileName()) : "";
}

// The value of every line of Section, in file order.
std::vector<std::string> SectionValues(const rtl::TIniFile& ini, const std::string& section)
{
    rtl::TStringList lines;
    ini.ReadSectionValues(section, lines);
    std::vector<std::string> values;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        const size_t eq = line.find('=');
        values.push_back(eq == std::string::npos ? "" : line.substr(eq + 1));
    }
    return values;
}

// A section name that INI files can hold: "%", "]" and line-break codes
// become "%" and two hex digits.
std::string SectionName(const std::string& Name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    r.reserve(Name.size());
    for (char c : Name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '%' || c == ']' || c == '\r' || c == '\n' || c == '\0') {
            r += '%';
            r += hex[u >> 4];
            r += hex[u & 15];
        } else {
            r += c;
        }
    }
    return r;
}

// The section of Name in a state file: the encoded one, or the plain one
// an older file wrote.
std::string SectionToRead(const rtl::TIniFile& ini, const std::string& Name)
{
    const std::string encoded = SectionName(Name);
    if (encoded == Name || ini.SectionExists(encoded) || Name.find(']') != std::string::npos)
        return encoded;
    return Name;
}

void SaveWindow(rtl::TIniFile& ini, TFtmIRC* form)
{
    TServer* server = form->Server();
    if (!server)
        return;
    // Every section is kept under the host the session connects to, which
    // stays the same across logons; a status window is known by that host.
    const std::string host = server->ConnectHost();
    const std::string name = form->IsStatusWindow() ? host : form->Name;
    const int n = form->History.Count();
    // The newest lines, keyed by their place in the history (0 the newest).
    const int last = std::min(n, SavedHistoryLines) - 1;
    for (int i = last; i >= 0; --i)
        if (!IsPasswordCommandLine(form->History[i]))
            ini.WriteString(SectionName(host + "_CMDLN_" + name), rtl::IntToStr(i), form->History[i]);

    const bool dcc = qobject_cast<TFrmDCCChat*>(form) != nullptr;
    if (!dcc && !qobject_cast<TFrmQuery*>(form))
        return;
    const std::string section = SectionName(host + "_LSTTXT_" + (dcc ? "@" : "") + form->Name);
    auto& lines = form->Viewer->Lines;
    const int count = lines.Count();
    for (int i = count - 1; i >= std::max(0, count - SavedLastLines); --i)
        if (lines[i].Kind() != ltSnippet)
            ini.WriteString(section, rtl::IntToStr(i), StripCodes(lines[i].Text()));
}

} // namespace

std::string StateFileOf(const std::string& ProfileFile)
{
    return ProfileFile.empty() ? "" : rtl::ChangeFileExt(ProfileFile, ".state");
}

bool StateInfoOn(const TUserProfile* Profile, bool Missing)
{
    if (!Profile)
        return false;
    // At start-up a profile without the key restores the last session.
    if (Missing && !Profile->Holds(kStateInfo))
        return true;
    return Profile->ReadKey(kStateInfo);
}

bool IsPasswordCommandLine(std::string_view Line)
{
    size_t start = 0;
    while (start < Line.size() && start < 2 && Line[start] == '/')
        ++start;
    if (start == 0)
        return false;
    const std::string rest(Line.substr(start));
    auto arg = [&](int i) { return rtl::LowerCase(WordOf(rest, i + 1)); };
    const std::string c = arg(0);
    if (c.empty())
        return false;
    if (c == "pass" || c == "oper" || c == "identify")
        return true;
    if ((c == "raw" || c == "quote") && (arg(1) == "pass" || arg(1) == "oper"))
        return true;
    // server host port password; join channels keys
    if ((c == "server" || c == "nserver") && !arg(3).empty())
        return true;
    if ((c == "join" || c == "j") && !arg(2).empty())
        return true;
    if ((c == "nickserv" || c == "ns") && (arg(1) == "identify" || arg(1) == "ghost" || arg(1) == "register"))
        return true;
    if ((c == "msg" || c == "m" || c == "notice") && (arg(1) == "nickserv" || arg(1) == "nickserv@services") &&
        (arg(2) == "identify" || arg(2) == "ghost" || arg(2) == "register"))
        return true;
    return false;
}

void RestoreSession()
{
    const std::string file = CurrentStateFile();
    if (file.empty() || !rtl::FileExists(file)) {
        SetCurrentServer(NewServerWindow(CurrentProfile()));
        return;
    }
    const rtl::TIniFile state(file);
    if (!state.SectionExists("servers"))
        return;
    const std::vector<std::string> hosts = SectionValues(state, "servers");
    for (size_t i = 0; i < hosts.size(); ++i) {
        const std::string& host = hosts[i];
        const std::string section = SectionToRead(state, host);
        const std::string profile = state.ReadString(section, "profile", "");
        std::string port = "6667";
        if (!profile.empty() && rtl::FileExists(profile))
            port = rtl::TIniFile(profile).ReadString("irc", "port", "6667");
        // The profile's password goes with the session only to the
        // profile's own server (the session decides), never to another
        // host the state file names.
        const std::string password;
        const TUserProfile* current = CurrentProfile();
        const bool other = !profile.empty() && current && !rtl::SameText(profile, current->GetFileName());
        TServer* server = nullptr;
        if (i == 0) {
            server = other ? ConnectServer(host, port, profile, password) : NewServerWindow(CurrentProfile());
            SetCurrentServer(server);
        } else {
            server = ConnectServer(host, port, profile, password);
        }
        if (server) {
            for (int j = 0;; ++j) {
                const std::string chan = state.ReadString(section, "Chan" + rtl::IntToStr(j), "");
                if (chan.empty())
                    break;
                // A name that is no one channel (JOIN 0 leaves them all) is
                // not joined.
                if (IsJoinableChannel(WordOf(chan, 1)))
                    server->JoinOnLogon.Add(chan);
            }
        }
        SleepWithMessages(500);
    }
}

void LoadCommandHistory(const std::string& Server, const std::string& Window, rtl::TStringList& History)
{
    if (!StateInfoOn(CurrentProfile(), false))
        return;
    const std::string file = CurrentStateFile();
    if (!rtl::FileExists(file))
        return;
    const rtl::TIniFile state(file);
    const std::vector<std::string> values = SectionValues(state, SectionToRead(state, Server + "_CMDLN_" + Window));
    History.Clear();
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        History.Add(*it);
}

void DoLastLines(TGConsole* Console, const std::string& Server, const std::string& Window)
{
    if (!Console || !StateInfoOn(CurrentProfile(), false))
        return;
    const std::string file = CurrentStateFile();
    if (!rtl::FileExists(file))
        return;
    const rtl::TIniFile state(file);
    const std::vector<std::string> values = SectionValues(state, SectionToRead(state, Server + "_LSTTXT_" + Window));
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        Console->Lines.AddLine(StripCodes(*it), ltSnippet, false);
}

void SaveSessionState(QMdiArea* Area)
{
    if (!StateInfoOn(CurrentProfile(), false) || !AllServers)
        return;
    const std::string file = CurrentStateFile();
    if (file.empty())
        return;
    // Channel keys and profile paths: readable by the owner only.
    rtl::TIniFile ini(file, true);
    rtl::TIniBatch batch(ini);
    rtl::TStringList sections;
    ini.ReadSections(sections);
    std::vector<std::string> all;
    for (int i = 0; i < sections.Count(); ++i)
        all.push_back(sections[i]);
    ini.EraseSections(all);

    for (int i = 0; i < AllServers->Count(); ++i) {
        TServer* server = AllServers->GetServer(i);
        // The host to connect to again, not the name the server gave itself.
        const std::string host = server->ConnectHost();
        ini.WriteString("servers", rtl::IntToStr(i), host);
        const std::string section = SectionName(host);
        ini.WriteString(section, "profile", server->GetProfile() ? server->GetProfile()->GetFileName() : "");
        if (!server->Channels)
            continue;
        // The keys count on without gaps: the reader stops at the first
        // missing one.
        int j = 0;
        for (int k = 0; k < server->Channels->Count(); ++k) {
            const TChannel* chan = server->Channels->Items(k);
            if (!IsJoinableChannel(chan->Name))
                continue;
            ini.WriteString(section, "Chan" + rtl::IntToStr(j++),
                            chan->Key.empty() ? chan->Name : chan->Name + " " + chan->Key);
        }
    }
    if (!Area)
        return;
    // A window that cannot be saved costs its own lines, not the file.
    const auto save = [&](TFtmIRC* form) {
        try {
            SaveWindow(ini, form);
        } catch (const rtl::Exception&) {
        }
    };
    for (QMdiSubWindow* sub : Area->subWindowList())
        if (auto* form = qobject_cast<TFtmIRC*>(sub->widget()))
            save(form);
    // Channel windows that have not come up yet have no frame.
    for (QObject* child : Area->children())
        if (auto* form = qobject_cast<TFtmIRC*>(child); form && form->AwaitingFrame())
            save(form);
}
