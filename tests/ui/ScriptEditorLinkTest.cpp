// The script-editor link's blocks, its framing on a real local socket, and
// the editor server list file on real files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include "app/ScriptEditorLink.h"
#include "core/ServerList.h"
#include "platform/CopyDataLink.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

namespace {

std::string Field(const QByteArray& block, int at, int size) { return block.mid(at, size).toStdString(); }

QByteArray Frame(uint32_t code, const QByteArray& data)
{
    QByteArray r;
    for (uint32_t v : {code, uint32_t(data.size())})
        for (int i = 0; i < 4; ++i)
            r.append(char((v >> (8 * i)) & 0xff));
    return r + data;
}

} // namespace

TEST(ScriptEditorLink, ErrorBlockKeepsEveryTextsNulInsideItsField)
{
    struct Case {
        std::string unit;
        std::string unitField; // the unit field up to its first NUL
    };
    const std::string e3 = "\xc3\xa9"; // "é", two bytes
    const Case cases[] = {
        {"Main", "Main"},
        {std::string(260, 'U'), std::string(260, 'U')},
        {std::string(261, 'U'), std::string(260, 'U')},
        {std::string(600, 'U'), std::string(260, 'U')},
        // A character is never cut in half.
        {std::string(259, 'U') + e3, std::string(259, 'U')},
    };
    for (const Case& c : cases) {
        const QByteArray block = ScriptErrorBlock(c.unit, -7, "Undeclared identifier");
        ASSERT_EQ(block.size(), 526);
        EXPECT_EQ(std::string(block.constData()), c.unitField);
        EXPECT_EQ(block[260], '\0') << c.unit.size();
        EXPECT_EQ(Field(block, 261, 4), std::string("\xf9\xff\xff\xff", 4)); // -7, little-endian
        EXPECT_EQ(std::string(block.constData() + 265), "Undeclared identifier");
    }
    const QByteArray longMessage = ScriptErrorBlock("Main", 3, std::string(400, 'm'));
    EXPECT_EQ(std::string(longMessage.constData() + 265), std::string(260, 'm'));
    EXPECT_EQ(longMessage[525], '\0');
}

TEST(ScriptEditorLink, DccBlockIsReadOnlyAtItsSizeAndWithinItsFields)
{
    QByteArray block(306, '\0');
    block[0] = char(0x2a);
    block[1] = char(0x01);
    const std::string path = "/home/u/file.txt";
    std::copy(path.begin(), path.end(), block.begin() + 4);
    std::fill(block.begin() + 265, block.end(), 'n'); // no NUL in the nick field
    TDccSendRequest r;
    ASSERT_TRUE(ParseDccSendBlock(block, r));
    EXPECT_EQ(r.Server, 0x12a);
    EXPECT_EQ(r.FileName, path);
    EXPECT_EQ(r.Nick, std::string(41, 'n'));
    for (int size : {0, 305, 307, 526}) {
        TDccSendRequest other;
        EXPECT_FALSE(ParseDccSendBlock(block.left(size).leftJustified(size, '\0'), other)) << size;
    }
}

TEST(ScriptEditorLink, ArgumentsAreThePathTheWindowAndTheFlatDigit)
{
    using Args = std::vector<std::string>;
    EXPECT_EQ(ScriptEditorArguments("/s/main.ops", 4242, true), (Args{"/s/main.ops", "4242", "1"}));
    EXPECT_EQ(ScriptEditorArguments("", 7, false), (Args{"", "7", "0"}));
    EXPECT_EQ(ScriptEditorArguments("/a b/c \"d\".ops", 7, false), (Args{"/a b/c \"d\".ops", "7", "0"}));
}

TEST(ScriptEditorLink, ServerListFileIsOwnerOnlyAndNeverWrittenThroughALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.path().toStdString();
    TServerList list;
    TServer* s = list.AddServer(nullptr);
    s->Host = "irc.example.org";

    const std::string file = base + "/mtemp.kelv";
    kvtest::WriteBytes(file, "old text that is longer than the list\n");
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(WriteEditorServerList(list, file));
    EXPECT_EQ(kvtest::ReadBytes(file), "irc.example.org|" + std::to_string(s->Handle()) + "\n");
    EXPECT_EQ(kvtest::ModeOf(file), 0600);

    // A symbolic or a hard link placed there: the target stays as it was.
    const std::string target = base + "/target";
    kvtest::WriteBytes(target, "precious");
    const std::string sym = base + "/sym.kelv", hard = base + "/hard.kelv";
    ASSERT_EQ(::symlink(target.c_str(), sym.c_str()), 0);
    ASSERT_EQ(::link(target.c_str(), hard.c_str()), 0);
    EXPECT_FALSE(WriteEditorServerList(list, sym));
    EXPECT_FALSE(WriteEditorServerList(list, hard));
    EXPECT_EQ(kvtest::ReadBytes(target), "precious");
}

