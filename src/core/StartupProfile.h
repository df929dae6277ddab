// The running client's profile and start-up session, and the start-up
// routines that make them: the current profile from the global INI, the
// list of sessions, the folders with the profile's overrides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "utils/Global.h"

class TServer;
class TUserProfile;

// The profile of the running client (held here); null before
// LoadStartupProfile and after FreeCurrentProfile.
TUserProfile* CurrentProfile();
std::shared_ptr<TUserProfile> SharedCurrentProfile();
// Profile becomes the current one; the previous one lives on while a
// session still holds it.
void SetCurrentProfile(std::shared_ptr<TUserProfile> Profile);
// The session opened at start-up; null once it has ended.
TServer* CurrentServer();
void SetCurrentServer(TServer* Server);

// The file ProfilesFolder + Name + ".Dat" (found without case when it
// exists).
std::string ProfileFileOf(const std::string& Name);
// Loads that file into CurrentProfile when it exists, else gives it the
// defaults.
void LoadProfileByName(const std::string& Name);
// CurrentProfile := the profile [Defaults] Profile names, else
// ProfilesFolder + "Default.dat" (loaded when it exists, else the defaults
// with that file name).
void LoadStartupProfile();
void FreeCurrentProfile();

// The log and download folders Profile sets.
TProfileFolders ProfileFoldersOf(const TUserProfile& Profile);

// AllServers := a new session list (with the built-in commands).
void CreateServerList();
// Frees every session (each sends its QUIT) and the list.
void FreeServerList();
