/*
 * tunedeck - a remote for the media player, over MPRIS on the session bus.
 *
 *   /tune            shows what the player is playing
 *   /tune say        tells the active channel or query: "/me is listening
 *                    to Artist - Title"
 *   /tune play, pause, next, prev, stop
 *                    steers the player
 *
 * The player is the first of the session bus's MPRIS players (by bus name)
 * that is playing, else the first that is paused, else the first that
 * answers. Every call to the bus is asynchronous, so a player that hangs
 * never stops the client; a call gives up after kCallTimeoutMs.
 *
 * What a player reports is outside input: control characters are removed
 * and each field is cut to kMaxField characters before it is shown or
 * sent. At most kMaxPlayers players are asked, and at most kMaxRunning
 * commands wait for answers at a time.
 */
#include "PluginBase.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kCallTimeoutMs = 3000;
constexpr int kMaxPlayers = 16;
constexpr int kMaxRunning = 4;
constexpr int kMaxField = 200;
constexpr int kLineTypeInfo = 3;   // ltInfo
constexpr int kLineTypeError = 21; // ltError

const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kBusName = QStringLiteral("kelvarn-tunedeck");

KvHostTable host;
std::unique_ptr<QObject> g_owner; // parent of every pending call
int g_running = 0;

void Echo(const QString& text, int lineType = kLineTypeInfo)
{
    if (host.EchoActive)
        host.EchoActive(text.toUtf8().constData(), lineType);
}

// The session bus of the user's desktop, connected on first use (again
// after a failure).
QDBusConnection Bus()
{
    QDBusConnection bus(kBusName);
    if (bus.isConnected())
        return bus;
    QDBusConnection::disconnectFromBus(kBusName);
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() && !qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty())
        address = QStringLiteral("unix:path=") + qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
    return QDBusConnection::connectToBus(address, kBusName);
}

// A player's text made fit to show and send.
QString Clean(const QString& text)
{
    QString r;
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control)
            r += c;
    return r.trimmed().left(kMaxField);
}

// D-Bus containers arrive wrapped; these unwrap them.
QVariant Unwrapped(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        return v.value<QDBusVariant>().variant();
    return v;
}
QVariantMap MapOf(const QVariant& value)
{
    const QVariant v = Unwrapped(value);
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}
QStringList ListOf(const QVariant& value)
{
    const QVariant v = Unwrapped(value);
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QStringList>(v.value<QDBusArgument>());
    if (v.userType() == QMetaType::QString)
        return {v.toString()};
    return v.toStringList();
}

struct TPlayer {
    QString Service;
    QString Status; // "Playing", "Paused", "Stopped"
    QString Artist;
    QString Title;
    QString Album;
    int Rank() const { return Status == QLatin1String("Playing") ? 0 : Status == QLatin1String("Paused") ? 1 : 2; }
    QString Name() const { return Clean(Service.mid(kPrefix.size())); }
    QString Track() const
    {
        const QString title = Title.isEmpty() ? QStringLiteral("an untitled track") : Title;
        return Artist.isEmpty() ? title : Artist + QStringLiteral(" - ") + title;
    }
};

TPlayer PlayerOf(const QString& service, const QVariantMap& properties)
{
    TPlayer p;
    p.Service = service;
    p.Status = Clean(Unwrapped(properties.value(QStringLiteral("PlaybackStatus"))).toString());
    const QVariantMap meta = MapOf(properties.value(QStringLiteral("Metadata")));
    p.Title = Clean(Unwrapped(meta.value(QStringLiteral("xesam:title"))).toString());
    QStringList artists = ListOf(meta.value(QStringLiteral("xesam:artist")));
    if (artists.size() > 8)
        artists = artists.mid(0, 8);
    p.Artist = Clean(artists.join(QStringLiteral(", ")));
    p.Album = Clean(Unwrapped(meta.value(QStringLiteral("xesam:album"))).toString());
    return p;
}

// Sends Message and calls Done with the reply (an error reply on failure).
template <class F>
void Ask(const QDBusConnection& bus, const QDBusMessage& message, F done)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), g_owner.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, g_owner.get(),
                     [done](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         done(w->reply());
                     });
}

enum class TAction { Show, Say, Play, Pause, Next, Previous, Stop };

// One command waiting for the players' answers; it counts as running
// while it lives.
struct TRequest {
    TRequest(TAction action, int32_t server) : Action(action), Server(server) { ++g_running; }
    ~TRequest() { --g_running; }
    TRequest(const TRequest&) = delete;
    TRequest& operator=(const TRequest&) = delete;
    TAction Action;
    int32_t Server;
    int Waiting = 0;
    std::vector<TPlayer> Players;
};

