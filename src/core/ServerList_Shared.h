// What the handler files of the session share: the output of lines that
// the swear filter may hide, profile reads at the point of use, and small
// tests of names.
#pragma once

#include <string>

#include "core/ProfileKeys.h"
#include "utils/LineTypes.h"

class TChannel;
class TServer;
class TWindow;

namespace handlers {

// The session is not the one of the active chat window.
bool Foreign(TServer& s);
bool Ignored(TServer& s, const std::string& Nick, const std::string& UserHost, int Kind);
bool ProfileBool(TServer& s, const TKey<bool>& Key);
int ProfileInt(TServer& s, const TKey<int32_t>& Key);
// The channel's de-noise switch.
bool DeNoise(TServer& s, const std::string& Channel);
// Each prints nothing for a line the swear filter hides.
void ToActive(TServer& s, const std::string& Text, TLineType Kind);
void ToStatus(TServer& s, const std::string& Text, TLineType Kind);
// The active window when the profile's switch is on, else the status window.
void ToActiveOrStatus(TServer& s, const TKey<bool>& Key, const std::string& Text, TLineType Kind);
void ToWindow(TServer& s, TWindow* Window, const std::string& Text, TLineType Kind);
void ToNamed(TServer& s, const std::string& Name, const std::string& Text, TLineType Kind);
void ToTarget(TServer& s, const std::string& Name, const std::string& Text, TLineType Kind);
// Refreshes the channel window's caption.
void Caption(TChannel* Channel);
// DisplayNick of the session's list.
std::string Shown(TServer& s, const std::string& Nick, bool Coloured, const std::string& Channel);
// Starts with "#" or "&".
bool IsChannelName(const std::string& Name);

} // namespace handlers

// One channel name a client may join: a channel prefix, no blank, comma,
// colon, bell or control character, at most 200 bytes.
bool IsWellFormedChannel(const std::string& Name);
