// Opening and connecting server windows, the session of the active window
// (FindActiveServer, ui/Echoes.h) and the checks of commands that need a
// connection (CheckLoggedOn, CheckConnected, CheckNotDisconnected,
// core/ServerList.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ServerList.h"
#include "ui/Echoes.h"

class TUserProfile;

// Text is a decimal (or "$" hexadecimal) number from 0 to 65535.
bool ParsePort(std::string_view Text, int32_t& Port);

// A new session on Profile (its server and port) with its status window
// brought up; not connected.
TServer* NewServerWindow(TUserProfile* Profile);
// A new session on the current profile for Host and Port with Password
// (for this session only; the profile keeps its own); connects when
// Connect. The profile's stored password is sent only when Host is the
// profile's own server. A port that is not a number opens nothing: "* Invalid port: "
// is printed and the result is null.
TServer* NewServerWindowAt(const std::string& Host, const std::string& Port,
                           const std::string& Password, bool Connect);
// As NewServerWindowAt, always connecting, on the profile file ProfileFile
// (".dat" added; looked for as given, then in the profiles folder). A
// missing file, an empty name or the current profile's file give the
// current profile; any other file is loaded into a shared profile the
// session holds (freed when no session or CurrentProfile holds it).
TServer* ConnectServer(const std::string& Host, const std::string& Port,
                       const std::string& ProfileFile, const std::string& Password);
// The profile file ConnectServer uses for ProfileFile; empty for the
// current profile.
std::string SessionProfileFile(const std::string& ProfileFile);

// Shows a session's status window in front.
void BringUpStatusWindow(TServer* Server);

// An irc:// address: [password@]host[:port][/channel].
struct TIrcAddress {
    std::string Host;
    int32_t Port = 6667;
    std::string Password;
    std::string Channel; // one channel name, or empty
};
// Port 6667 when the port text is not a port number; the channel is the
// text after the last "/" behind the host, percent-decoded, without a
// trailing ",0" or ",1", cut at its first ",", blank or control character,
// with "#" in front when it has no channel prefix.
TIrcAddress ParseIrcAddress(std::string_view Url);
