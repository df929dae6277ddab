// The client's script functions: one plain routine per function of the
// script unit "kelvIRCScript" (RAI2IRCScript.h registers them).
//
// A routine that acts on a connection takes the live session; the adapter
// has turned the script's ServerID into it and calls nothing for 0 or for
// a session that is gone. A routine whose result makes sense without a
// session (GetIRCTime, SendCTCPReply) takes a pointer that may be null.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Registry.h"
#include "rtl/SysUtils.h"

class TServer;
class Variant;

namespace kelvscript {

// The live session a ServerID names; null for 0 and for one that is gone.
TServer* FindSession(int32_t ServerID);
// A registry root as scripts pass it: HKEY_CURRENT_USER and the other roots
// are numbers of 2^31 and more, read as a whole number wider than 32 bits
// (a negative Integer gives its 32-bit pattern); a fraction or a number
// outside -2^31 .. 2^32 - 1 raises the range error.
rtl::HKEY RegistryRoot(const Variant& Value);

// ---- connections -------------------------------------------------------------
void Nserver(const std::string& Host, const std::string& ProfileFile, int32_t Port);
void NServerEx(const std::string& Host, const std::string& ProfileFile, const std::string& Password,
               int32_t Port);
void Server(const std::string& Host, const std::string& Password, int32_t Port);
void ServerEx(const std::string& Host, const std::string& Spare, const std::string& Password, int32_t Port);
void Cmd(TServer& Server, const std::string& Line);
// Raw and Quote: one line, unchanged (the send cuts at CR, LF and NUL).
void Quote(TServer& Server, const std::string& Line);
int32_t ActiveServer();
std::string Me();
std::string GetServerName(TServer& Server);
std::string GetNetwork(const std::string& Host);
std::string GetNetworkEx(TServer& Server);
bool ServerISIRCX(TServer& Server);
std::string GetProfileFile(TServer& Server);
std::string GetProfile();
bool NewbieMode(TServer& Server);
// Milliseconds since Server's logon; the plain tick count without one.
int32_t GetIRCTime(TServer* Server);
std::string MyHost(TServer& Server);
std::string MyIP(TServer& Server);
std::string AwayReason(TServer& Server);
bool AmAway(TServer& Server);
bool IsPagerOn(TServer& Server);
void DNS(TServer& Server, const std::string& Target);
std::string GetFunctionNames();
bool FunctionExists(const std::string& Name);

// ---- messages ----------------------------------------------------------------
void Say(const std::string& Text);
void Act(const std::string& Text);
void Msg(TServer& Server, const std::string& Target, const std::string& Text);
void AMe(TServer& Server, const std::string& Text);
void AMsg(TServer& Server, const std::string& Text);
void Onotice(TServer& Server, const std::string& Channel, const std::string& Text);
void CTCP(TServer& Server, const std::string& Nick, const std::string& Command, const std::string& Message);
// Server null: the session of the active window.
void SendCTCPReply(const std::string& Nick, const std::string& CtcpType, const std::string& Text, TServer* Server);
void Query(TServer& Server, const std::string& Nick);
void DCCChat(TServer& Server, const std::string& Nick);
void DCCSend(TServer& Server, const std::string& Nick, const std::string& FileName);
void Join(TServer& Server, const std::string& Channel, const std::string& Key);
void Kick(TServer& Server, const std::string& Channel, const std::string& Nick, const std::string& Reason);

// ---- output ------------------------------------------------------------------
void Write(const std::string& Text);

// ---- time --------------------------------------------------------------------
rtl::TDateTime UTC();
std::string NetBeats();
std::string GetNetBeats(rtl::TDateTime DateTime, int32_t Decimals);
// The system's millisecond tick count, as a 32-bit number that wraps.
int32_t GetTickCount();
int32_t AppTime();
// Waits with messages running; 0 or less: one pass of the message loop.
void Sleep(int32_t Milliseconds);
std::string Duration(int32_t Milliseconds);
std::string NiceDate(rtl::TDateTime DateTime);
std::string GetTimeZone();
std::string GetTimeZoneLong();
rtl::TDateTime UnixTimeToDateTime(double Seconds, bool AsUTC);

} // namespace kelvscript
