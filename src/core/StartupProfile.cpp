#include "core/StartupProfile.h"

#include "core/ServerList.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"

namespace {

std::shared_ptr<TUserProfile>& Owned()
{
    static std::shared_ptr<TUserProfile> profile;
    return profile;
}

int32_t g_currentServer = 0; // a handle: a freed session is never found

} // namespace

TUserProfile* CurrentProfile() { return Owned().get(); }

std::shared_ptr<TUserProfile> SharedCurrentProfile() { return Owned(); }

void SetCurrentProfile(std::shared_ptr<TUserProfile> Profile) { Owned() = std::move(Profile); }

TServer* CurrentServer()
{
    return AllServers && g_currentServer ? AllServers->FindServer(g_currentServer) : nullptr;
}

void SetCurrentServer(TServer* Server) { g_currentServer = Server ? Server->Handle() : 0; }

namespace {

// Name as a file name in the profiles folder: its last path part, without
// the characters a file name cannot hold.
std::string SafeProfileName(const std::string& Name) { return MakeSafeFileName(rtl::ExtractFileName(Name)); }

} // namespace

// A name from a file never leads out of the folder: "" when nothing of it
// is left.
std::string ProfileFileOf(const std::string& Name)
{
    const std::string safe = SafeProfileName(Name);
    return safe.empty() ? std::string() : rtl::FindPathNoCase(ProfilesFolder + safe + ".Dat");
}

void LoadProfileByName(const std::string& Name)
{
    if (!CurrentProfile())
        SetCurrentProfile(std::make_shared<TUserProfile>());
    const std::string file = ProfileFileOf(Name);
    if (rtl::FileExists(file))
        CurrentProfile()->LoadFromFile(file);
    else
        CurrentProfile()->LoadDefaults();
}

void LoadStartupProfile()
{
    std::string name;
    ReadGlobalIni("Defaults", "Profile", "", name);
    SetCurrentProfile(std::make_shared<TUserProfile>());
    if (!name.empty() && rtl::FileExists(ProfileFileOf(name))) {
        LoadProfileByName(name);
        return;
    }
    // An existing Default.dat is loaded, so its settings are not shadowed
    // by the built-in defaults.
    const std::string file = rtl::FindPathNoCase(ProfilesFolder + "Default.dat");
    if (rtl::FileExists(file)) {
        CurrentProfile()->LoadFromFile(file);
        return;
    }
    CurrentProfile()->LoadDefaults();
    CurrentProfile()->SetFileName(ProfilesFolder + "Default.dat");
    CurrentProfile()->OpenIniFile();
}

void FreeCurrentProfile() { Owned().reset(); }

TProfileFolders ProfileFoldersOf(const TUserProfile& Profile)
{
    return {Profile.ReadString("Logging", "Path", ""), Profile.ReadString("DCC", "Path", "")};
}

void CreateServerList()
{
    delete AllServers;
    AllServers = new TServerList;
}

void FreeServerList()
{
    delete AllServers; // the sessions may still look at the list while they go
    AllServers = nullptr;
    g_currentServer = 0;
}
