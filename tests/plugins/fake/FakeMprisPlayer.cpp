// A media player on the bus that plays nothing: it answers MPRIS's
// Player interface (PlaybackStatus, Metadata; Play, Pause, Next, Previous,
// Stop) from the tracks it is given and prints each method call it gets.
//
//   kv_fake_mpris ADDRESS NAME STATUS "Artist|Title|Album" ...
//
// connects to the bus at ADDRESS, takes org.mpris.MediaPlayer2.NAME, prints
// "ready" and then "called <Method>" for each call. Next and Previous move
// through the tracks; Play, Pause and Stop set the status. With STATUS
// "Hang" it answers nothing at all, as a player that hangs.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

class FakePlayer : public QDBusVirtualObject {
public:
    FakePlayer(QString status, QStringList tracks) : status_(std::move(status)), tracks_(std::move(tracks)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (status_ == QLatin1String("Hang"))
            return true;
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            const QVariantMap all = Properties();
            if (member == QLatin1String("GetAll"))
                return connection.send(message.createReply(QVariant(all)));
            if (member == QLatin1String("Get") && message.arguments().size() == 2)
                return connection.send(message.createReply(
                    QVariant::fromValue(QDBusVariant(all.value(message.arguments().at(1).toString())))));
            return false;
        }
        if (message.interface() != QLatin1String("org.mpris.MediaPlayer2.Player"))
            return false;
        if (member == QLatin1String("Next"))
            current_ = (current_ + 1) % int(tracks_.size());
        else if (member == QLatin1String("Previous"))
            current_ = (current_ + int(tracks_.size()) - 1) % int(tracks_.size());
        else if (member == QLatin1String("Play"))
            status_ = QStringLiteral("Playing");
        else if (member == QLatin1String("Pause"))
            status_ = QStringLiteral("Paused");
        else if (member == QLatin1String("Stop"))
            status_ = QStringLiteral("Stopped");
        else
            return false;
        std::printf("called %s\n", qPrintable(member));
        std::fflush(stdout);
        return connection.send(message.createReply());
    }

private:
    QVariantMap Properties() const
    {
        const QStringList fields = tracks_.value(current_).split(QLatin1Char('|'));
        QVariantMap meta;
        meta.insert(QStringLiteral("xesam:artist"), QStringList{fields.value(0)});
        meta.insert(QStringLiteral("xesam:title"), fields.value(1));
        meta.insert(QStringLiteral("xesam:album"), fields.value(2));
        QVariantMap all;
        all.insert(QStringLiteral("PlaybackStatus"), status_);
        all.insert(QStringLiteral("Metadata"), meta);
        return all;
    }

    QString status_;
    QStringList tracks_;
    int current_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: kv_fake_mpris ADDRESS NAME STATUS TRACK...\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("fake"));
    FakePlayer player(args[3], args.mid(4));
    if (!bus.isConnected() || !bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player)
        || !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + args[2])) {
        std::fprintf(stderr, "kv_fake_mpris: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
