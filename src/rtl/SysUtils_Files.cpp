// File handles, searches, attributes, file dates, disks and folders.
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "rtl/Classes.h"

namespace rtl {

namespace fs = std::filesystem;

namespace {

// Ids of what this program opened, never reused for the run.
template <class T>
struct HandleTable {
    std::map<int, T> Open;
    // The last id given out. It only grows, so the first id is 1, 0 is left to mean failure, and
    // an id kept after its close can't match a later entry.
    int LastId = 0;

    // The pointer leads into the map's own node: other ids may come and go, but it dangles once
    // this id is erased.
    T* Find(int id)
    {
        const auto it = Open.find(id);
        return it == Open.end() ? nullptr : &it->second;
    }
    // 0 when the table is full or the ids are spent.
    int Add(T value, size_t cap)
    {
        // Cap limits the entries open at once, not the ids given out. LastId is tested before it
        // is raised, so it can't overflow.
        if (Open.size() >= cap || LastId == INT32_MAX)
            return 0;
        Open.emplace(++LastId, std::move(value));
        return LastId;
    }
};

HandleTable<int>& Files()
{
    static HandleTable<int> table;
    return table;
}

// O_CLOEXEC keeps the descriptor out of programs started by exec. 0666 matters only when O_CREAT
// makes a new file, and the umask cuts it down.
int OpenFd(const std::string& name, int flags)
{
    const int fd = ::open(NormalizePath(name).c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    const int id = Files().Add(fd, MaxFileHandles);
    if (id == 0) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = EMFILE;
        return -1;
    }
    return id;
}

// The handle functions below all translate their id here, so an unknown or closed id becomes -1
// before any system call sees it.
int FdOf(int handle)
{
    const int* fd = Files().Find(handle);
    return fd ? *fd : -1;
}

// tm_year counts from 1900, so 80..207 is 1980..2107, what seven bits hold; other years give 0.
// For 2024-03-15 10:30:20 the fields are 10, 30, 10, 15, 3 and 44, packed as 1483690954. Odd
// seconds lose one.
int32_t PackFileDate(time_t t)
{
    struct tm lt;
    if (!::localtime_r(&t, &lt) || lt.tm_year < 80 || lt.tm_year > 207)
        return 0;
    return int32_t(uint32_t(lt.tm_sec / 2) | uint32_t(lt.tm_min) << 5 | uint32_t(lt.tm_hour) << 11 |
                   uint32_t(lt.tm_mday) << 16 | uint32_t(lt.tm_mon + 1) << 21 | uint32_t(lt.tm_year - 80) << 25);
}

// The bit fields can hold dates that don't exist, such as month 0 in a packed 0, so the result is
// checked by encoding it. The outputs are written even when this returns false.
bool UnpackFileDate(int32_t packed, int& year, int& month, int& day, int& hour, int& min, int& sec)
{
    // Years from 2044 on set the sign bit. Shifting the unsigned value brings in zeros, where a
    // negative one would give a wrong year.
    const uint32_t v = uint32_t(packed);
    sec = int(v & 31) * 2;
    min = int(v >> 5 & 63);
    hour = int(v >> 11 & 31);
    day = int(v >> 16 & 31);
    month = int(v >> 21 & 15);
    year = int(v >> 25) + 1980;
    TDateTime probe;
    return TryEncodeDate(year, month, day, probe) && TryEncodeTime(hour, min, sec, 0, probe);
}

// Name must be the bare entry name, without folder or trailing "/", for the dot test to work.
int AttrOf(const std::string& name, const struct stat& st)
{
    int attr = 0;
    if (!(st.st_mode & S_IWUSR))
        attr |= faReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attr |= faHidden;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    return attr;
}

struct FoundFile {
    std::string Name;
    int32_t Time;
    int64_t Size;
    int32_t Attr;
};

// Found is filled once by FindFirst, so later changes in the folder don't show. Next is the index
// FindNext hands out next.
struct Search {
    std::vector<FoundFile> Found;
    size_t Next = 0;
};

HandleTable<Search>& Searches()
{
    static HandleTable<Search> table;
    return table;
}

// FindHandle and ExcludeAttr stay untouched, so FindNext can go on with the same record.
void FillSearchRec(TSearchRec& f, const FoundFile& file)
{
    f.Name = file.Name;
    f.Time = file.Time;
    f.Size = file.Size;
    f.Attr = file.Attr;
}

// Compares bytes and, on a mismatch, goes back to the last "*" and lets it take one byte more. For
// "abcbd" and "a*bd", the "b" at index 1 fits but "c" is not "d"; the star then grows to "bc", and
// "bd" matches the rest. Retrying only the last star is enough.
bool MatchMask(std::string_view name, std::string_view mask)
{
    size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || UpperChar(mask[m]) == UpperChar(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "abc" fits "abc*".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

} // namespace

int FileOpen(const std::string& name, int mode)
{
    // The low two bits choose the access; the share modes above them are dropped.
    const int access = mode & 3;
    const int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    return OpenFd(name, flags);
}

int FileCreate(const std::string& name) { return OpenFd(name, O_RDWR | O_CREAT | O_TRUNC); }

int FileRead(int handle, void* buffer, int count)
{
    const int fd = FdOf(handle);
    // A negative count would turn into a huge size_t. The result may be less than count, and 0
    // means the end of the file.
    if (fd < 0 || count < 0)
        return -1;
    return int(::read(fd, buffer, size_t(count)));
}

int FileWrite(int handle, const void* buffer, int count)
{
    const int fd = FdOf(handle);
    if (fd < 0 || count < 0)
        return -1;
    return int(::write(fd, buffer, size_t(count)));
}

int64_t FileSeek(int handle, int64_t offset, int origin)
{
    const int fd = FdOf(handle);
    if (fd < 0 || origin < 0 || origin > 2)
        return -1;
    return int64_t(::lseek(fd, off_t(offset), origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END));
}

void FileClose(int handle)
{
    const int fd = FdOf(handle);
    if (fd < 0)
        return;
    ::close(fd);
    Files().Open.erase(handle);
}

bool IsFileHandle(int handle) { return FdOf(handle) >= 0; }

int FileGetAttr(const std::string& name)
{
    struct stat st;
    const std::string path = NormalizePath(name);
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    // The trailing "/" must go first: "/home/.config/" would otherwise give an empty name and not
    // count as hidden.
    return AttrOf(ExtractFileName(ExcludeTrailingPathDelimiter(path)), st);
}

int FileSetAttr(const std::string& name, int attr)
{
    struct stat st;
    const std::string path = NormalizePath(name);
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    // Only the owner's write bit changes: 0664 becomes 0464 with faReadOnly, and 0444 becomes 0644
    // without it.
    const mode_t mode = (attr & faReadOnly) ? (st.st_mode & ~mode_t(S_IWUSR)) : (st.st_mode | S_IWUSR);
    return ::chmod(path.c_str(), mode & 07777) == 0 ? 0 : errno;
}

int32_t FileAge(const std::string& name)
{
    struct stat st;
    if (::stat(NormalizePath(name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return PackFileDate(st.st_mtime);
}

int32_t FileGetDate(int handle)
{
    struct stat st;
    const int fd = FdOf(handle);
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    return PackFileDate(st.st_mtime);
}

int FileSetDate(int handle, int32_t age)
{
    const int fd = FdOf(handle);
    if (fd < 0)
        return EBADF;
    int year, month, day, hour, min, sec;
    if (!UnpackFileDate(age, year, month, day, hour, min, sec))
        return EINVAL;
    struct tm lt{};
    lt.tm_year = year - 1900;
    lt.tm_mon = month - 1;
    lt.tm_mday = day;
    lt.tm_hour = hour;
    lt.tm_min = min;
    lt.tm_sec = sec;
    // -1 lets mktime work out whether summer time applies on that date; a fixed 0 would shift
    // summer dates by an hour.
    lt.tm_isdst = -1;
    const time_t t = ::mktime(&lt);
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

TDateTime FileDateToDateTime(int32_t fileDate)
{
    int year, month, day, hour, min, sec;
    if (!UnpackFileDate(fileDate, year, month, day, hour, min, sec))
        throw EConvertError("Invalid argument to date encode");
    // Adding the time is right because these dates all lie after 1899-12-30, where the value is
    // positive.
    return EncodeDate(year, month, day) + EncodeTime(hour, min, sec, 0);
}

int32_t DateTimeToFileDate(TDateTime dt)
{
    int year, month, day, hour, min, sec, ms;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, ms);
    if (year < 1980 || year > 2107)
        return 0;
    return int32_t(uint32_t(sec / 2) | uint32_t(min) << 5 | uint32_t(hour) << 11 | uint32_t(day) << 16 |
                   uint32_t(month) << 21 | uint32_t(year - 1980) << 25);
}

// "*.*" needs its own case, since MatchMask would demand a dot and miss "Makefile".
bool MatchesFileMask(std::string_view name, std::string_view pattern)
{
    return pattern == "*.*" || MatchMask(name, pattern);
}

// Close an earlier search in f before reusing it: its id is overwritten here, and its entry would
// go on counting against MaxFindHandles.
int FindFirst(const std::string& path, int attr, TSearchRec& f)
{
    const std::string p = NormalizePath(path);
    std::string dir = ExtractFilePath(p);
    if (dir.empty())
        dir = "./";
    std::string mask = ExtractFileName(p);
    if (mask.empty())
        mask = "*";
    // The kinds the caller did not ask for. With attr = faDirectory this is 14: folders pass,
    // hidden entries don't. Read-only and archive never exclude anything.
    f.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    f.FindHandle = 0;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return ec.value() == ENOENT || ec.value() == ENOTDIR ? 3 : ec.value();
    Search search;
    const auto consider = [&](const std::string& name) {
        struct stat st;
        if (!MatchesFileMask(name, mask) || ::stat((dir + name).c_str(), &st) != 0)
            return;
        const int a = AttrOf(name, st);
        if (a & f.ExcludeAttr)
            return;
        search.Found.push_back({name, PackFileDate(st.st_mtime), int64_t(st.st_size), a});
    };
    // directory_iterator skips these two, so they are added by hand. They count as folders and
    // appear only when attr includes faDirectory.
    consider(".");
    consider("..");
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        consider(it->path().filename().string());
    }
    if (search.Found.empty())
        return 2;
    // Must come before the move below, which empties search. Next starts at 1 because this entry
    // is already delivered.
    FillSearchRec(f, search.Found[0]);
    search.Next = 1;
    const int id = Searches().Add(std::move(search), MaxFindHandles);
    if (id == 0)
        return 4;
    f.FindHandle = id;
    return 0;
}

// At the end f keeps the last entry, and the search stays in the table until FindClose.
int FindNext(TSearchRec& f)
{
    Search* s = Searches().Find(f.FindHandle);
    if (!s)
        return 6;
    if (s->Next >= s->Found.size())
        return 18;
    FillSearchRec(f, s->Found[s->Next++]);
    return 0;
}

// Zeroing the id makes a second call harmless, as ids start at 1.
void FindClose(TSearchRec& f)
{
    Searches().Open.erase(f.FindHandle);
    f.FindHandle = 0;
}

int64_t DiskFree(int drive)
{
    struct statvfs st;
    if (drive != 0 || ::statvfs(".", &st) != 0)
        return -1;
    // f_bavail counts the blocks open to ordinary users, so space reserved for root is not
    // included, though DiskSize counts it.
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

int64_t DiskSize(int drive)
{
    struct statvfs st;
    if (drive != 0 || ::statvfs(".", &st) != 0)
        return -1;
    return int64_t(st.f_blocks) * int64_t(st.f_frsize);
}

std::string GetCurrentDir()
{
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

bool SetCurrentDir(const std::string& dir) { return ::chdir(NormalizePath(dir).c_str()) == 0; }
bool CreateDir(const std::string& dir) { return ::mkdir(NormalizePath(dir).c_str(), 0777) == 0; }
bool RemoveDir(const std::string& dir) { return ::rmdir(NormalizePath(dir).c_str()) == 0; }

// ".." is resolved in the text alone: in "/data", "a/../b.txt" gives "/data/b.txt" even if "a" is
// a link elsewhere.
std::string ExpandFileName(std::string_view name)
{
    fs::path p(NormalizePath(name));
    if (p.is_relative())
        p = fs::path(GetCurrentDir()) / p;
    return p.lexically_normal().string();
}

std::string ExtractRelativePath(std::string_view baseName, std::string_view destName)
{
    // The "." stands for the current folder when baseName has no folder part. Base "/a/b/x.txt"
    // and dest "/a/c/y.txt" give "../c/y.txt".
    const fs::path base = fs::path(ExpandFileName(ExtractFilePath(NormalizePath(baseName)) + "."));
    const fs::path dest = fs::path(ExpandFileName(destName));
    const fs::path rel = dest.lexically_relative(base.lexically_normal());
    return rel.empty() ? std::string(destName) : rel.string();
}

std::string FileSearch(std::string_view name, std::string_view dirList)
{
    const std::string n = NormalizePath(name);
    if (FileExists(n))
        return n;
    size_t start = 0;
    // Without a further ";" semi becomes the size, so start ends one past it and the loop stops
    // before substr could throw. Empty pieces are skipped.
    while (start <= dirList.size()) {
        const size_t semi = std::min(dirList.find(';', start), dirList.size());
        const std::string dir = Trim(dirList.substr(start, semi - start));
        if (!dir.empty()) {
            const std::string candidate = IncludeTrailingPathDelimiter(NormalizePath(dir)) + n;
            if (FileExists(candidate))
                return candidate;
        }
        start = semi + 1;
    }
    return {};
}

std::string SysErrorMessage(int errorCode) { return std::strerror(errorCode); }

} // namespace rtl
