// DCC files between a session and irssi on a real ngircd, both ways: irssi
// waits for the sender to close once it has every byte, and its sends end
// when this side closes; each file arrives byte for byte and each transfer
// completes on both sides.
#include <gtest/gtest.h>

#include <string>

#include "DccPeerSupport.h"
#include "core/DCC.h"
#include "support/IrssiPeer.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "utils/Global.h"

namespace {

constexpr int kTimeout = kvtest::kDccPeerTimeout;

class DccIrssi : public kvtest::DccPeerTest {
protected:
    void SetUp() override
    {
        DccPeerTest::SetUp();
        // The own address by default: that of the connection to ngircd.
        StartPeerAndAlice([&](quint16 port, std::string& error) { return irssi_.Start(port, "irs", error); }, "");
    }
    std::string Trace() const { return "irssi events:\n" + irssi_.Events(); }

    kvtest::IrssiPeer irssi_;
};

TEST_F(DccIrssi, FileSentToIrssi)
{
    const std::string data = kvtest::RandomBytes(3 * 1024 * 1024 + 5, 11);
    const std::string file = dir_.path().toStdString() + "/to-irs.bin";
    kvtest::WriteBytes(file, data);
    ASSERT_TRUE(s_->OfferDccSend("irs", file));
    const std::string size = std::to_string(data.size());
    ASSERT_TRUE(kvtest::WaitFor([&] { return Saw("DCC send of to-irs.bin to irs completed"); }, kTimeout)) << Trace();
    EXPECT_FALSE(Saw("incomplete"));
    EXPECT_TRUE(kvtest::WaitFor([&] { return irssi_.HasEvent("closed GET alice " + size + " " + size); }, kTimeout))
        << Trace();
    EXPECT_TRUE(kvtest::ReadBytes(irssi_.Downloads() + "to-irs.bin") == data);
}

TEST_F(DccIrssi, FileSentByIrssi)
{
    const std::string data = kvtest::RandomBytes(3 * 1024 * 1024 + 11, 11);
    const std::string file = irssi_.Folder() + "/from-irs.bin";
    kvtest::WriteBytes(file, data);
    irssi_.Command("/dcc send alice " + file);
    const std::string size = std::to_string(data.size());
    ASSERT_TRUE(kvtest::WaitFor([&] { return Saw("DCC get of from-irs.bin from irs completed"); }, kTimeout))
        << Trace();
    EXPECT_FALSE(Saw("incomplete"));
    EXPECT_TRUE(kvtest::WaitFor([&] { return irssi_.HasEvent("closed SEND alice " + size + " " + size); }, kTimeout))
        << Trace();
    EXPECT_TRUE(kvtest::ReadBytes(DownloadsFolder + "from-irs.bin") == data);
}

} // namespace
