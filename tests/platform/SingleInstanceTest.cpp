// Two copies with the same key meet over the local socket: the later one
// hands its command line to the first; other keys do not meet.
#include <gtest/gtest.h>

#include <QLocalSocket>

#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

namespace {

TEST(SingleInstance, LaterCopyHandsItsCommandLineOver)
{
    platform::TSingleInstance first("/data/root-a");
    std::vector<std::vector<std::string>> received;
    first.OnCommandLine = [&](const std::vector<std::string>& p) { received.push_back(p); };
    ASSERT_FALSE(first.Check({}));
    ASSERT_TRUE(first.Listening());

    platform::TSingleInstance other("/data/root-b");
    EXPECT_FALSE(other.Check({}));
    EXPECT_NE(other.ServerName(), first.ServerName());

    platform::TSingleInstance second("/data/root-a");
    EXPECT_TRUE(second.Check({"-url", "irc://host/#chan", ""}));
    ASSERT_TRUE(kvtest::WaitFor([&] { return !received.empty(); }));
    EXPECT_EQ(received[0], (std::vector<std::string>{"-url", "irc://host/#chan", ""}));

    // More than the cap is dropped, not kept.
    QLocalSocket flood;
    flood.connectToServer(QString::fromStdString(first.ServerName()));
    ASSERT_TRUE(flood.waitForConnected(kvtest::kWaitCap));
    flood.write(QByteArray(platform::TSingleInstance::kMaxCommandLineBytes + 100, 'x'));
    ASSERT_TRUE(kvtest::WaitFor([&] { return received.size() == 2; }));
    EXPECT_TRUE(received[1].empty());
}

} // namespace
