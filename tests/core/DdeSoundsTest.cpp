// Event sounds as a profile's [SOUNDS] section chooses them, the wave-file
// rule, and DDE conversations on a system without DDE. Nothing here may
// reach a real sound server: PULSE_SERVER points nowhere.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "core/DdeSounds.h"
#include "core/SessionTestSupport.h"
#include "rtl/SysUtils.h"
#include "support/TestFiles.h"

namespace {

// Checks which sound a profile value leads to and what happens when that sound is played with no
// sound server to reach. The fixture lays out a small folder tree: one wave file inside the sounds
// folder, another and a MIDI file beside it, so a test can tell a lookup by bare name from one by
// path. PlayEventSound is then read through its Kind, FileName and Outcome, and PlayWaveFile
// through its outcome alone. The DDE test stands apart from the fixture and follows two strings,
// the global DdeResult and the caller's result, through a series of calls.
class EventSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("PULSE_SERVER", "unix:/nonexistent/kelvarn-no-sound", 1);
        // The trailing slash is part of the value, because the tests build the expected path as
        // media_ + "ding.wav".
        media_ = dir_.path().toStdString() + "/media/";
        rtl::ForceDirectories(media_);
        kvtest::WriteBytes(media_ + "ding.wav", "RIFF");
        kvtest::WriteBytes(dir_.path().toStdString() + "/Own.WAV", "RIFF");
        kvtest::WriteBytes(dir_.path().toStdString() + "/alert.mid", "MThd");
        SetSoundsFolder(media_);
    }
    // The sounds folder is set through a free function and would outlive the test, so it is reset
    // before dir_ goes.
    void TearDown() override { SetSoundsFolder(""); }
    std::string Here(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

    QTemporaryDir dir_;
    std::string media_;
};

TEST_F(EventSounds, TheProfileValueChoosesSilenceBeepOrFile)
{
    const struct {
        std::string sounds; // the [SOUNDS] section's lines
        TEventSound::TKind kind;
        std::string file;
        const char* what;
    } cases[] = {
        {"OnJoin=0", TEventSound::Silent, "", "0 is silent"},
        {"", TEventSound::Silent, "", "a missing key is silent"},
        {"UseSound=0\r\nOnJoin=1", TEventSound::Silent, "", "UseSound off silences all"},
        {"OnJoin=1", TEventSound::Beep, "", "1 is the beep"},
        {"OnJoin=ding.wav", TEventSound::File, media_ + "ding.wav", "a bare name from the sounds folder"},
        {"OnJoin=" + Here("own.wav"), TEventSound::File, Here("Own.WAV"), "a path, found without case"},
        {"OnJoin=" + rtl::StringReplace(Here("Own.WAV"), "/", "\\", rtl::rfReplaceAll), TEventSound::File,
         Here("Own.WAV"), "a path written with backslashes"},
        {"OnJoin=nosuch.wav", TEventSound::Beep, "", "neither beside nor in the sounds folder"},
    };
    for (const auto& c : cases) {
        kvtest::TempProfile profile("[SOUNDS]\r\n" + c.sounds + "\r\n");
        const TEventSound sound = PlayEventSound(&profile.Profile, "OnJoin");
        EXPECT_EQ(sound.Kind, c.kind) << c.what;
        EXPECT_EQ(sound.FileName, c.file) << c.what;
        // A beep and a file both get as far as the device and stop there, hence NoDevice for the
        // two kinds.
        if (c.kind != TEventSound::Silent) {
            EXPECT_EQ(sound.Outcome, platform::TSoundOutcome::NoDevice) << c.what;
        }
    }
    EXPECT_EQ(PlayEventSound(static_cast<const TUserProfile*>(nullptr), "OnJoin").Kind, TEventSound::Silent);
}

TEST_F(EventSounds, OnlyWaveFilesArePlayed)
{
    kvtest::TempProfile profile("[SOUNDS]\r\nOnKick=" + Here("alert.mid") + "\r\n");
    const TEventSound sound = PlayEventSound(&profile.Profile, "OnKick");
    EXPECT_EQ(sound.Kind, TEventSound::File);
    EXPECT_EQ(sound.Outcome, platform::TSoundOutcome::NotWave);
    EXPECT_EQ(PlayWaveFile(Here("alert.mid")), platform::TSoundOutcome::NotWave);
    // SetUp writes no x.WAVE, so this is NotFound, whereas alert.mid exists and is turned down for
    // its kind.
    EXPECT_EQ(PlayWaveFile(Here("x.WAVE")), platform::TSoundOutcome::NotFound);
    EXPECT_EQ(PlayWaveFile(Here("Own.WAV")), platform::TSoundOutcome::NoDevice);
}

TEST(Dde, ARequestWithoutAServerLeavesAnEmptyAnswer)
{
    // Both strings start with text in them, so that "left alone" after the poke can be told from
    // "emptied" after the request.
    DdeResult = "old answer";
    std::string result = "unchanged";
    DdeConversation(DdePoke, "Service", "Topic", "Item", "Data", result);
    EXPECT_EQ(DdeResult, "old answer");
    EXPECT_EQ(result, "unchanged");
    DdeConversation(DdeRequest, "Service", "Topic", "Item", "", result);
    EXPECT_EQ(DdeResult, "");
    EXPECT_EQ(result, "");
    DdeConversation(DdeExecute, "Service", "Topic", "[macro]", "", result);
    DdeConversation(7, "Service", "Topic", "", "", result);
    EXPECT_EQ(result, "");
}

} // namespace
