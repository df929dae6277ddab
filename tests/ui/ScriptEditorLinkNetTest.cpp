// The script editor link end to end: the main window of this process on a
// real ngircd starts the stand-in editor (tests/ui/editor/fake_editor.cpp,
// the one fake: no script editor program exists here), which speaks the
// link over the window's socket.
#include "ScriptHostNetFixture.h"

#include <QAction>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include "app/ScriptEditorLink.h"
#include "platform/CopyDataLink.h"
#include "core/userprofile.h"
#include "rtl/Text.h"
#include "support/RecordingLauncher.h"
#include "support/TestFiles.h"

using namespace scriptnet;

namespace {

#ifndef KV_FAKE_EDITOR_EXE
#error "the stand-in editor's path is set by the build"
#endif

std::string Hex(const QByteArray& b) { return b.toHex().toStdString(); }

QByteArray Le32(int32_t v)
{
    QByteArray r(4, '\0');
    for (int i = 0; i < 4; ++i)
        r[i] = char((uint32_t(v) >> (8 * i)) & 0xff);
    return r;
}

// The test's end of the stand-in editor's control socket.
class EditorControl {
public:
    explicit EditorControl(const QString& path)
    {
        QLocalServer::removeServer(path);
        listening_ = server_.listen(path);
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            socket_ = server_.nextPendingConnection();
            QObject::connect(socket_, &QLocalSocket::readyRead, [this] {
                while (socket_->canReadLine())
                    lines_.push_back(socket_->readLine().trimmed().toStdString());
            });
        });
    }
    bool Listening() const { return listening_; }
    // The first line beginning with Prefix, waiting for it.
    std::string Line(const std::string& prefix, int timeoutMs = kNetTimeout)
    {
        std::string found;
        kvtest::WaitFor([&] {
            for (size_t i = 0; i < lines_.size(); ++i)
                if (lines_[i].rfind(prefix, 0) == 0) {
                    found = lines_[i];
                    lines_.erase(lines_.begin() + long(i));
                    return true;
                }
            return false;
        }, timeoutMs);
        return found;
    }
    void Send(uint32_t code, const QByteArray& data = {})
    {
        socket_->write("send " + QByteArray::number(code, 16) + " " + data.toHex() + "\n");
        socket_->flush();
    }
    bool Connected() const { return socket_ != nullptr; }

private:
    QLocalServer server_;
    QLocalSocket* socket_ = nullptr;
    bool listening_ = false;
    std::vector<std::string> lines_;
};

} // namespace

class ScriptEditorLinkNet : public ScriptHostNet {};

