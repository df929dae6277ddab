// Sounds on a real sound server (pulseaudio with a null sink, started here)
// and with none. The audio back end looks for its server once per process,
// so each case runs in a forked child (a gtest death-test child) that sets
// PULSE_SERVER before its first sound call; the parent never plays.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Sound.h"
#include "support/TestEnvironment.h"

namespace {

// A mono 16-bit PCM wave file of Ms milliseconds of 440 Hz.
void WriteWave(const QString& path, int ms)
{
    const int rate = 22050, frames = rate * ms / 1000;
    QByteArray pcm;
    for (int i = 0; i < frames; ++i) {
        const int16_t s = int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        pcm.append(reinterpret_cast<const char*>(&s), 2);
    }
    auto u32 = [](QByteArray& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](QByteArray& b, uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    QByteArray w("RIFF");
    u32(w, uint32_t(36 + pcm.size()));
    w.append("WAVEfmt ");
    u32(w, 16);
    u16(w, 1);
    u16(w, 1);
    u32(w, rate);
    u32(w, rate * 2);
    u16(w, 2);
    u16(w, 16);
    w.append("data");
    u32(w, uint32_t(pcm.size()));
    w.append(pcm);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(w);
}

// A pulseaudio server with one null sink on a socket of its own.
class PulseServer {
public:
    bool Start(QString* error)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            *error = QStringLiteral("pulseaudio is not installed (./test.sh installs it)");
            return false;
        }
        socket_ = dir_.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                 QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                                 QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                                 QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                                 QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_});
        if (!process_.waitForStarted(60000)) {
            *error = QStringLiteral("pulseaudio did not start");
            return false;
        }
        if (!kvtest::WaitFor([&] { return QFile::exists(socket_) || process_.state() != QProcess::Running; }) ||
            process_.state() != QProcess::Running) {
            *error = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(process_.readAll());
            return false;
        }
        return true;
    }
    ~PulseServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(2000);
        }
    }
    QString Address() const { return QStringLiteral("unix:") + socket_; }

private:
    QTemporaryDir dir_;
    QString socket_;
    QProcess process_;
};

// The number of streams playing on the server (pactl's sink inputs).
int StreamsPlaying(const QString& server)
{
    QProcess pactl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server);
    pactl.setProcessEnvironment(env);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(60000))
        return -1;
    return int(QString::fromLocal8Bit(pactl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

// The server's events as pactl reports them ("Event 'new' on sink-input #3"),
// from the moment Ready() returns: a stream is seen however short it was.
class ServerEvents {
public:
    explicit ServerEvents(const QString& server) : server_(server)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server);
        pactl_.setProcessEnvironment(env);
        pactl_.start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    }
    ~ServerEvents() { Stop(); }
    // Ends pactl, which holds this process's descriptors (a death test's
    // parent waits for all of them to close).
    void Stop()
    {
        pactl_.kill();
        pactl_.waitForFinished(kvtest::kWaitCap);
    }
    // Subscribed once another client's arrival is reported.
    bool Ready()
    {
        return pactl_.waitForStarted(kvtest::kWaitCap) &&
               kvtest::WaitFor([&] { return StreamsPlaying(server_) >= 0 && Count("'new' on client") > 0; });
    }
    int Count(const char* what)
    {
        text_ += QString::fromLocal8Bit(pactl_.readAllStandardOutput());
        return int(text_.count(QString::fromLatin1(what)));
    }
    int NewStreams() { return Count("'new' on sink-input"); }

private:
    QString server_;
    QProcess pactl_;
    QString text_;
};

// In the child: the outcome's text on stderr, then the exit.
[[noreturn]] void Report(const std::string& text)
{
    std::fprintf(stderr, "[%s]\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(0);
}

class Sound : public ::testing::Test {
protected:
    void SetUp() override
    {
        wave_ = dir_.filePath(QStringLiteral("ding.WAV")).toStdString();
        WriteWave(QString::fromStdString(wave_), 1500);
    }
    QTemporaryDir dir_;
    std::string wave_;
};

TEST_F(Sound, WithoutASoundServerNothingPlaysAndTheCallSaysSo)
{
    const std::string wave = wave_;
    EXPECT_EXIT(
        {
            ::setenv("PULSE_SERVER", "unix:/nonexistent/kelvarn-no-sound", 1);
            if (platform::SoundDeviceAvailable())
                Report("a device");
            const std::string file = platform::SoundOutcomeText(platform::PlayWaveAsync(wave));
            const std::string beep = platform::SoundOutcomeText(platform::SystemBeep());
            Report(file + "|" + beep);
        },
        ::testing::ExitedWithCode(0), "\\[no sound device\\|no sound device\\]");
}

TEST_F(Sound, OnASoundServerWaveFilesAndTheBeepPlayWithoutWaiting)
{
    PulseServer pulse;
    QString error;
    ASSERT_TRUE(pulse.Start(&error)) << error.toStdString();
    const std::string wave = wave_;
    const QString server = pulse.Address();
    EXPECT_EXIT(
        {
            ::setenv("PULSE_SERVER", server.toLocal8Bit().constData(), 1);
            if (!platform::SoundDeviceAvailable())
                Report("no device found");
            ServerEvents events(server);
            const auto report = [&](const std::string& text) {
                events.Stop();
                Report(text);
            };
            if (!events.Ready())
                report("no events from the server");
            // The call does not wait for the end: the sound is still busy
            // after it returned, and a second sound or the beep is not played.
            const platform::TSoundOutcome first = platform::PlayWaveAsync(wave);
            if (first != platform::TSoundOutcome::Played)
                report("first: " + platform::SoundOutcomeText(first));
            const std::string busy = platform::SoundOutcomeText(platform::PlayWaveAsync(wave));
            const std::string beepBusy = platform::SoundOutcomeText(platform::SystemBeep());
            // The file reaches the server as a stream.
            if (!kvtest::WaitFor([&] { return events.NewStreams() > 0; }))
                report("no stream on the server");
            // The beep plays once the device is free again, as a stream of
            // its own.
            platform::TSoundOutcome beep = platform::TSoundOutcome::Busy;
            int streams = 0;
            kvtest::WaitFor([&] {
                streams = events.NewStreams();
                return (beep = platform::SystemBeep()) != platform::TSoundOutcome::Busy;
            });
            if (!kvtest::WaitFor([&] { return events.NewStreams() > streams; }))
                report("no beep stream on the server");
            if (!kvtest::WaitFor([&] { return platform::PlayWaveAsync(wave) == platform::TSoundOutcome::Played; }))
                report("never free again");
            report(busy + "|" + beepBusy + "|" + platform::SoundOutcomeText(beep));
        },
        ::testing::ExitedWithCode(0),
        "\\[the sound device is busy\\|the sound device is busy\\|played\\]");
}

TEST_F(Sound, OnlyExistingWaveFilesArePlayed)
{
    // Decided before any device is asked for.
    QFile(dir_.filePath(QStringLiteral("alert.mid"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(platform::PlayWaveAsync(dir_.filePath(QStringLiteral("alert.mid")).toStdString()),
              platform::TSoundOutcome::NotWave);
    EXPECT_EQ(platform::PlayWaveAsync(dir_.filePath(QStringLiteral("gone.wave")).toStdString()),
              platform::TSoundOutcome::NotFound);
    EXPECT_EQ(platform::PlayWaveAsync(dir_.path().toStdString()), platform::TSoundOutcome::NotWave);
}

} // namespace
