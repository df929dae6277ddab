// DDE conversations for the dde command and scripts, the sounds of named
// events as a profile's [SOUNDS] section sets them, wave files, and the
// adding of a favourite channel from a script. Main thread only; the only
// state kept is the answer of the last DDE request.
#pragma once

#include <string>

#include "platform/Sound.h"

class TServer;
class TUserProfile;

// ---- DDE --------------------------------------------------------------------

constexpr int DdePoke = 0;
constexpr int DdeRequest = 1;
constexpr int DdeExecute = 2;

// The answer of the last DDE request (the script host variable "dderes").
extern std::string DdeResult;

// One client conversation with Service on Topic: DdePoke sends Data to
// Item, DdeRequest asks for Item (the answer goes to DdeResult and Result),
// DdeExecute runs Item as a macro; any other mode only links and closes.
// Without a DDE server nothing is sent and a request answers "".
void DdeConversation(int Mode, const std::string& Service, const std::string& Topic,
                     const std::string& Item, const std::string& Data, std::string& Result);

// ---- sounds -------------------------------------------------------------------

// What an event sound did.
struct TEventSound {
    enum TKind { Silent, Beep, File } Kind = Silent;
    std::string FileName; // the file played (Kind File)
    platform::TSoundOutcome Outcome = platform::TSoundOutcome::Played;
};

// The sound of event Key ("OnJoin", "OnQuery", ...) for the session's
// profile (the current profile without a session): nothing when
// [SOUNDS] UseSound is off or the key is "0"; a beep for "1"; else the
// wave file the value names, itself or in the sounds folder, and a beep
// when neither exists.
TEventSound PlayEventSound(TServer* Server, const std::string& EventKey);
// The same for a given profile (null: silent).
TEventSound PlayEventSound(const TUserProfile* Profile, const std::string& EventKey);

// Plays a ".wav" or ".wave" file (without case) without waiting; any other
// file is ignored; nothing when a sound still plays.
platform::TSoundOutcome PlayWaveFile(const std::string& FileName);

// Name with "\" read as "/", in the spelling the file has (found without
// case); empty when there is no such file.
std::string ExistingSoundFile(const std::string& Name);

// The folder of the desktop's sounds, where a bare sound name is looked
// for (with a trailing "/").
std::string SoundsFolder();
// Empty goes back to the system's folder (for tests).
void SetSoundsFolder(const std::string& Folder);

// ---- favourite channels ----------------------------------------------------

// The favourite channels window, as the front provides it.
class IFavouriteChannels {
public:
    virtual ~IFavouriteChannels() = default;
    // See AddFavouriteChannel.
    virtual void AddFavouriteChannel(const std::string& Name, const std::string& Description,
                                     const std::string& Network, bool Direct) = 0;
};

// Installs the window's service (nullptr removes it); returns the old one.
IFavouriteChannels* SetFavouriteChannels(IFavouriteChannels* Service);

// Adds a channel to the active session's favourites: nothing while the
// favourites window is open; with Direct the row is added as given, else
// the channel dialog opens filled with the three texts and a confirmed
// dialog adds its row; the list is saved. Nothing without the front.
void AddFavouriteChannel(const std::string& Name, const std::string& Description,
                         const std::string& Network, bool Direct);
