// Shared libraries that scripts call into: a library name as a script
// writes it ("x.dll", "libc.so.6", "Plugins\x.dll") becomes a loaded module,
// and a module gives the addresses of its exports.
//
// A library in the own folders loads only when it and every folder from the
// own folder down to it are owned by the user (folders: or the system) and
// writable by nobody else, as plug-ins; it is opened once, and what was
// checked is what loads.
//
// Scripts reach only libraries in the program's own folders: a plain name is
// looked for there and nowhere else, and a name with a path must lead, after
// links are followed, into one of them. A command the user types may also
// reach the system's libraries: a plain name goes to the system's loader
// when the own folders have none, and a path may lead into the system's
// library folders. "x.dll" stands for "libx.so" or "x.so". The Windows
// modules whose routines we provide ourselves ("user32.dll",
// "kernel32.dll") are built-in modules and load no library.
//
// A loaded module stays loaded for the rest of the run, so a library keeps its
// state between calls and is never freed while a call uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TBuiltinModule;

class TModule {
public:
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;
    ~TModule();

    // The address of the export Name; nullptr when the module has none.
    void* Symbol(const std::string& name) const;
    // The file loaded, or the built-in module's name.
    const std::string& Path() const { return FPath; }
    // Our own routines: they keep the last-error value themselves.
    bool IsBuiltin() const { return FBuiltin != nullptr; }

private:
    friend class TModuleCache;
    TModule(void* handle, const TBuiltinModule* builtin, std::string path)
        : FHandle(handle), FBuiltin(builtin), FPath(std::move(path))
    {
    }
    void* FHandle;
    const TBuiltinModule* FBuiltin;
    std::string FPath;
    int FFd = -1; // the descriptor the library was loaded through, if any
};

// The file names a library name stands for: "x.dll" gives "libx.so", "x.so"
// (and their lower-case forms when they differ); any other name itself.
std::vector<std::string> LibraryFileNames(std::string_view fileName);

// True when Path, with its links followed, lies in one of Folders.
bool PathInFolders(const std::string& path, std::span<const std::string> folders);

// Where a library may come from.
enum class TLibraryReach {
    OwnFolders,   // the program's own folders only (what scripts reach)
    AlsoSystem,   // those, then the system's loader and library folders
};

// The module of a library name, loaded on first use. OwnFolders are the
// program's folders (plug-ins, scripts). nullptr when it cannot be loaded,
// with the reason in Reason.
std::shared_ptr<TModule> LoadModule(const std::string& name, std::span<const std::string> ownFolders,
                                    std::string& reason, TLibraryReach reach = TLibraryReach::OwnFolders);

// Module handles for hosts that register library functions: positive ids,
// never reused. 0 for no module.
int32_t ModuleToHandle(std::shared_ptr<TModule> module);
std::shared_ptr<TModule> HandleToModule(int32_t handle);
void ReleaseModuleHandle(int32_t handle);

} // namespace platform
