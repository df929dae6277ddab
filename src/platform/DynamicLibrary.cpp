/*
 * Turns a library name into a loaded module, and a module into the addresses of its exports.
 * LoadModule splits the name, tries the built-in modules, then looks for files under the own
 * folders and gives the canonical path to TModuleCache, which loads it through TLibrary on first
 * use and hands out the same TModule afterwards. A file from an own folder goes through
 * OpenTrusted and its checks of owner and mode; other files and plain names go straight to dlopen.
 * One mutex guards the cached modules and their handles. A successful load stays cached, so
 * releasing a handle unloads nothing.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/WindowsRoutines.h"
#include "rtl/SysUtils.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Where the system keeps its libraries; a path into one of these may load.
const std::string SystemLibraryFolders[] = {"/lib", "/lib64", "/usr/lib", "/usr/lib64", "/usr/local/lib"};

// The canonical form of an existing regular file; empty otherwise.
std::string CanonicalFile(const fs::path& path)
{
    std::error_code ec;
    // The error code overload keeps a missing or unreadable path from throwing; it simply gives an
    // empty result, which callers take as "not there".
    if (!fs::is_regular_file(path, ec))
        return {};
    const fs::path canonical = fs::canonical(path, ec);
    return ec ? std::string() : canonical.string();
}

bool InFolder(const std::string& canonicalFile, const std::string& folder)
{
    std::error_code ec;
    // The folder is made canonical too, so that two paths with their links followed are compared.
    // A folder that does not exist fails here and holds nothing.
    std::string base = fs::canonical(fs::path(folder), ec).string();
    if (ec || base.empty())
        return false;
    // The closing slash makes the prefix end at a whole folder name: "/usr/lib/" does not match
    // "/usr/lib64/x.so", which "/usr/lib" would.
    if (base.back() != '/')
        base += '/';
    return canonicalFile.compare(0, base.size(), base) == 0;
}

bool InAnyFolder(const std::string& canonicalFile, std::span<const std::string> folders)
{
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        // An empty entry is skipped and does not stand for the current folder.
        return !folder.empty() && InFolder(canonicalFile, folder);
    });
}

// The own folder (canonical) that holds CanonicalFile; empty when none.
std::string OwnFolderOf(const std::string& canonicalFile, std::span<const std::string> folders)
{
    for (const std::string& folder : folders) {
        std::error_code ec;
        // Ec is set only by canonical, so an empty folder is caught by the test for an empty base.
        // The first matching folder wins when own folders are nested.
        const std::string base = folder.empty() ? std::string() : fs::canonical(fs::path(folder), ec).string();
        if (!ec && !base.empty() && InFolder(canonicalFile, base))
            return base;
    }
    return {};
}

// A folder nobody but the user (or the system) may change.
bool TrustedFolder(const std::string& folder, TLibraryRefusal& why)
{
    struct stat st {};
    why.IsFolder = true;
    why.Path = folder;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        why.Fault = TLibraryRefusal::NotFolder;
    else if (st.st_uid != ::geteuid() && st.st_uid != 0)
        why.Fault = TLibraryRefusal::NotOwned;
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why.Fault = TLibraryRefusal::Writable;
    else
        return true;
    return false;
}

// The file as a plug-in must be: a regular file owned by the user that
// nobody else may write.
bool TrustedFile(int fd, const std::string& file, TLibraryRefusal& why)
{
    struct stat st {};
    why.IsFolder = false;
    why.Path = file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why.Fault = TLibraryRefusal::NotFile;
    else if (st.st_uid != ::geteuid())
        why.Fault = TLibraryRefusal::NotOwned;
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why.Fault = TLibraryRefusal::Writable;
    else
        return true;
    return false;
}

std::function<void(const std::string&)>& CheckedHook()
{
    // Built on the first call, so it can be set whatever the order in which static objects start.
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Every occurrence of From in Text replaced by To.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a To that contains From is not replaced
    // again. From must not be empty, as an empty text is found at every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// The loaded modules of the run, by file (or plain name, or built-in name).
class TModuleCache {
public:
    static TModuleCache& Instance()
    {
        static TModuleCache cache;
        return cache;
    }

    std::shared_ptr<TModule> Builtin(const TBuiltinModule& m)
    {
        const std::lock_guard lock(FLock);
        // The prefix keeps a built-in module apart from a file or plain name of the same spelling,
        // since all share this map.
        auto& slot = FModules[std::string("builtin:") + m.Name];
        if (!slot)
            slot.reset(new TModule(TLibrary(), &m, m.Name));
        return slot;
    }

    // dlopen of File (a path, or a plain name for the system's loader).
    // With OwnFolder (the canonical own folder that holds the canonical
    // File), File is held to the rules of plug-ins (TLibrary::OpenTrusted).
    std::shared_ptr<TModule> Open(const std::string& file, std::string& reason, const std::string& ownFolder = {})
    {
        // The lock is held during the load, so two threads asking for one file load it once. It is
        // not recursive: nothing that runs during the load, such as a library's initialiser or the
        // checked hook, may call back into the cache.
        const std::lock_guard lock(FLock);
        auto& slot = FModules[file];
        // A hit returns before any file is opened or checked and leaves Reason as it was.
        if (slot)
            return slot;
        TLibrary library;
        if (ownFolder.empty()) {
            library = TLibrary::Open(file, reason);
        } else {
            TLibraryRefusal why;
            library = TLibrary::OpenTrusted(file, ownFolder, why);
            // OpenTrusted leaves Why cleared on success, which makes Reason empty here.
            reason = why.Reason();
        }
        if (!library) {
            // The lookup above made an empty entry, which is taken out again. The failure is not
            // remembered, so the next call tries the load anew. Slot must not be used after this.
            FModules.erase(file);
            return nullptr;
        }
        // TModule's constructor is private and open to this class as a friend; std::make_shared
        // could not call it.
        slot.reset(new TModule(std::move(library), nullptr, file));
        return slot;
    }

    int32_t Register(std::shared_ptr<TModule> module)
    {
        if (!module)
            return 0;
        const std::lock_guard lock(FLock);
        // Counting up before use makes the first id 1 and leaves 0 to mean no module.
        const int32_t id = ++FLastHandle;
        FHandles[id] = std::move(module);
        return id;
    }

    std::shared_ptr<TModule> Find(int32_t handle)
    {
        const std::lock_guard lock(FLock);
        const auto it = FHandles.find(handle);
        return it == FHandles.end() ? nullptr : it->second;
    }

    void Release(int32_t handle)
    {
        const std::lock_guard lock(FLock);
        // Drops the handle's share only; the entry in FModules still holds the module. An unknown
        // handle changes nothing.
        FHandles.erase(handle);
    }

private:
    std::mutex FLock;
    std::map<std::string, std::shared_ptr<TModule>> FModules;
    std::map<int32_t, std::shared_ptr<TModule>> FHandles;
    int32_t FLastHandle = 0;
};

std::string TLibraryRefusal::Reason() const
{
    const std::string path = "'" + Path + "'";
    switch (Fault) {
    case None: return {};
    case NotFolder: return path + " is not a folder";
    case NotFile: return path + " is not a regular file";
    case NotOwned: return path + " is not owned by you";
    case Writable: return path + " is writable by group or others";
    case Unopenable: return path + " cannot be opened";
    case Refused: return Text;
    }
    return {};
}

TLibrary::TLibrary(TLibrary&& other) noexcept : FHandle(other.FHandle), FFd(other.FFd)
{
    // The source must give up both values, or its destructor would close what this object now
    // owns.
    other.FHandle = nullptr;
    other.FFd = -1;
}

TLibrary& TLibrary::operator=(TLibrary&& other) noexcept
{
    if (this != &other) {
        // After a successful Close both members are empty, and the swap leaves Other empty. When
        // the loader refuses, the swap passes the old handle to Other, so it is not lost.
        Close();
        std::swap(FHandle, other.FHandle);
        std::swap(FFd, other.FFd);
    }
    return *this;
}

TLibrary TLibrary::Open(const std::string& file, std::string& reason)
{
    TLibrary library;
    // Clears an older message, so that the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW resolves the functions during the load, so a missing one fails here with a reason
    // and not in the middle of a later call. RTLD_LOCAL keeps the library's symbols from serving
    // libraries loaded after it.
    library.FHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.FHandle) {
        const char* text = dlerror();
        reason = text ? text : "cannot be loaded";
    }
    return library;
}

TLibrary TLibrary::OpenTrusted(const std::string& file, const std::string& ownFolder, TLibraryRefusal& why)
{
    why = {};
    // Walks up from the file's folder and stops after the own folder itself, told by its length.
    // For "/home/u/plug/a/x.so" in "/home/u/plug" it checks "/home/u/plug/a" (14 characters), then
    // "/home/u/plug" (12), and ends. This relies on both paths being canonical and the file lying
    // inside the folder.
    for (fs::path folder = fs::path(file).parent_path();; folder = folder.parent_path()) {
        if (!TrustedFolder(folder.string(), why))
            return {};
        if (folder.string().size() <= ownFolder.size() || !folder.has_parent_path())
            break;
    }
    // Not blocking: a fifo put in the file's place must not hang us.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = {TLibraryRefusal::Unopenable, false, file, errno, {}};
        return {};
    }
    if (!TrustedFile(fd, file, why)) {
        ::close(fd);
        return {};
    }
    // The checks fill in Path and IsFolder even when they pass, so Why is cleared again.
    why = {};
    if (CheckedHook())
        CheckedHook()(file);
    // This name leads to the file already open, whatever has meanwhile been put at its path. The
    // descriptor must therefore stay open during the load.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    std::string text;
    TLibrary library = Open(name, text);
    if (!library) {
        ::close(fd);
        // The loader's message speaks of the descriptor's name; the user gets to see the file's
        // path in its place.
        why = {TLibraryRefusal::Refused, false, file, 0, Replaced(text, name, file)};
        return {};
    }
    // From here Close is responsible for the descriptor.
    library.FFd = fd;
    return library;
}

bool TLibrary::Close()
{
    if (!FHandle)
        return true;
    // On refusal the handle and the descriptor are both kept, so Close can be called again.
    if (dlclose(FHandle) != 0)
        return false;
    FHandle = nullptr;
    if (FFd >= 0) {
        // A library the loader keeps (one marked not to be unloaded, or
        // loaded again through another name) still goes by the
        // descriptor's name: the descriptor stays open for the run.
        const std::string name = "/proc/self/fd/" + std::to_string(FFd);
        // RTLD_NOLOAD loads nothing and gives a handle only if the library is still present. That
        // handle counts as one more use, hence the dlclose for it.
        void* kept = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        dlerror();
        if (kept)
            dlclose(kept);
        else
            ::close(FFd);
        FFd = -1;
    }
    return true;
}

void SetCheckedLibraryHook(std::function<void(const std::string& file)> hook) { CheckedHook() = std::move(hook); }

void* TModule::Symbol(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    if (FBuiltin) {
        // Names are compared exactly, with upper and lower case distinct, as dlsym does for a real
        // library.
        for (const TBuiltinExport& e : FBuiltin->Exports)
            if (name == e.Name)
                return e.Code;
        return nullptr;
    }
    dlerror();
    return dlsym(FLibrary.Handle(), name.c_str());
}

std::vector<std::string> LibraryFileNames(std::string_view fileName)
{
    std::vector<std::string> names;
    // A bare ".dll" has no stem and stays as it is.
    if (!(fileName.size() > 4 && rtl::EndsText(".dll", fileName)))
        return {std::string(fileName)};
    const std::string stem(fileName.substr(0, fileName.size() - 4));
    // "Foo.dll" gives "libFoo.so", "Foo.so", "libfoo.so", "foo.so" in that order. For "x.dll" both
    // stems are equal, and the search for duplicates leaves "libx.so" and "x.so".
    for (const std::string& s : {stem, rtl::LowerCase(stem)})
        for (const std::string& name : {"lib" + s + ".so", s + ".so"})
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
    return names;
}

bool PathInFolders(const std::string& path, std::span<const std::string> folders)
{
    // A path that does not exist, or names a folder, gives an empty text and so false.
    const std::string file = CanonicalFile(path);
    return !file.empty() && InAnyFolder(file, folders);
}

std::shared_ptr<TModule> LoadModule(const std::string& name, std::span<const std::string> ownFolders,
                                    std::string& reason, TLibraryReach reach)
{
    reason.clear();
    std::string path = name;
    // "Plugins\x.dll" becomes folder "Plugins" and file "x.dll".
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Happens for an empty name and for one that ends in a slash.
    if (file.empty()) {
        reason = "no library name";
        return nullptr;
    }
    TModuleCache& cache = TModuleCache::Instance();
    // Asked before the folders, so a file there cannot take the place of a built-in module. A name
    // with a path skips this.
    if (slash == std::string::npos)
        if (const TBuiltinModule* m = FindBuiltinModule(file))
            return cache.Builtin(*m);

    // Where each file name may be: under the own folders, or (a path) itself.
    std::vector<fs::path> places;
    // The file name varies slowest: for "x.dll" and own folders A and B the order is A/libx.so,
    // B/libx.so, A/x.so, B/x.so.
    for (const std::string& fileName : LibraryFileNames(file)) {
        if (!folder.empty() && folder.front() == '/') {
            places.push_back(fs::path(folder) / fileName);
            continue;
        }
        for (const std::string& own : ownFolders)
            if (!own.empty())
                places.push_back(fs::path(own) / folder / fileName);
    }
    const bool system = reach == TLibraryReach::AlsoSystem;
    std::vector<std::string> allowed(ownFolders.begin(), ownFolders.end());
    // Only a name with a path gains the system's folders. A plain name found in an own folder must
    // stay there even after its links are followed.
    if (!folder.empty() && system)
        allowed.insert(allowed.end(), std::begin(SystemLibraryFolders), std::end(SystemLibraryFolders));
    for (const fs::path& place : places) {
        const std::string found = CanonicalFile(place);
        if (found.empty())
            continue;
        // The first place that exists decides. If it leads outside, through a link or "..", the
        // search ends with a refusal and later places are not tried.
        if (!InAnyFolder(found, allowed)) {
            reason = "'" + place.string() + "' leads outside the library folders";
            return nullptr;
        }
        // A library of the own folders is held to the rules of plug-ins.
        return cache.Open(found, reason, OwnFolderOf(found, ownFolders));
    }
    if (!folder.empty() || !system) {
        reason = "no such library in the library folders";
        return nullptr;
    }
    // A plain name: the system's loader searches the system's folders.
    for (const std::string& fileName : LibraryFileNames(file))
        if (auto module = cache.Open(fileName, reason))
            return module;
    return nullptr;
}

int32_t ModuleToHandle(std::shared_ptr<TModule> module) { return TModuleCache::Instance().Register(std::move(module)); }

std::shared_ptr<TModule> HandleToModule(int32_t handle) { return TModuleCache::Instance().Find(handle); }

void ReleaseModuleHandle(int32_t handle) { TModuleCache::Instance().Release(handle); }

} // namespace platform
