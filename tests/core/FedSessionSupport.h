// A session logged on to no server at all: lines are fed to it as received
// text and what it sends is recorded. For the engines a session drives
// (notify list, user timers, pending actions).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "core/ServerList.h"
#include "rtl/Application.h"

namespace kvtest {

const std::string kFedProfile =
    "[IRC]\r\nnick=me\r\naltnick=me2\r\nUseIdent=0\r\nserver=irc.example.org\r\nport=6667\r\n";

class FedSession : public ::testing::Test {
protected:
    explicit FedSession(const std::string& extra = "") : profile_(kFedProfile + extra)
    {
        rtl::Application.SetExceptionHandler(
            [this](std::exception_ptr e) { errors_.push_back("* " + rtl::ExceptionMessage(e)); });
        s_ = new RecordingServer(&list_);
        s_->SetProfile(&profile_.Profile);
        s_->SetState(csLoggingOn);
        windows_.Active = s_;
        Receive(":irc.example.org 001 me :Welcome");
        output_.Lines.clear();
        s_->Sent.clear();
    }
    ~FedSession() override { rtl::Application.SetExceptionHandler(nullptr); }

    void Receive(const std::string& line) { s_->ReceiveText(line + "\r\n"); }
    std::vector<std::string> Sent() const { return s_->SentLines(); }
    // The texts printed in the active window.
    std::vector<std::string> Active() const { return output_.TextsOf("EchoActive"); }
    // Forget what was printed and sent so far.
    void Forget()
    {
        output_.Lines.clear();
        s_->Sent.clear();
    }

    std::vector<std::string> errors_;
    WindowOutput output_;
    RecordingWindows windows_;
    FakeScriptHost script_;
    TempProfile profile_;
    TServerList list_;
    RecordingServer* s_ = nullptr;
};

} // namespace kvtest
