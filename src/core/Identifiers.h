// The plain dollar substitutions: the event texts of joins, parts, quits
// and actions from EventIdentifiers, and the double-click commands and
// filter words from the script context of the active window.
//
// One pass over the template: each identifier written in it is replaced by
// its value, and a value is inserted as it is, never searched again (a
// reason or a nick holding "$chan" stays as the server sent it).
#pragma once

#include <string>

class TServer;

// The values of the server event being shown; the handlers fill it just
// before they expand an event text.
struct TIdentifiers {
    std::string nick;
    std::string address;
    std::string text;
    std::string reason;
    std::string rrb;
    std::string lrb;
    std::string chan;
};
extern TIdentifiers EventIdentifiers;

// What the substitutions need of the windows: the active window's session
// and the script context they set before they run configured commands.
// The front installs it; without one every value is empty.
class IIdentifierContext {
public:
    virtual ~IIdentifierContext() = default;
    virtual TServer* ActiveServer() = 0;
    virtual TServer* ScriptServer() = 0;
    virtual std::string ScriptChan() = 0;
    virtual std::string ScriptUser() = 0;
};
// Installs the context (nullptr removes it); returns the one it replaces.
IIdentifierContext* SetIdentifierContext(IIdentifierContext* Context);

// $nick $address $text $reason $rrb $lrb $server $chan $me, without case,
// also where more letters follow ("$nickname" gives the nick and "name").
void ExpandEventIdentifiers(const std::string& Text, std::string& Result);
// $nick $server $chan $me from the script context.
void ExpandContextIdentifiers(const std::string& Text, std::string& Result);

void GetContextNick(std::string& Result);
void GetContextChannel(std::string& Result);
// The server name of the script context's session; empty without one.
void GetContextServer(std::string& Result);