TEST_F(ScriptEditorLinkNet, TheEditorReloadsListsSendsAndHearsErrorsAndTheClose)
{
    Start("unit Main;\nend.\n");
    const std::string script = frm_->ScriptFile();
    ASSERT_FALSE(script.empty());
    const QString controlPath = root_.path() + "/editor-control";
    EditorControl control(controlPath);
    ASSERT_TRUE(control.Listening());
    qputenv("KV_FAKE_EDITOR_CONTROL", controlPath.toLocal8Bit());
    server_->GetProfile()->WriteKey(kScriptEditor, KV_FAKE_EDITOR_EXE);

    frm_->findChild<QAction*>(QStringLiteral("ScriptEditor1"))->trigger();
    const std::string argv = control.Line("argv");
    EXPECT_EQ(argv, "argv\t" + script + "\t" + std::to_string(frm_->winId()) + "\t1");
    ASSERT_TRUE(kvtest::WaitFor([&] { return frm_->EditorLink()->EditorWindow() == 0x1234; }, kNetTimeout))
        << control.Line("nolink", 0);

    // Reload: the script is loaded again and announced, without asking.
    control.Send(CD_RELOADSCRIPT);
    ASSERT_TRUE(kvtest::WaitFor([&] { return Contains(ConsoleText(channel_), "* Script Loaded: " + script); },
                                kNetTimeout)) << ConsoleText(channel_);

    // The list of both sessions.
    TServer* second = AllServers->AddServer(server_->GetProfile());
    second->Host = "second.example";
    const std::string list = rtl::FromQString(QDir::tempPath()) + "/mtemp.kelv";
    ::unlink(list.c_str());
    control.Send(CD_LISTSERVERS);
    const std::string expected = server_->Host + "|" + std::to_string(server_->Handle()) + "\nsecond.example|" +
                                 std::to_string(second->Handle()) + "\n";
    EXPECT_TRUE(kvtest::WaitFor([&] { return kvtest::ReadBytes(list) == expected; }, kNetTimeout))
        << kvtest::ReadBytes(list);
    EXPECT_EQ(kvtest::ModeOf(list), 0600);

    // A file offered by DCC reaches the watcher; a block of the wrong size
    // and a handle of no session offer nothing.
    const std::string file = root_.path().toStdString() + "/offer.txt";
    kvtest::WriteBytes(file, "some bytes to send");
    auto dcc = [&](int32_t handle, int size) {
        QByteArray block(306, '\0');
        block.replace(0, 4, Le32(handle));
        block.replace(4, int(file.size()), QByteArray::fromStdString(file));
        block.replace(265, 7, "watcher");
        return block.left(size);
    };
    control.Send(CD_DCCSENDFILE, dcc(server_->Handle(), 305));
    control.Send(CD_DCCSENDFILE, dcc(server_->Handle() + 1000, 306));
    control.Send(CD_DCCSENDFILE, dcc(server_->Handle(), 306));
    ASSERT_TRUE(watcher_.WaitFor("\1DCC SEND offer.txt ", kNetTimeout)) << watcher_.Seen();
    EXPECT_EQ(watcher_.Seen().find("DCC SEND"), watcher_.Seen().rfind("DCC SEND")) << watcher_.Seen();

    // A compile error reaches the editor as the error block, its long unit
    // name cut inside its field.
    const std::string unit(300, 'U');
    WriteScript("main.ops", "unit " + unit + ";\n\nprocedure X(;\nend.\n");
    control.Send(CD_RELOADSCRIPT);
    const std::string frame = control.Line("frame 5001 ");
    ASSERT_FALSE(frame.empty()) << ConsoleText(channel_);
    const QByteArray block = QByteArray::fromHex(QByteArray::fromStdString(frame.substr(frame.rfind(' ') + 1)));
    ASSERT_EQ(frame.substr(0, 15), "frame 5001 526 ");
    ASSERT_EQ(block.size(), 526);
    EXPECT_EQ(std::string(block.constData()), std::string(260, 'U'));
    EXPECT_EQ(Hex(block.mid(261, 4)), "03000000"); // line 3
    EXPECT_FALSE(std::string(block.constData() + 265).empty());

    // After the editor closed, errors are not sent; once it is back, the
    // client's close is.
    control.Send(CD_EDITORCLOSED);
    ASSERT_TRUE(kvtest::WaitFor([&] { return frm_->EditorLink()->EditorWindow() == 0; }, kNetTimeout));
    control.Send(CD_RELOADSCRIPT);
    EXPECT_TRUE(control.Line("frame 5001", 1500).empty());
    control.Send(CD_EDITORWINDOW, Le32(0x1234));
    ASSERT_TRUE(kvtest::WaitFor([&] { return frm_->EditorLink()->EditorWindow() == 0x1234; }, kNetTimeout));
    frm_->close();
    EXPECT_EQ(control.Line("frame 5004 "), "frame 5004 0"); // no data
    frm_.reset();
    qunsetenv("KV_FAKE_EDITOR_CONTROL");
}

TEST_F(ScriptEditorLinkNet, AMissingEditorOpensTheScriptWithTheDesktopsEditor)
{
    Start("unit Main;\nend.\n");
    kvtest::RecordingLauncher launcher;
    kvtest::LauncherInstall install(launcher);
    server_->GetProfile()->WriteKey(kScriptEditor, "notepad.exe");
    frm_->findChild<QAction*>(QStringLiteral("ScriptEditor1"))->trigger();
    EXPECT_TRUE(launcher.Programs.empty());
    EXPECT_EQ(launcher.Files, std::vector<std::string>{frm_->ScriptFile()});

    server_->GetProfile()->WriteKey(kScriptEditor, KV_FAKE_EDITOR_EXE);
    frm_->findChild<QAction*>(QStringLiteral("ScriptEditor1"))->trigger();
    ASSERT_EQ(launcher.Args.size(), 1u);
    EXPECT_EQ(launcher.Args[0], (std::vector<std::string>{frm_->ScriptFile(), std::to_string(frm_->winId()), "1"}));
}
