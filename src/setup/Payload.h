// What the setup program carries: the payload table (built from the list in
// CMakeLists.txt) and the raw-data resources it names, ":/payload/<id>".
#pragma once

#include <cstdint>
#include <span>
#include <string>

// The box of the wizard that selects a file.
enum class TPayloadBox { Always, Script, PlayerRemote, UserManual, Correct, Update };

struct TPayloadFile {
    int Id;
    const char* Target; // relative to the install folder, as the client looks for it
    TPayloadBox Box;
    unsigned Mode;      // permission bits of the written file
};

// Every file, in the order they are written within their box.
std::span<const TPayloadFile> PayloadFiles();
// The resource name of Id.
std::string ResourceName(int Id);
// The size of the resource Id; 0 when there is none.
int64_t ResourceSize(int Id);
// Some file of the payload is selected by Box.
bool PayloadHas(TPayloadBox Box);

// The script units the backup keeps when scripts are replaced.
std::span<const char* const> BackedUpScripts();

// The shared libraries the client needs from the system (Qt's), by their
// library names; they come from the system's packages and are never written.
std::span<const char* const> ClientSystemLibraries();
