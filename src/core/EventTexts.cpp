/*
 * Builds the built-in templates once at start-up from the profile's default table and, on request,
 * fills a caller's set from the profile's own file. A load begins with the built-ins, so an early
 * exit still leaves a complete set.
 */
#include "core/EventTexts.h"

#include "core/ProfileKeys.h"
#include "core/userprofile.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace {

std::string Builtin(const char* key) { return ProfileDefaultString(EventTextsSection, key); }

} // namespace

// The key table is constant-initialised, so it is ready before this runs.
const TKelvarnText DefaultEventTexts = {Builtin("join"), Builtin("part"), Builtin("quit"),
                                        Builtin("action"), Builtin("speech")};

void LoadEventTexts(const TUserProfile& Profile, TKelvarnText& Texts)
{
    Texts = DefaultEventTexts;
    const std::string fileName = Profile.GetFileName();
    if (fileName.empty() || !rtl::FileExists(fileName))
        return;
    rtl::TIniFile ini(fileName, true);
    if (!ini.SectionExists(EventTextsSection))
        return;
    // The values are gathered here and moved over at the end, so a read that throws leaves Texts
    // at the built-ins, not at a mix.
    TKelvarnText read;
    // A section holding only "join" gives one stored template and four built-in ones.
    read.Join = ini.ReadString(EventTextsSection, "join", DefaultEventTexts.Join);
    read.Part = ini.ReadString(EventTextsSection, "part", DefaultEventTexts.Part);
    read.Quit = ini.ReadString(EventTextsSection, "quit", DefaultEventTexts.Quit);
    read.Action = ini.ReadString(EventTextsSection, "action", DefaultEventTexts.Action);
    read.Speech = ini.ReadString(EventTextsSection, "speech", DefaultEventTexts.Speech);
    Texts = std::move(read);
}
