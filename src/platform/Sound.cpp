/*
 * Plays at most one sound at a time on the default audio output. PlayWaveAsync and SystemBeep both
 * go through Play, which looks up the device anew, fetches the one shared player and turns the
 * request down while that player is busy. Only then does the functor it was given start the sound,
 * which runs on while the call returns. The player is made on first use and needs an application
 * object; without one the outcome is NoDevice.
 */
#include "platform/Sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <cmath>
#include <cstdint>

namespace platform {

namespace {

// The sound objects of the process; they die with the application object.
class TSoundPlayer : public QObject {
public:
    explicit TSoundPlayer(QObject* parent) : QObject(parent) {}

    bool Busy() const
    {
        // Loading counts as busy because play() has been called but the sound starts only once the
        // file is read; a second request in that gap would replace the first.
        if (effect_ && (effect_->isPlaying() || effect_->status() == QSoundEffect::Loading))
            return true;
        return beep_ && beep_->state() == QAudio::ActiveState;
    }

    void PlayFile(const QString& path, const QAudioDevice& device)
    {
        if (!effect_)
            effect_ = new QSoundEffect(device, this);
        else
            effect_->setAudioDevice(device);
        effect_->setSource(QUrl::fromLocalFile(path));
        effect_->play();
    }

    void Beep(const QAudioDevice& device)
    {
        QAudioFormat format;
        format.setSampleRate(22050);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        // The fallback may differ in rate, channels and sample type, which is why Tone takes them
        // all from the format.
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        // The samples are kept between beeps and made again only when the format changes.
        if (tone_.isEmpty() || toneFormat_ != format) {
            tone_ = Tone(format);
            toneFormat_ = format;
        }
        // The old sink goes first because it reads from buffer_, and a QBuffer must be closed
        // before its data is replaced.
        delete beep_;
        beep_ = new QAudioSink(device, format, this);
        buffer_.close();
        buffer_.setData(tone_);
        buffer_.open(QIODevice::ReadOnly);
        QAudioSink* sink = beep_;
        // A sink that has used up the buffer turns idle but keeps the device open; stop() lets it
        // go. The stopped state this raises is ignored here.
        connect(sink, &QAudioSink::stateChanged, this, [sink](QAudio::State state) {
            if (state == QAudio::IdleState)
                sink->stop();
        });
        // The sink pulls from buffer_ by itself from now on, so the buffer must stay untouched
        // while this sink lives.
        sink->start(&buffer_);
    }

private:
    // 150 ms of 880 Hz in Format (16-bit or float samples, every channel).
    static QByteArray Tone(const QAudioFormat& format)
    {
        const int rate = format.sampleRate() > 0 ? format.sampleRate() : 22050;
        const int channels = format.channelCount() > 0 ? format.channelCount() : 1;
        // At 22050 Hz this is 3307 frames, the half frame being cut off.
        const int frames = rate * 150 / 1000;
        QByteArray data;
        data.reserve(frames * format.bytesPerFrame());
        for (int i = 0; i < frames; ++i) {
            const double v = 0.3 * std::sin(2 * M_PI * 880.0 * i / rate);
            for (int c = 0; c < channels; ++c) {
                if (format.sampleFormat() == QAudioFormat::Float) {
                    const float f = float(v);
                    data.append(reinterpret_cast<const char*>(&f), sizeof f);
                } else if (format.sampleFormat() == QAudioFormat::Int32) {
                    const int32_t s = int32_t(v * 2147483647.0);
                    data.append(reinterpret_cast<const char*>(&s), sizeof s);
                } else if (format.sampleFormat() == QAudioFormat::UInt8) {
                    // Unsigned samples rest at 128, so the tone swings between roughly 90 and 166.
                    data.append(char(uint8_t(128 + v * 127)));
                } else {
                    const int16_t s = int16_t(v * 32767);
                    data.append(reinterpret_cast<const char*>(&s), sizeof s);
                }
            }
        }
        return data;
    }

    // Both pointers are children of this object, which frees them; no destructor is needed.
    QSoundEffect* effect_ = nullptr;
    QAudioSink* beep_ = nullptr;
    QBuffer buffer_;
    QByteArray tone_;
    QAudioFormat toneFormat_;
};

// Turns null when the application object deletes the player, so Player() never returns a dangling
// pointer.
QPointer<TSoundPlayer> player;

TSoundPlayer* Player()
{
    if (!player && QCoreApplication::instance())
        player = new TSoundPlayer(QCoreApplication::instance());
    return player;
}

bool IsWaveName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("wave"), Qt::CaseInsensitive) == 0;
}

QAudioDevice OutputDevice()
{
    // A default QAudioDevice is null, which callers read as no device.
    if (!QCoreApplication::instance())
        return QAudioDevice();
    return QMediaDevices::defaultAudioOutput();
}

// Starts a sound with Start when a device exists and nothing plays.
template <class F>
TSoundOutcome Play(F&& start)
{
    const QAudioDevice device = OutputDevice();
    TSoundPlayer* p = Player();
    if (device.isNull() || !p)
        return TSoundOutcome::NoDevice;
    if (p->Busy())
        return TSoundOutcome::Busy;
    start(*p, device);
    return TSoundOutcome::Played;
}

} // namespace

std::string SoundOutcomeText(TSoundOutcome Outcome)
{
    switch (Outcome) {
    case TSoundOutcome::Played:
        return "played";
    case TSoundOutcome::NoDevice:
        return "no sound device";
    case TSoundOutcome::Busy:
        return "the sound device is busy";
    case TSoundOutcome::NotWave:
        return "not a wave file";
    case TSoundOutcome::NotFound:
        return "no such file";
    }
    return "";
}

bool SoundDeviceAvailable() { return !OutputDevice().isNull(); }

TSoundOutcome PlayWaveAsync(const std::string& FileName)
{
    const QString path = QString::fromUtf8(FileName.data(), qsizetype(FileName.size()));
    // The name is judged before the disk is looked at: a missing "a.mp3" gives NotWave, not
    // NotFound.
    if (!IsWaveName(path))
        return TSoundOutcome::NotWave;
    const QFileInfo info(path);
    // Also turns away a folder whose name ends in ".wav".
    if (!info.isFile())
        return TSoundOutcome::NotFound;
    // A relative path would become a relative URL in QUrl::fromLocalFile, so it is made absolute
    // first.
    const QString file = info.absoluteFilePath();
    return Play([&](TSoundPlayer& p, const QAudioDevice& device) { p.PlayFile(file, device); });
}

TSoundOutcome SystemBeep()
{
    return Play([](TSoundPlayer& p, const QAudioDevice& device) { p.Beep(device); });
}

} // namespace platform
