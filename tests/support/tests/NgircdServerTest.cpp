/*
 * Starts a real ngircd through its helper and checks from a bare QTcpSocket that a hand-written
 * registration is welcomed, and that a stopped server refuses connections and restarts on its old
 * port.
 */
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"

namespace {

// Reads lines until one contains Needle or the time runs out.
bool ReadUntil(QTcpSocket& socket, const QByteArray& needle, QByteArray& seen, int timeoutMs = 10000)
{
    return kvtest::WaitFor(
        [&] {
            // Appends rather than replaces, so a needle split between two reads is still found.
            seen += socket.readAll();
            return seen.contains(needle);
        },
        timeoutMs);
}

TEST(NgircdServer, RawClientRegistersAndSeesWelcome)
{
    kvtest::NgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();

    QTcpSocket client;
    client.connectToHost(server.Host(), server.Port());
    ASSERT_TRUE(client.waitForConnected(kvtest::kWaitCap));
    client.write("NICK tester\r\nUSER tester 0 * :Kelvarn tester\r\n");

    QByteArray seen;
    ASSERT_TRUE(ReadUntil(client, " 001 tester ", seen)) << seen.toStdString();
    EXPECT_TRUE(seen.startsWith(":" + server.ServerName().toUtf8() + " ")) << seen.toStdString();
}

TEST(NgircdServer, RestartKeepsItsPort)
{
    kvtest::NgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    // Copied before Stop, so that both later checks use the port of the first run.
    const quint16 port = server.Port();
    server.Stop();
    EXPECT_FALSE(server.IsRunning());

    QTcpSocket refused;
    refused.connectToHost(server.Host(), port);
    EXPECT_FALSE(refused.waitForConnected(1000));

    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    EXPECT_EQ(server.Port(), port);
}

} // namespace
