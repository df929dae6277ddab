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
    if (!fs::is_regular_file(path, ec))
        return {};
    const fs::path canonical = fs::canonical(path, ec);
    return ec ? std::string() : canonical.string();
}

bool InFolder(const std::string& canonicalFile, const std::string& folder)
{
    std::error_code ec;
    std::string base = fs::canonical(fs::path(folder), ec).string();
    if (ec || base.empty())
        return false;
    if (base.back() != '/')
        base += '/';
    return canonicalFile.compare(0, base.size(), base) == 0;
}

bool InAnyFolder(const std::string& canonicalFile, std::span<const std::string> folders)
{
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        return !folder.empty() && InFolder(canonicalFile, folder);
    });
}

// The own folder (canonical) that holds CanonicalFile; empty when none.
std::string OwnFolderOf(const std::string& canonicalFile, std::span<const std::string> folders)
{
    for (const std::string& folder : folders) {
        std::error_code ec;
        const std::string base = folder.empty() ? std::string() : fs::canonical(fs::path(folder), ec).string();
        if (!ec && !base.empty() && InFolder(canonicalFile, base))
            return base;
    }
    return {};
}

// A folder nobody but the user (or the system) may change.
bool TrustedFolder(const std::string& folder, std::string& reason)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        reason = "'" + folder + "' is not a folder";
    else if (st.st_uid != ::geteuid() && st.st_uid != 0)
        reason = "'" + folder + "' is not owned by you";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        reason = "'" + folder + "' is writable by group or others";
    else
        return true;
    return false;
}

// The file as a plug-in must be: a regular file owned by the user that
// nobody else may write.
bool TrustedFile(int fd, const std::string& file, std::string& reason)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        reason = "'" + file + "' is not a regular file";
    else if (st.st_uid != ::geteuid())
        reason = "'" + file + "' is not owned by you";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        reason = "'" + file + "' is writable by group or others";
    else
        return true;
    return false;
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
        auto& slot = FModules[std::string("builtin:") + m.Name];
        if (!slot)
            slot.reset(new TModule(nullptr, &m, m.Name));
        return slot;
    }

    // dlopen of File (a path, or a plain name for the system's loader).
    // With OwnFolder (the canonical own folder that holds the canonical
    // File), every folder from it down to File and File itself must be
    // trusted, and what was checked is what loads: the file is opened once
    // and loaded through its descriptor.
    std::shared_ptr<TModule> Open(const std::string& file, std::string& reason, const std::string& ownFolder = {})
    {
        const std::lock_guard lock(FLock);
        auto& slot = FModules[file];
        if (slot)
            return slot;
        int fd = -1;
        void* handle = ownFolder.empty() ? OpenPath(file, reason) : OpenTrusted(file, ownFolder, fd, reason);
        if (!handle) {
            FModules.erase(file);
            return nullptr;
        }
        slot.reset(new TModule(handle, nullptr, file));
        slot->FFd = fd;
        return slot;
    }

    // Fd stays open while the module is loaded: the loader knows the module
    // by the descriptor's name, which must not be given to another file.
    static void* OpenTrusted(const std::string& file, const std::string& ownFolder, int& fd, std::string& reason)
    {
        for (fs::path folder = fs::path(file).parent_path();; folder = folder.parent_path()) {
            if (!TrustedFolder(folder.string(), reason))
                return nullptr;
            if (folder.string().size() <= ownFolder.size() || !folder.has_parent_path())
                break;
        }
        fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            reason = "'" + file + "' cannot be opened";
            return nullptr;
        }
        void* handle = nullptr;
        if (TrustedFile(fd, file, reason))
            handle = OpenPath("/proc/self/fd/" + std::to_string(fd), reason);
        if (!handle) {
            ::close(fd);
            fd = -1;
        }
        return handle;
    }

    static void* OpenPath(const std::string& file, std::string& reason)
    {
        dlerror();
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* text = dlerror();
            reason = text ? text : "cannot be loaded";
        }
        return handle;
    }

    int32_t Register(std::shared_ptr<TModule> module)
    {
        if (!module)
            return 0;
        const std::lock_guard lock(FLock);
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
        FHandles.erase(handle);
    }

private:
    std::mutex FLock;
    std::map<std::string, std::shared_ptr<TModule>> FModules;
    std::map<int32_t, std::shared_ptr<TModule>> FHandles;
    int32_t FLastHandle = 0;
};

TModule::~TModule()
{
    if (FHandle)
        dlclose(FHandle);
    if (FFd >= 0)
        ::close(FFd);
}

void* TModule::Symbol(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    if (FBuiltin) {
        for (const TBuiltinExport& e : FBuiltin->Exports)
            if (name == e.Name)
                return e.Code;
        return nullptr;
    }
    dlerror();
    return dlsym(FHandle, name.c_str());
}

std::vector<std::string> LibraryFileNames(std::string_view fileName)
{
    std::vector<std::string> names;
    if (!(fileName.size() > 4 && rtl::EndsText(".dll", fileName)))
        return {std::string(fileName)};
    const std::string stem(fileName.substr(0, fileName.size() - 4));
    for (const std::string& s : {stem, rtl::LowerCase(stem)})
        for (const std::string& name : {"lib" + s + ".so", s + ".so"})
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
    return names;
}

bool PathInFolders(const std::string& path, std::span<const std::string> folders)
{
    const std::string file = CanonicalFile(path);
    return !file.empty() && InAnyFolder(file, folders);
}

std::shared_ptr<TModule> LoadModule(const std::string& name, std::span<const std::string> ownFolders,
                                    std::string& reason, TLibraryReach reach)
{
    reason.clear();
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.empty()) {
        reason = "no library name";
        return nullptr;
    }
    TModuleCache& cache = TModuleCache::Instance();
    if (slash == std::string::npos)
        if (const TBuiltinModule* m = FindBuiltinModule(file))
            return cache.Builtin(*m);

    // Where each file name may be: under the own folders, or (a path) itself.
    std::vector<fs::path> places;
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
    if (!folder.empty() && system)
        allowed.insert(allowed.end(), std::begin(SystemLibraryFolders), std::end(SystemLibraryFolders));
    for (const fs::path& place : places) {
        const std::string found = CanonicalFile(place);
        if (found.empty())
            continue;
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
