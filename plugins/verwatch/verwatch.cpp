/*
 * verwatch - tells when a newer version of Kelvarn is out.
 *
 * Off until the profile names the address of a version file:
 *
 *   [VersionCheck]
 *   Address=https://example.org/kelvarn/version.txt
 *
 * The file's first line is a version, one to four numbers joined by ".",
 * each 0 to 65535 ("1.50", "1.5.2.310"); the rest of the file is not read.
 * With an address set, the plug-in fetches it once when it loads, and
 * "/vercheck" fetches it again. A newer version is announced in the active
 * window; "/vercheck" also says when this one is current, and each failure
 * is printed as a "* " line.
 *
 * It fetches only that address (http or https; a redirect is not
 * followed), reads at most kMaxReply bytes of the answer, gives up after
 * kTimeoutMs, and never runs, opens or stores what it fetched.
 */
#include "PluginBase.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr qint64 kMaxReply = 1024;
constexpr int kTimeoutMs = 15000;
constexpr qint64 kMaxProfileBytes = 4 * 1024 * 1024;
constexpr int kLineTypeInfo = 3;  // ltInfo
constexpr int kLineTypeError = 21; // ltError

using TVersion = std::array<int, 4>;

KvHostTable host;
std::unique_ptr<QNetworkAccessManager> g_net;
QPointer<QNetworkReply> g_running;

void Echo(const QString& text, int lineType = kLineTypeInfo)
{
    if (host.EchoActive)
        host.EchoActive(text.toUtf8().constData(), lineType);
}

// "1.50" gives {1, 50, 0, 0}; anything but one to four numbers of 0 to
// 65535 joined by "." gives none.
std::optional<TVersion> ParseVersion(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 4)
        return std::nullopt;
    TVersion v{};
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 5)
            return std::nullopt;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        v[i] = part.toInt();
        if (v[i] > 65535)
            return std::nullopt;
    }
    return v;
}

QString Shown(const QString& text) { return text.left(80); }

// This program's version; a build that carries none is 1.0.0.0.
QString MyVersion()
{
    const QString built = QStringLiteral(KELVARN_FILE_VERSION);
    return built.isEmpty() ? QStringLiteral("1.0.0.0") : built;
}

// The value of Key in Section of the INI file Path, names without case;
// empty when there is none.
QString IniValue(const QString& path, const QString& section, const QString& key)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    bool inSection = false;
    for (const QByteArray& raw : file.read(kMaxProfileBytes).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1Char('[') + section + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QString Address()
{
    return host.GetCurrentProfileFile
               ? IniValue(QString::fromUtf8(host.GetCurrentProfileFile()), QStringLiteral("VersionCheck"),
                          QStringLiteral("Address"))
               : QString();
}

void Finished(QNetworkReply* reply, const QString& shownAddress)
{
    const bool quietWhenCurrent = reply->property("quiet").toBool();
    // Ended: a command from here on starts a check of its own, even before
    // the reply is gone.
    if (g_running == reply)
        g_running = nullptr;
    reply->deleteLater();
    const QString where = QStringLiteral(" at ") + shownAddress;
    if (reply->property("tooLarge").toBool()) {
        Echo(QStringLiteral("* Version check: the answer") + where + QStringLiteral(" is larger than %1 bytes").arg(kMaxReply),
             kLineTypeError);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        const QString why = status >= 300 && status < 400 ? QStringLiteral("it redirects elsewhere (not followed)")
                            : status ? QStringLiteral("HTTP status %1").arg(status)
                                     : reply->errorString();
        Echo(QStringLiteral("* Version check: could not read the version file") + where + QStringLiteral(": ") + why,
             kLineTypeError);
        return;
    }
    const QByteArray body = reply->read(kMaxReply);
    const QString first = QString::fromUtf8(body.split('\n').value(0)).trimmed();
    const std::optional<TVersion> latest = ParseVersion(first);
    const std::optional<TVersion> mine = ParseVersion(MyVersion());
    if (!latest || !mine) {
        Echo(QStringLiteral("* Version check: the file") + where + QStringLiteral(" holds no version number"),
             kLineTypeError);
        return;
    }
    if (*latest > *mine)
        Echo(QStringLiteral("* A newer version of Kelvarn is available: %1 (this is %2)")
                 .arg(first, MyVersion()));
    else if (!quietWhenCurrent)
        Echo(QStringLiteral("* Kelvarn %1 is up to date").arg(MyVersion()));
}

// Starts a check; AtLoad keeps it quiet when the check is off or this
// version is current. While one runs, a command takes its answer.
void Check(bool atLoad)
{
    const QString text = Address();
    if (text.isEmpty()) {
        if (!atLoad)
            Echo(QStringLiteral("* Version check is off: set Address in the [VersionCheck] section of the profile"));
        return;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Echo(QStringLiteral("* Version check: not an http or https address: ")
                 + Shown(url.isValid() ? url.toDisplayString() : text),
             kLineTypeError);
        return;
    }
    if (g_running) {
        // The command takes the answer of the check that runs.
        if (!atLoad)
            g_running->setProperty("quiet", false);
        return;
    }
    if (!g_net)
        g_net = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kelvarn/") + MyVersion());
    QNetworkReply* reply = g_net->get(request);
    reply->setReadBufferSize(kMaxReply + 1);
    reply->setProperty("quiet", atLoad);
    g_running = reply;
    const QString shown = Shown(url.toDisplayString());
    auto tooLarge = [reply] {
        if (reply->bytesAvailable() > kMaxReply
            || reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReply) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, tooLarge);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, tooLarge);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, shown] { Finished(reply, shown); });
}

void VercheckCommand(int32_t, const char*) { Check(false); }

void Start(int32_t, const KvHostTable* table, KvHookBlock*, KvLoadAnswers* answers)
{
    static const KvGuid guid = {0x8d40e2b7, 0x31c5, 0x4a9f, {0xb6, 0x02, 0x56, 0x45, 0x52, 0x57, 0x43, 0x48}};
    host = *table;
    KvAnswer(answers, "Kelvarn Version Check", "Version Check",
             "Compares this version with the one the version file names", 1, 0, guid);
    if (host.RegisterCommand)
        host.RegisterCommand("vercheck", VercheckCommand);
    Check(true);
}

} // namespace

extern "C" {

KV_DEFINE_LOAD(Start)

void Execute(void) { Check(false); }
void ShowAbout(void)
{
    Echo(QStringLiteral("* Kelvarn Version Check: /vercheck compares Kelvarn %1 with the version file the profile names")
             .arg(MyVersion()));
}
void Unload(void)
{
    // Nothing of this file may run after it is closed.
    if (g_running) {
        g_running->disconnect();
        g_running->abort();
        delete g_running.data();
    }
    g_net.reset();
    host = KvHostTable{};
}
void Configure(void) {}

} // extern "C"
