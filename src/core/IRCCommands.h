// The built-in slash commands: one handler per command (names that share a
// handler share its routine), the helpers they have in common, and the
// masking of secrets typed in commands.
//
// Every handler takes the session of the window the command was typed in
// (or of the script or plug-in that ran it) and the text after the command
// word. The registry hands them only the first line of that text.
#pragma once

#include <string>

class TServer;

// ---- secrets in typed commands ------------------------------------------------

// A word after which a message to a bot or a service carries a password
// ("op", "ident", "addhost", "pass", "identify", "register", "ghost").
bool IsSecretWord(const std::string& Word);
// Line (a protocol line as typed) as it may be shown: the password of PASS
// and OPER, and whatever follows a secret word of a message or a services
// command, become "******". Masked tells whether anything was hidden.
std::string MaskSecrets(const std::string& Line, bool& Masked);
// The last line typed leaves its window's input history.
void ForgetTypedLine();

// ---- messaging -----------------------------------------------------------------
void CmdMsg(TServer* Server, const std::string& Args);
void CmdNotice(TServer* Server, const std::string& Args);
void CmdQuery(TServer* Server, const std::string& Args);
void CmdMe(TServer* Server, const std::string& Args);
void CmdSay(TServer* Server, const std::string& Args);
void CmdAmsg(TServer* Server, const std::string& Args);
void CmdAme(TServer* Server, const std::string& Args);
void CmdCtcp(TServer* Server, const std::string& Args);
void CmdPing(TServer* Server, const std::string& Args);
void CmdPage(TServer* Server, const std::string& Args);
void CmdWhisper(TServer* Server, const std::string& Args);
void CmdOnotice(TServer* Server, const std::string& Args);
void CmdWallops(TServer* Server, const std::string& Args);
void CmdLocops(TServer* Server, const std::string& Args);
void CmdOperwall(TServer* Server, const std::string& Args);
void CmdRaw(TServer* Server, const std::string& Args);
void CmdIson(TServer* Server, const std::string& Args);
void CmdNs(TServer* Server, const std::string& Args);
void CmdNickserv(TServer* Server, const std::string& Args);
void CmdChanserv(TServer* Server, const std::string& Args);
void CmdMemoserv(TServer* Server, const std::string& Args);

// ---- channels ------------------------------------------------------------------
void CmdJoin(TServer* Server, const std::string& Args);
void CmdCjoin(TServer* Server, const std::string& Args);
void CmdTopic(TServer* Server, const std::string& Args);
void CmdKick(TServer* Server, const std::string& Args);
void CmdBan(TServer* Server, const std::string& Args);
void CmdMode(TServer* Server, const std::string& Args);
void CmdUmode(TServer* Server, const std::string& Args);
void CmdProp(TServer* Server, const std::string& Args);
void CmdAccept(TServer* Server, const std::string& Args);
void CmdNames(TServer* Server, const std::string& Args);
void CmdWho(TServer* Server, const std::string& Args);
void CmdChannel(TServer* Server, const std::string& Args);
void CmdFlashtopic(TServer* Server, const std::string& Args);
void CmdScrolltopic(TServer* Server, const std::string& Args);
void CmdList(TServer* Server, const std::string& Args);
void CmdLastspoke(TServer* Server, const std::string& Args);

// ---- users and away state ------------------------------------------------------
void CmdWhois(TServer* Server, const std::string& Args);
void CmdWi(TServer* Server, const std::string& Args);
void CmdWii(TServer* Server, const std::string& Args);
void CmdKline(TServer* Server, const std::string& Args);
void CmdAway(TServer* Server, const std::string& Args);
void CmdBack(TServer* Server, const std::string& Args);
void CmdAaway(TServer* Server, const std::string& Args);
void CmdAback(TServer* Server, const std::string& Args);
void CmdNick(TServer* Server, const std::string& Args);
void CmdAnick(TServer* Server, const std::string& Args);

// ---- servers -------------------------------------------------------------------
void CmdServer(TServer* Server, const std::string& Args);
void CmdNserver(TServer* Server, const std::string& Args);
void CmdQuit(TServer* Server, const std::string& Args);
void CmdDisconnect(TServer* Server, const std::string& Args);
