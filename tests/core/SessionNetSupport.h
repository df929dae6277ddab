// The fixture of session tests against a real ngircd: the server started
// per test, a profile for it, sessions that record what they send.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SessionTestSupport.h"
#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"

namespace kvtest {

constexpr int kNetTimeout = 60000;

inline std::string ProfileText(quint16 port, const std::string& extra)
{
    return "[IRC]\r\nnick=kvtester\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" +
           std::to_string(port) + "\r\nemail=kvuser\r\nrealname=Kelvarn Test\r\n" + extra;
}

class NetSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString(); }

    // A session on the test's server (or Port), with Extra profile text.
    RecordingServer* NewServer(const std::string& extra = "", quint16 port = 0)
    {
        profile_ = std::make_unique<TempProfile>(ProfileText(port ? port : ngircd_.Port(), extra));
        auto* s = new RecordingServer(&list_);
        s->SetProfile(&profile_->Profile);
        s->Port = profile_->Profile.Port();
        return s;
    }
    bool LogOn(RecordingServer* s)
    {
        s->Connect();
        return WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout);
    }

    WindowOutput output_;
    RecordingWindows windows_;
    NgircdServer ngircd_;
    std::unique_ptr<TempProfile> profile_;
    TServerList list_;
};

} // namespace kvtest