TEST(ScriptEditorLink, FramesArriveWholeAndOversizedOnesEndTheConnection)
{
    platform::TCopyDataLink link;
    const uint64_t id = 900000000ull + uint64_t(::getpid());
    ASSERT_TRUE(link.Listen(id));
    struct stat st {};
    ASSERT_EQ(::stat(link.Path().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is owner-only";

    std::vector<std::pair<uint32_t, QByteArray>> got;
    link.OnMessage = [&](QLocalSocket*, uint32_t code, const QByteArray& data) { got.emplace_back(code, data); };
    QLocalSocket peer;
    peer.connectToServer(platform::TCopyDataLink::SocketPath(id));
    ASSERT_TRUE(peer.waitForConnected(kvtest::kWaitCap));
    // A frame in pieces, then two in one write.
    const QByteArray one = Frame(0x5003, QByteArray("\x34\x12\0\0", 4));
    peer.write(one.left(3));
    peer.flush();
    kvtest::Pump(100); // the first piece arrives alone
    peer.write(one.mid(3) + Frame(0x5002, {}) + Frame(0x500A, {}));
    peer.flush();
    ASSERT_TRUE(kvtest::WaitFor([&] { return got.size() == 3; }));
    EXPECT_EQ(got[0].first, 0x5003u);
    EXPECT_EQ(got[0].second, QByteArray("\x34\x12\0\0", 4));
    EXPECT_EQ(got[1].first, 0x5002u);
    EXPECT_TRUE(got[1].second.isEmpty());
    EXPECT_EQ(got[2].first, 0x500Au);

    // A length past the bound: nothing is delivered and the link ends.
    QByteArray huge = Frame(0x5009, {});
    huge[7] = char(0x7f);
    peer.write(huge + QByteArray(64, 'x'));
    peer.flush();
    EXPECT_TRUE(kvtest::WaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(got.size(), 3u);
}

TEST(ScriptEditorLink, APeerOfAnotherUserIsDropped)
{
    // Needs a second user: root's tests connect as "nobody" through a socket
    // opened wide, so only the peer check stands in the way.
    ASSERT_EQ(::getuid(), 0u) << "this test runs as root to connect as another user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    platform::TCopyDataLink link;
    const uint64_t id = 800000000ull + uint64_t(::getpid());
    ASSERT_TRUE(link.Listen(id));
    qputenv("XDG_RUNTIME_DIR", previous);
    const std::string path = link.Path().toStdString();
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    int messages = 0;
    link.OnMessage = [&](QLocalSocket*, uint32_t, const QByteArray&) { ++messages; };

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Connects as nobody, sends a reload and waits for the end (exit 0).
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(3);
        const char frame[8] = {0x02, 0x50, 0, 0, 0, 0, 0, 0};
        (void)!::write(fd, frame, sizeof frame);
        timeval limit {kvtest::kWaitCap / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 4);
    }
    int status = -1;
    ASSERT_TRUE(kvtest::WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 2 * kvtest::kWaitCap));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the peer was not dropped";
    EXPECT_EQ(messages, 0);
}

namespace {

// A raw peer on the link's socket: it reads only when told to.
int ConnectRaw(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The peer's end has been closed by the link: a read gives 0 or a reset,
// once what was queued before has been read.
bool ClosedByLink(int fd)
{
    char buf[65536];
    return kvtest::WaitFor(
        [&] {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        },
        60000);
}

} // namespace

// Idle peers of the same user cannot lock the editor out, and an editor
// that stops reading is dropped instead of stopping the client.
TEST(ScriptEditorLink, IdlePeersMakeRoomAndAPeerThatStopsReadingIsDropped)
{
    platform::TCopyDataLink link;
    const uint64_t id = 700000000ull + uint64_t(::getpid());
    ASSERT_TRUE(link.Listen(id));
    std::vector<QLocalSocket*> from;
    link.OnMessage = [&](QLocalSocket* socket, uint32_t, const QByteArray&) { from.push_back(socket); };

    std::vector<int> idle;
    for (int i = 0; i < platform::TCopyDataLink::MaxConnections; ++i) {
        idle.push_back(ConnectRaw(link.Path()));
        ASSERT_GE(idle.back(), 0);
        ASSERT_TRUE(kvtest::WaitFor([&] { return link.ConnectionCount() == i + 1; }, 60000));
    }
    const int editor = ConnectRaw(link.Path());
    ASSERT_GE(editor, 0);
    const QByteArray hello = Frame(0x5003, QByteArray("\x34\x12\0\0", 4));
    ASSERT_EQ(::write(editor, hello.constData(), size_t(hello.size())), hello.size());
    ASSERT_TRUE(kvtest::WaitFor([&] { return from.size() == 1; }, 60000)) << "the editor was refused";
    EXPECT_TRUE(ClosedByLink(idle[0])) << "the oldest idle peer made room";
    EXPECT_EQ(link.ConnectionCount(), platform::TCopyDataLink::MaxConnections);

    // The editor reads nothing: the frames queue up to the bound, then it goes.
    const QByteArray block = ScriptErrorBlock("Main", 1, "error");
    QPointer<QLocalSocket> to(from[0]);
    int sent = 0;
    while (sent < 20000 && platform::TCopyDataLink::Send(to, CD_SCRIPTERROR, block)) {
        ++sent;
        QCoreApplication::processEvents();
    }
    EXPECT_LT(sent, 20000) << "the peer was never dropped";
    EXPECT_TRUE(ClosedByLink(editor));
    EXPECT_FALSE(platform::TCopyDataLink::Send(to, CD_SCRIPTERROR, block));
    for (int fd : idle)
        ::close(fd);
    ::close(editor);
}
