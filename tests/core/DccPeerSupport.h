// The fixture of DCC tests against another IRC client on a real ngircd: the
// server, a session "alice" logged on to it that accepts offers by itself,
// its DCC windows recorded, and random file contents.
#pragma once

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

#include "DccTestSupport.h"
#include "SessionTestSupport.h"
#include "core/ServerList.h"
#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"
#include "utils/Global.h"

namespace kvtest {

inline std::string RandomBytes(size_t n, quint32 seed)
{
    std::string r(n, '\0');
    QRandomGenerator g(seed);
    for (char& c : r)
        c = char(g.generate());
    return r;
}

constexpr int kDccPeerTimeout = 60000;

class DccPeerTest : public ::testing::Test {
protected:

    void SetUp() override { ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString(); }
    void TearDown() override
    {
        if (downloadsSet_)
            DownloadsFolder = saved_;
    }
    // The rest of a SetUp: the peer started by Start (false with its
    // error), then alice logged on with Extra.
    void StartPeerAndAlice(const std::function<bool(quint16, std::string&)>& start, const std::string& extra)
    {
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(start(ngircd_.Port(), error)) << error;
        LogOnAlice(extra);
    }
    // Logs alice on, with Extra profile text (its [DCC] section follows).
    void LogOnAlice(const std::string& extra)
    {
        saved_ = DownloadsFolder;
        downloadsSet_ = true;
        DownloadsFolder = dir_.path().toStdString() + "/dl/";
        profile_ = std::make_unique<TempProfile>(
            "[IRC]\r\nnick=alice\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" + std::to_string(ngircd_.Port()) +
            "\r\nemail=u\r\nrealname=R\r\n" + extra +
            "[DCC]\r\nFileReq=2\r\nChatReq=2\r\nStartPort=30000\r\nEndPort=40000\r\n");
        s_ = new RecordingServer(&list_);
        s_->SetProfile(&profile_->Profile);
        s_->Port = ngircd_.Port();
        s_->Connect();
        ASSERT_TRUE(WaitFor([&] { return s_->IsLoggedOn(); }, kDccPeerTimeout));
    }
    bool Saw(const std::string& part) const { return AnyHolds(output_.Texts(), part); }

    WindowOutput output_;
    RecordingWindows windows_;
    RecordingDccWindows dcc_;
    NgircdServer ngircd_;
    QTemporaryDir dir_;
    std::string saved_;
    bool downloadsSet_ = false;
    std::unique_ptr<TempProfile> profile_;
    TServerList list_;
    RecordingServer* s_ = nullptr;
};

} // namespace kvtest
