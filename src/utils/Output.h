// The entry points every printed line goes through. The windows install the
// routing at start-up; until then (and in tests without windows) lines go to
// whatever sink is installed, or nowhere.
#pragma once

#include <cstdint>
#include <string>

#include "utils/LineTypes.h"

class TServer;
class TWindow;

// The picture of the main window's connection pane.
enum class TConnectionPicture : uint8_t { Unchanged, Connected, Disconnected };

class IOutputRouting {
public:
    virtual ~IOutputRouting() = default;

    virtual void EchoActive(const std::string& text, TLineType kind) = 0;
    virtual void EchoActiveOnce(const std::string& text, TLineType kind) = 0;
    virtual void EchoStatus(TServer* server, const std::string& text, TLineType kind) = 0;
    virtual void EchoStatusOnce(TServer* server, const std::string& text, TLineType kind) = 0;
    virtual void EchoChannels(TServer* server, const std::string& text, TLineType kind) = 0;
    virtual void EchoChannelsOnce(TServer* server, const std::string& text, TLineType kind) = 0;
    virtual bool EchoTarget(const std::string& text, TLineType kind, const std::string& target,
                            TServer* server) = 0;
    virtual bool EchoNamedWindow(const std::string& text, TLineType kind,
                                 const std::string& target, TServer* server) = 0;
    virtual void EchoWindow(TWindow* window, const std::string& text, TLineType kind) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // The connection pane (the Status pane of the main window's status bar):
    // its caption becomes Text as it stands (no clearing timer), its picture
    // becomes Picture unless that is Unchanged; the pane is repainted.
    virtual void SetConnectionPane(const std::string& text, TConnectionPicture picture) = 0;
};

// Installs the routing (nullptr removes it); returns the one it replaces.
IOutputRouting* SetOutputRouting(IOutputRouting* routing);
IOutputRouting* OutputRouting();

void EchoActive(const std::string& text, TLineType kind);
void EchoActiveOnce(const std::string& text, TLineType kind);
void EchoStatus(TServer* server, const std::string& text, TLineType kind);
void EchoStatusOnce(TServer* server, const std::string& text, TLineType kind);
void EchoChannels(TServer* server, const std::string& text, TLineType kind);
void EchoChannelsOnce(TServer* server, const std::string& text, TLineType kind);
bool EchoTarget(const std::string& text, TLineType kind, const std::string& target,
                TServer* server);
bool EchoNamedWindow(const std::string& text, TLineType kind, const std::string& target,
                     TServer* server);
void EchoWindow(TWindow* window, const std::string& text, TLineType kind);
void SetStatusText(const std::string& text);
void SetConnectionPane(const std::string& text, TConnectionPicture picture);
