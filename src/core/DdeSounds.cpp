/*
 * Runs one-shot DDE conversations, resolves and plays event sounds, and passes favourite channels
 * on to an installed service. An event sound goes from the profile's value to an existing path and
 * then to the wave player, with the system beep as fallback. The sounds folder and the service
 * pointer are plain globals, so a setter changes what later calls do.
 */
#include "core/DdeSounds.h"

#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "platform/Dde.h"
#include "rtl/SysUtils.h"

std::string DdeResult;

void DdeConversation(int Mode, const std::string& Service, const std::string& Topic,
                     const std::string& Item, const std::string& Data, std::string& Result)
{
    platform::TDdeClientConv conv;
    conv.ServiceApplication = "xx";
    conv.SetLink(Service, Topic);
    switch (Mode) {
    case DdePoke:
        conv.PokeData(Item, Data);
        break;
    case DdeRequest:
        // The answer is stored in the global first and then copied out; the other modes leave both
        // DdeResult and Result as they were.
        DdeResult = conv.RequestData(Item);
        Result = DdeResult;
        break;
    case DdeExecute:
        conv.ExecuteMacro(Item, false);
        break;
    default:
        break;
    }
    conv.CloseLink();
}

// ---- sounds -------------------------------------------------------------------

namespace {

std::string soundsFolder;

TEventSound Beep()
{
    TEventSound r;
    r.Kind = TEventSound::Beep;
    r.Outcome = platform::SystemBeep();
    return r;
}

} // namespace

std::string ExistingSoundFile(const std::string& name)
{
    if (name.empty())
        return std::string();
    const std::string path = rtl::FindPathNoCase(rtl::StringReplace(name, "\\", "/", rtl::rfReplaceAll));
    return rtl::FileExists(path) ? path : std::string();
}

std::string SoundsFolder()
{
    return soundsFolder.empty() ? std::string("/usr/share/sounds/") : soundsFolder;
}

void SetSoundsFolder(const std::string& Folder)
{
    // Empty stays empty because SoundsFolder reads that as the default. Otherwise the delimiter is
    // needed, since PlayEventSound appends the file name directly.
    soundsFolder = Folder.empty() ? Folder : rtl::IncludeTrailingPathDelimiter(Folder);
}

platform::TSoundOutcome PlayWaveFile(const std::string& FileName)
{
    const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(FileName));
    if (ext != ".wav" && ext != ".wave")
        return platform::TSoundOutcome::NotWave;
    return platform::PlayWaveAsync(FileName);
}

TEventSound PlayEventSound(const TUserProfile* Profile, const std::string& EventKey)
{
    TEventSound r;
    if (!Profile || !Profile->ReadKey(kSoundUseSound))
        return r;
    const std::string value = Profile->ReadString("SOUNDS", EventKey, "0");
    if (value == "0")
        return r;
    if (value == "1")
        return Beep();
    // The value is tried as a path first, then below the sounds folder: "ding.wav" becomes
    // "/usr/share/sounds/ding.wav" by default.
    std::string file = ExistingSoundFile(value);
    if (file.empty())
        file = ExistingSoundFile(SoundsFolder() + value);
    if (file.empty())
        return Beep();
    r.Kind = TEventSound::File;
    r.FileName = file;
    r.Outcome = PlayWaveFile(file);
    return r;
}

TEventSound PlayEventSound(TServer* Server, const std::string& EventKey)
{
    // A session that has no profile also falls back to the current one; a null result ends as
    // Silent in the other overload.
    const TUserProfile* profile = Server && Server->GetProfile() ? Server->GetProfile() : CurrentProfile();
    return PlayEventSound(profile, EventKey);
}

// ---- favourite channels ----------------------------------------------------

namespace {
IFavouriteChannels* favourites = nullptr;
}

IFavouriteChannels* SetFavouriteChannels(IFavouriteChannels* Service)
{
    IFavouriteChannels* old = favourites;
    favourites = Service;
    return old;
}

void AddFavouriteChannel(const std::string& Name, const std::string& Description,
                         const std::string& Network, bool Direct)
{
    if (favourites)
        favourites->AddFavouriteChannel(Name, Description, Network, Direct);
}
