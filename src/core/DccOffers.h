// What the DCC commands (dcc, chat, send) ask of the DCC side: the send
// dialog and the offers of a chat or a file. The DCC side installs itself
// here; while none is installed the commands print "* DCC is not
// available" and send nothing.
#pragma once

#include <string>

class TServer;

class IDccOffers {
public:
    virtual ~IDccOffers() = default;
    // The DCC send dialog of Server, with Nick and File filled in when
    // they are not empty.
    virtual void ShowDccSendDialog(TServer* Server, const std::string& Nick, const std::string& File) = 0;
    // Offers a chat to Nick. The command has already sent the NOTICE
    // "DCC Chat (<address>)".
    virtual void OfferDccChat(TServer* Server, const std::string& Nick) = 0;
    // Offers the existing file File to Nick.
    virtual void OfferDccSend(TServer* Server, const std::string& Nick, const std::string& File) = 0;
};

// Installs the DCC side (nullptr removes it); returns the one it replaces.
IDccOffers* SetDccOffers(IDccOffers* Offers);
IDccOffers* DccOffers();
