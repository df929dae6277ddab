// A stand-in for the external script editor, written against the link's
// description in sdk/kelveditor.md: it connects to the client's socket and
// announces its window. The test drives it over a second local socket (named
// in KV_FAKE_EDITOR_CONTROL), one line per command:
//   "send <code hex> <data hex>"   a frame to the client
//   "quit"
// and hears from it, one line each:
//   "argv<TAB><arg1><TAB>..."      the command line it was started with
//   "frame <code hex> <size> <data hex>"  a frame from the client
// No real editor program runs in the tests.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <cstdint>

namespace {

constexpr uint32_t EditorWindowCode = 0x5003;
constexpr uint32_t FakeWindow = 0x1234;

QByteArray Le32(uint32_t v)
{
    QByteArray r(4, '\0');
    for (int i = 0; i < 4; ++i)
        r[i] = char((v >> (8 * i)) & 0xff);
    return r;
}

uint32_t GetLe32(const QByteArray& b, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + i]);
    return v;
}

void SendFrame(QLocalSocket& to, uint32_t code, const QByteArray& data)
{
    to.write(Le32(code) + Le32(uint32_t(data.size())) + data);
    to.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QLocalSocket control;
    control.connectToServer(qEnvironmentVariable("KV_FAKE_EDITOR_CONTROL"));
    if (!control.waitForConnected(60000))
        return 2;
    control.write(("argv\t" + args.mid(1).join(QLatin1Char('\t')) + "\n").toUtf8());
    control.flush();

    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    QLocalSocket link;
    link.connectToServer(folder + "/kelvarn-editor-" + args.value(2));
    if (!link.waitForConnected(60000)) {
        control.write("nolink\n");
        control.flush();
        return 3;
    }
    SendFrame(link, EditorWindowCode, Le32(FakeWindow));

    QByteArray pending;
    QObject::connect(&link, &QLocalSocket::readyRead, [&] {
        pending += link.readAll();
        while (pending.size() >= 8) {
            const uint32_t code = GetLe32(pending, 0);
            const uint32_t size = GetLe32(pending, 4);
            if (uint32_t(pending.size()) < 8 + size)
                break;
            const QByteArray data = pending.mid(8, int(size));
            pending.remove(0, int(8 + size));
            control.write("frame " + QByteArray::number(code, 16) + " " + QByteArray::number(size) + " " +
                          data.toHex() + "\n");
            control.flush();
        }
    });
    QObject::connect(&link, &QLocalSocket::disconnected, [&] {
        control.write("gone\n");
        control.flush();
    });
    QObject::connect(&control, &QLocalSocket::readyRead, [&] {
        while (control.canReadLine()) {
            const QList<QByteArray> words = control.readLine().trimmed().split(' ');
            if (words.value(0) == "quit")
                app.quit();
            else if (words.value(0) == "send")
                SendFrame(link, words.value(1).toUInt(nullptr, 16), QByteArray::fromHex(words.value(2)));
        }
    });
    QObject::connect(&control, &QLocalSocket::disconnected, &app, &QCoreApplication::quit);
    return app.exec();
}
