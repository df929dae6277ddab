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
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TBuiltinModule;

// Why a library of the own folders was refused.
struct TLibraryRefusal {
    enum TFault : uint8_t {
        None,
        NotFolder,  // Path, a folder on the way, is none
        NotFile,    // the file is no regular file
        NotOwned,   // Path is not owned by the user (a folder: nor the system)
        Writable,   // Path is writable by group or others
        Unopenable, // the file cannot be opened; Error is the errno
        Refused,    // the loader refused it; its text in Text
    };
    TFault Fault = None;
    bool IsFolder = false; // Path is a folder on the way, not the file
    std::string Path;
    int Error = 0;
    std::string Text;
    // "'Path' is writable by group or others", ..., or the loader's text.
    std::string Reason() const;
};

// A loaded library: its handle and, when it was loaded through one, its
// descriptor, both closed with it.
class TLibrary {
public:
    TLibrary() = default;
    TLibrary(TLibrary&& other) noexcept;
    TLibrary& operator=(TLibrary&& other) noexcept;
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;
    ~TLibrary() { Close(); }

    // dlopen of a path, or of a plain name for the system's loader.
    static TLibrary Open(const std::string& file, std::string& reason);
    // File (canonical) lies in OwnFolder (canonical). Every folder from
    // OwnFolder down to File must be owned by the user or the system and
    // writable by nobody else, File a regular file of the user's that
    // nobody else may write. File is opened once without following a link,
    // checked through the descriptor and loaded through it, so what was
    // checked is what loads. The descriptor stays open while the library is
    // loaded: the loader knows the library by the descriptor's name, which
    // must not pass to another file.
    static TLibrary OpenTrusted(const std::string& file, const std::string& ownFolder, TLibraryRefusal& why);

    void* Handle() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    // dlclose; false when the loader refused (the library stays open).
    bool Close();

private:
    void* FHandle = nullptr;
    int FFd = -1;
};

// For tests: runs with the file after OpenTrusted checked it and before it
// is loaded (a test swaps the file there).
void SetCheckedLibraryHook(std::function<void(const std::string& file)> hook);

class TModule {
public:
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    // The address of the export Name; nullptr when the module has none.
    void* Symbol(const std::string& name) const;
    // The file loaded, or the built-in module's name.
    const std::string& Path() const { return FPath; }
    // Our own routines: they keep the last-error value themselves.
    bool IsBuiltin() const { return FBuiltin != nullptr; }

private:
    friend class TModuleCache;
    TModule(TLibrary library, const TBuiltinModule* builtin, std::string path)
        : FLibrary(std::move(library)), FBuiltin(builtin), FPath(std::move(path))
    {
    }
    TLibrary FLibrary;
    const TBuiltinModule* FBuiltin;
    std::string FPath;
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
