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
namespace commands {
// "PRIVMSG" or "NOTICE" to Target with Text, in as many lines as the
// protocol's 512 bytes ask for (no UTF-8 sequence is split).
void SendMessagePieces(TServer* Server, const std::string& Command, const std::string& Target,
                       const std::string& Text);
} // namespace commands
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

// ---- the client, windows and utilities -------------------------------------------
// The options page a word or a number names: a number n gives n - 1 (the
// dialog opens a page beyond the last as the first), a word the first page
// from the second on whose keywords contain it; -1 for none.
constexpr int OptionPageCount = 23;
int OptionsPageIndex(const std::string& Args);
// The option pages' keywords, by row: lower-case words separated by blanks.
extern const char* const OptionKeywords[OptionPageCount];

void CmdExit(TServer* Server, const std::string& Args);
void CmdOptions(TServer* Server, const std::string& Args);
void CmdHelp(TServer* Server, const std::string& Args);
void CmdLoad(TServer* Server, const std::string& Args);
void CmdRun(TServer* Server, const std::string& Args);
// Calls the export Procname of a shared library from the plug-ins or
// scripts folders (or the system's) with the C convention:
//   void Procname(intptr_t MainWindow, intptr_t ChatWindow, char* Data,
//                 char* Parms, bool Show, bool NoPause);
// the window ids of the handle table (0: none), Data the text after the
// export's name (at most 900 bytes, in a 901-byte buffer), Parms an empty
// 901-byte buffer, both flags false. A name without an extension gets
// ".so".
void CmdDll(TServer* Server, const std::string& Args);
void CmdDde(TServer* Server, const std::string& Args);
void CmdSplay(TServer* Server, const std::string& Args);
void CmdTimer(TServer* Server, const std::string& Args);
void CmdTimers(TServer* Server, const std::string& Args);
void CmdDns(TServer* Server, const std::string& Args);
void CmdFinger(TServer* Server, const std::string& Args);
void CmdIgnore(TServer* Server, const std::string& Args);
void CmdNotify(TServer* Server, const std::string& Args);
void CmdCline(TServer* Server, const std::string& Args);
void CmdClear(TServer* Server, const std::string& Args);
void CmdClearall(TServer* Server, const std::string& Args);
void CmdClose(TServer* Server, const std::string& Args);
void CmdMaximize(TServer* Server, const std::string& Args);
void CmdMinimize(TServer* Server, const std::string& Args);
void CmdRestore(TServer* Server, const std::string& Args);
void CmdTile(TServer* Server, const std::string& Args);
void CmdCascade(TServer* Server, const std::string& Args);
// The DCC commands reach the DCC side through core/DccOffers.h.
void CmdSend(TServer* Server, const std::string& Args);
void CmdDcc(TServer* Server, const std::string& Args);
void CmdChat(TServer* Server, const std::string& Args);