void Act(TRequest& request)
{
    if (request.Players.empty()) {
        Echo(QStringLiteral("* No media player answered"), kLineTypeError);
        return;
    }
    const TPlayer& p = *std::min_element(request.Players.begin(), request.Players.end(),
                                         [](const TPlayer& a, const TPlayer& b) { return a.Rank() < b.Rank(); });
    const bool playing = p.Status == QLatin1String("Playing");
    switch (request.Action) {
    case TAction::Show:
        if (p.Rank() == 2)
            Echo(QStringLiteral("* ") + p.Name() + QStringLiteral(" is stopped"));
        else
            Echo(QStringLiteral("* ") + (playing ? QStringLiteral("Now playing: ") : QStringLiteral("Paused: "))
                 + p.Track() + (p.Album.isEmpty() ? QString() : QStringLiteral(" [") + p.Album + QStringLiteral("]"))
                 + QStringLiteral(" (") + p.Name() + QStringLiteral(")"));
        return;
    case TAction::Say:
        if (!playing)
            Echo(QStringLiteral("* Nothing is playing"));
        else if (host.ExecuteLine && request.Server)
            host.ExecuteLine(request.Server, (QStringLiteral("/me is listening to ") + p.Track()).toUtf8().constData());
        return;
    default: break;
    }
    static const char* const methods[] = {"", "", "Play", "Pause", "Next", "Previous", "Stop"};
    const QString method = QString::fromLatin1(methods[int(request.Action)]);
    const QString name = p.Name();
    Ask(Bus(), QDBusMessage::createMethodCall(p.Service, kPath, kPlayer, method), [name, method](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            Echo(QStringLiteral("* ") + name + QStringLiteral(" did not take ") + method + QStringLiteral(": ")
                     + Clean(reply.errorMessage()),
                 kLineTypeError);
    });
}

void Run(TAction action, int32_t server)
{
    if (g_running >= kMaxRunning) {
        Echo(QStringLiteral("* The media player has not answered the last commands yet"), kLineTypeError);
        return;
    }
    const QDBusConnection bus = Bus();
    if (!bus.isConnected()) {
        Echo(QStringLiteral("* No session bus to find a media player on: ") + Clean(bus.lastError().message()),
             kLineTypeError);
        return;
    }
    auto request = std::make_shared<TRequest>(action, server);
    const QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    Ask(bus, list, [request](const QDBusMessage& reply) {
        QStringList players;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            for (const QString& name : ListOf(reply.arguments().at(0)))
                if (name.startsWith(kPrefix))
                    players << name;
        players.sort();
        if (players.isEmpty()) {
            Echo(QStringLiteral("* No media player is running"));
            return;
        }
        players = players.mid(0, kMaxPlayers);
        request->Waiting = int(players.size());
        for (const QString& service : players) {
            QDBusMessage get = QDBusMessage::createMethodCall(service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("GetAll"));
            get << kPlayer;
            Ask(Bus(), get, [request, service](const QDBusMessage& answer) {
                if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
                    request->Players.push_back(PlayerOf(service, MapOf(answer.arguments().at(0))));
                if (--request->Waiting == 0)
                    Act(*request);
            });
        }
    });
}

void TuneCommand(int32_t server, const char* params)
{
    static const struct {
        const char* Word;
        TAction Action;
    } words[] = {{"", TAction::Show},         {"say", TAction::Say},   {"play", TAction::Play},
                 {"pause", TAction::Pause},   {"next", TAction::Next}, {"prev", TAction::Previous},
                 {"stop", TAction::Stop}};
    const QString word = QString::fromUtf8(params ? params : "").trimmed().toLower();
    for (const auto& w : words)
        if (word == QLatin1String(w.Word)) {
            Run(w.Action, server);
            return;
        }
    if (host.ShowUsage)
        host.ShowUsage("tune", "[say|play|pause|next|prev|stop]");
}

void Start(int32_t, const KvHostTable* table, KvHookBlock*, KvLoadAnswers* answers)
{
    static const KvGuid guid = {0x51c3a9e8, 0x7d24, 0x4b1f, {0xa3, 0x90, 0x54, 0x55, 0x4e, 0x45, 0x44, 0x4b}};
    host = *table;
    g_owner = std::make_unique<QObject>();
    KvAnswer(answers, "Kelvarn Tune Deck", "Tune Deck", "Shows and steers what your media player plays", 0, 0, guid);
    if (host.RegisterCommand)
        host.RegisterCommand("tune", TuneCommand);
}

} // namespace

extern "C" {

KV_DEFINE_LOAD(Start)

void Execute(void) { Run(TAction::Show, host.GetActiveServer ? host.GetActiveServer() : 0); }
void ShowAbout(void)
{
    Echo(QStringLiteral("* Kelvarn Tune Deck: /tune shows what your media player plays; "
                        "/tune say|play|pause|next|prev|stop"));
}
void Unload(void)
{
    // Pending calls go first: none of their code may run once the file is closed.
    g_owner.reset();
    QDBusConnection::disconnectFromBus(kBusName);
    host = KvHostTable{};
}
void Configure(void) {}

} // extern "C"
