// The output routing: every printed line reaches a console through these
// routines, which only choose the target window (the active one, a
// session's status window, its channel windows, a window named by a target
// text, or one given window). The Once forms drop a line that would repeat
// the newest message of its console (letter case ignored).
#pragma once

#include <string>

#include "utils/Output.h"

class TFtmIRC;
class TServer;
class TWindow;

// The session of the active window (a chat window's, or a DCC-file
// window's transfer session); null when there is no active window.
TServer* FindActiveServer();

class TEchoes : public IOutputRouting {
public:
    void EchoActive(const std::string& text, TLineType kind) override;
    void EchoActiveOnce(const std::string& text, TLineType kind) override;
    void EchoStatus(TServer* server, const std::string& text, TLineType kind) override;
    void EchoStatusOnce(TServer* server, const std::string& text, TLineType kind) override;
    void EchoChannels(TServer* server, const std::string& text, TLineType kind) override;
    void EchoChannelsOnce(TServer* server, const std::string& text, TLineType kind) override;
    // A session whose host is Target (without case) wins; then a window of
    // that name of Server (or the active session); else the active window.
    bool EchoTarget(const std::string& text, TLineType kind, const std::string& target,
                    TServer* server) override;
    // Target with "." is Server's status window; else a window of that name
    // of Server (or the active session); else nothing.
    bool EchoNamedWindow(const std::string& text, TLineType kind, const std::string& target,
                         TServer* server) override;
    void EchoWindow(TWindow* window, const std::string& text, TLineType kind) override;
    // The text pane; it clears 4 seconds after its timer was first started.
    void SetStatusText(const std::string& text) override;
    void SetConnectionPane(const std::string& text, TConnectionPicture picture) override;
};
