// Sounds through the desktop's audio output: wave files played without
// waiting, and a short beep. Where no audio output exists (no sound server,
// no device) nothing is played and the call says so; a sound never blocks
// and never raises.
#pragma once

#include <string>

namespace platform {

// What became of one request to play.
enum class TSoundOutcome {
    Played,   // handed to the audio output
    NoDevice, // no audio output exists
    Busy,     // a sound is still playing: nothing was played
    NotWave,  // not a .wav/.wave file: ignored
    NotFound, // no such file
};

// A short text for an outcome ("no sound device", ...).
std::string SoundOutcomeText(TSoundOutcome Outcome);

// The desktop has an audio output to play on.
bool SoundDeviceAvailable();

// Starts FileName (".wav" or ".wave", without case) and returns at once.
// While an earlier sound still plays, nothing is played.
TSoundOutcome PlayWaveAsync(const std::string& FileName);

// A short tone (the system beep), without waiting.
TSoundOutcome SystemBeep();

} // namespace platform
