#include "ui/ServerControl.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <memory>
#include <vector>

#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/ChatWindows.h"
#include "ui/MainWindowLink.h"
#include "ui/SessionWidgets.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"

namespace {

std::string AbsolutePath(const std::string& path)
{
    // Relative paths are taken from the working directory. Links are not resolved, so two links to
    // one file compare as different.
    return rtl::FromQString(QFileInfo(rtl::ToQString(path)).absoluteFilePath());
}

// The status window was made with the session, before it had a host: it
// takes the host as its name and that host's saved history now.
void SettleStatusWindow(TServer* server)
{
    TFtmIRC* status = StatusWindowOf(server);
    if (!status)
        return;
    status->Name = server->Host;
    // Loads only into an empty history, so lines already entered in this window are kept.
    if (status->History.Count() == 0)
        MainWindowLink()->LoadCommandHistory(server->Host, server->Host, status->History);
}

// The new session's connection data, its status window, then the connect.
TServer* OpenSession(TUserProfile* profile, const std::string& host, int32_t port,
                     const std::string& password, bool connect)
{
    if (!AllServers)
        return nullptr;
    TServer* server = AllServers->AddServer(profile);
    // Host must be set before SettleStatusWindow, which names the window and picks the saved
    // history by it.
    server->Host = host;
    server->Port = port;
    SettleStatusWindow(server);
    BringUpStatusWindow(server);
    server->Password = password;
    // Any letter case of the profile's server counts as the same host; without a profile this is
    // false.
    server->UseProfilePassword = profile && rtl::SameText(host, profile->Server());
    if (connect)
        server->Connect();
    return server;
}

bool CheckedPort(const std::string& text, int32_t& port)
{
    if (ParsePort(text, port))
        return true;
    EchoActive("* Invalid port: " + text, ltError);
    return false;
}

} // namespace

bool ParsePort(std::string_view Text, int32_t& Port)
{
    // Parses into a local so that Port keeps its old value on failure. " 6667 " gives 6667, while
    // "70000" and "-1" fail; 0 passes.
    int32_t value = 0;
    if (!rtl::TryStrToInt(rtl::Trim(std::string(Text)), value) || value < 0 || value > 65535)
        return false;
    Port = value;
    return true;
}

void BringUpStatusWindow(TServer* Server)
{
    if (TFrmStatus* status = StatusWindowOf(Server))
        status->BringUp();
}

TServer* NewServerWindow(TUserProfile* Profile)
{
    if (!AllServers)
        return nullptr;
    TServer* server = AllServers->AddServer(Profile);
    SettleStatusWindow(server);
    BringUpStatusWindow(server);
    return server;
}

TServer* NewServerWindowAt(const std::string& Host, const std::string& Port,
                           const std::string& Password, bool Connect)
{
    int32_t port = 0;
    if (!CheckedPort(Port, port))
        return nullptr;
    return OpenSession(CurrentProfile(), Host, port, Password, Connect);
}

// An empty result tells ConnectServer to stay on the current profile. "work" becomes "work.dat",
// while "Work.DAT" keeps its ending because the test ignores case.
std::string SessionProfileFile(const std::string& ProfileFile)
{
    if (ProfileFile.empty())
        return "";
    std::string file = rtl::NormalizePath(ProfileFile);
    if (rtl::LowerCase(rtl::ExtractFileExt(file)) != ".dat")
        file += ".dat";
    if (!rtl::FileExists(rtl::FindPathNoCase(file)))
        file = ProfilesFolder + file;
    // Takes the spelling found on disk, so the test and the later load work on a case-sensitive
    // file system.
    file = rtl::FindPathNoCase(file);
    if (!rtl::FileExists(file))
        return "";
    const TUserProfile* current = CurrentProfile();
    if (current && rtl::SameText(AbsolutePath(file), AbsolutePath(current->GetFileName())))
        return "";
    return file;
}

TServer* ConnectServer(const std::string& Host, const std::string& Port,
                       const std::string& ProfileFile, const std::string& Password)
{
    int32_t port = 0;
    if (!CheckedPort(Port, port))
        return nullptr;
    const std::string file = SessionProfileFile(ProfileFile);
    if (file.empty())
        return OpenSession(CurrentProfile(), Host, port, Password, true);
    // The session holds its own profile (as may CurrentProfile later).
    auto profile = std::make_shared<TUserProfile>();
    profile->LoadFromFile(file);
    return OpenSession(profile.get(), Host, port, Password, true);
}

// ---- irc:// addresses ---------------------------------------------------------

namespace {

constexpr size_t kMaxChannelBytes = 200;

bool IsChannelPrefix(char c) { return c == '#' || c == '&' || c == '+' || c == '!'; }

std::string ChannelOf(std::string part)
{
    // Decoded before the cuts below, so a "%2C" or "%20" in the address ends the name just as a
    // plain comma or blank does.
    part = QUrl::fromPercentEncoding(QByteArray::fromStdString(part)).toStdString();
    // "#chan,0" becomes "#chan".
    if (part.size() >= 2 && part[part.size() - 2] == ',' && (part.back() == '0' || part.back() == '1'))
        part.resize(part.size() - 2);
    size_t end = 0;
    while (end < part.size() && part[end] != ',' && part[end] != ' ' &&
           static_cast<unsigned char>(part[end]) >= 0x20 && part[end] != 0x7F)
        ++end;
    // The limit applies before a "#" is added, so the result can hold 201 bytes.
    part.resize(std::min(end, kMaxChannelBytes));
    if (part.empty())
        return "";
    if (!IsChannelPrefix(part[0]))
        part.insert(part.begin(), '#');
    // A prefix with nothing behind it names no channel.
    return part.size() > 1 ? part : "";
}

} // namespace

TIrcAddress ParseIrcAddress(std::string_view Url)
{
    TIrcAddress a;
    std::string rest = GetURLHost(Url);
    // The password is split off before the port is sought, so a ":" in it does no harm:
    // "a:b@host:7000" gives "a:b", "host" and 7000.
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
        a.Password = rest.substr(0, at);
        rest.erase(0, at + 1);
    }
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        int32_t port = 0;
        // ParsePort accepts 0, which is no port to connect to, so the default stays for it too.
        if (ParsePort(rest.substr(colon + 1), port) && port > 0)
            a.Port = port;
        rest.erase(colon);
    }
    a.Host = rest;

    // The channel: after the last "/" behind the host.
    const size_t slashes = Url.find("//");
    const size_t hostStart = slashes == std::string_view::npos ? 0 : slashes + 2;
    const size_t path = Url.find('/', hostStart);
    if (path != std::string_view::npos)
        a.Channel = ChannelOf(std::string(Url.substr(Url.rfind('/') + 1)));
    return a;
}
