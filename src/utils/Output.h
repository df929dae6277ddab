// The entry points every printed line goes through. The windows install the
// routing at start-up; until then (and in tests without windows) lines go to
// whatever sink is installed, or nowhere.
#pragma once

#include <string>

#include "utils/LineTypes.h"

class TServer;
class TWindow;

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
