#include "rtl/IniFiles.h"

#include "rtl/FoldedHash.h"
#include "rtl/StringsDetail.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace rtl {

namespace detail {

IniWriteHook IniBeforeRename = nullptr;
std::chrono::milliseconds IniRecheckInterval{200};

namespace {

constexpr off_t MaxIniFileSize = 64 * 1024 * 1024;
constexpr const char* Utf8Bom = "\xEF\xBB\xBF";

// What identifies one state of the file on disk.
struct FileSig {
    bool Exists = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    int64_t MtimeNs = 0;
    bool operator==(const FileSig&) const = default;
};

FileSig SigOf(const struct stat& st)
{
    FileSig s;
    s.Exists = true;
    s.Dev = st.st_dev;
    s.Ino = st.st_ino;
    s.Size = st.st_size;
    s.MtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

FileSig StatSig(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? SigOf(st) : FileSig{};
}

enum class LineKind { Blank, Section, Key, Comment, Other };

struct IniLine {
    std::string Text;
    std::string Eol; // "\r\n", "\n", "\r", or "" for a last line without one
    LineKind Kind = LineKind::Other;
    std::string Name;    // section or key name, trimmed
    size_t ValuePos = 0; // where a key's value starts in Text
};

// Without the bytes <= 32 at either end, as Trim, but without a copy.
std::string_view TrimView(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

void ParseLine(IniLine& l)
{
    const std::string_view t = TrimView(l.Text);
    l.Name.clear();
    l.ValuePos = 0;
    if (t.empty()) {
        l.Kind = LineKind::Blank;
    } else if (t[0] == '[') {
        l.Kind = LineKind::Section;
        size_t close = t.find(']', 1);
        l.Name = TrimView(close == std::string::npos ? t.substr(1) : t.substr(1, close - 1));
    } else if (t[0] == ';') {
        l.Kind = LineKind::Comment;
    } else if (size_t eq = l.Text.find('='); eq != std::string::npos) {
        l.Kind = LineKind::Key;
        l.Name = TrimView(std::string_view(l.Text).substr(0, eq));
        l.ValuePos = eq + 1;
    } else {
        l.Kind = LineKind::Other;
    }
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Trimmed, without one matching pair of double or single quotes.
std::string ValueOf(const IniLine& l)
{
    std::string_view v = TrimView(std::string_view(l.Text).substr(l.ValuePos));
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// The text to store for Value so that ValueOf gives it back.
std::string StoredValue(const std::string& value)
{
    const bool quoted = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
    const bool edges = !value.empty() && (static_cast<unsigned char>(value.front()) <= ' ' ||
                                          static_cast<unsigned char>(value.back()) <= ' ');
    return quoted || edges ? "\"" + value + "\"" : value;
}

// Names are indexed lower-case; a look-up takes the name as it is spelt.
template <class T>
using FoldedMap = std::unordered_map<std::string, T, FoldedHash, FoldedEqual>;

// A header and the lines up to the next one. Block 0 holds the lines before
// the first header and has no header.
struct Block {
    std::vector<IniLine> Lines; // Lines[0] is the header, except in block 0
};

struct LineRef {
    size_t Block = 0;
    size_t Line = 0;
};

// Every block of one name (without case), read as one section.
struct SectionInfo {
    std::string Name;           // as the first header spells it
    std::vector<size_t> Blocks; // in file order
    std::vector<LineRef> Keys;  // every key line in file order, repeated names too
    FoldedMap<LineRef> KeyIndex; // first line of each name
};

std::string CanonicalPath(const std::string& name)
{
    namespace fs = std::filesystem;
    if (name.find('\0') != std::string::npos)
        return name; // never a file: Load refuses it
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(name), ec);
    if (ec)
        return name;
    fs::path p = fs::weakly_canonical(abs, ec);
    return ec ? abs.lexically_normal().string() : p.string();
}

// TIniClockHold's state on this thread.
thread_local int t_clockHolds = 0;
thread_local bool t_clockHeld = false;
thread_local std::chrono::nanoseconds t_heldTime{0};

// The monotonic clock at its coarse resolution (a few milliseconds, ample
// for the recheck interval): far cheaper than the exact one, and read on
// every lookup unless a TIniClockHold keeps it.
std::chrono::nanoseconds CoarseNow()
{
    if (t_clockHolds > 0 && t_clockHeld)
        return t_heldTime;
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const auto now = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    if (t_clockHolds > 0) {
        t_heldTime = now;
        t_clockHeld = true;
    }
    return now;
}

[[noreturn]] void FailWrite(const std::string& fileName, const std::string& reason)
{
    throw EIniFileException("Unable to write to " + fileName + ". " + reason);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// Writes all of data to fd; false with errno set when it cannot.
bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

} // namespace

// Who wrote into a document since it last reached the file.
struct WriteFlags {
    bool CreatePrivate = false; // a new file gets mode 0600
    bool Secret = false;        // the file becomes mode 0600
};

// The shared in-memory form of one file. Every member is guarded by Mutex,
// except that ChangeStamp may read the two atomics without it.
class IniDocument {
public:
    explicit IniDocument(std::string path) : Path(std::move(path)) {}

    std::mutex Mutex;

private:
    // What ChangeStamp reads without Mutex, side by side.
    static constexpr int64_t Untrusted = -1;
    std::atomic<uint64_t> stamp_{0};               // see Stamp
    std::atomic<int64_t> trustedSince_{Untrusted}; // checked_, or Untrusted when Refresh must look

public:
    const std::string Path; // canonical

    // Loads the file when it was never read or changed on disk since;
    // never while the document holds writes the file has not seen. Reads
    // look at the disk at most once per IniRecheckInterval; a write always
    // does, so it never replaces what another process wrote.
    void Refresh(bool beforeWrite = false)
    {
        if (dirty_)
            return;
        const auto now = CoarseNow();
        if (loaded_ && readError_ == 0 && !beforeWrite && now - checked_ < IniRecheckInterval)
            return;
        checked_ = now;
        if (!loaded_ || readError_ != 0 || StatSig(Path) != sig_)
            Load();
        trustedSince_.store(loaded_ && readError_ == 0 ? checked_.count() : Untrusted, std::memory_order_release);
    }

    // Changes whenever what a read could give may have changed: a load, a
    // write, an erase. Unique over all documents.
    uint64_t Stamp() const { return stamp_.load(std::memory_order_relaxed); }

    // The stamp without the mutex, when Refresh would not look at the disk
    // now (the document was read cleanly, and lately); false when not.
    //
    // Memory order: the document itself is only read and changed under
    // Mutex. The stores of stamp_ and trustedSince_ are releases and these
    // loads acquires, so a reader that sees the trust published after a
    // load also sees the load's stamp. A change whose stamp a reader does
    // not see yet is one whose locked section did not happen before the
    // read: the locked path could give the old stamp too.
    bool TrustedStamp(uint64_t& stamp) const
    {
        const int64_t since = trustedSince_.load(std::memory_order_acquire);
        if (since == Untrusted ||
            CoarseNow().count() - since >= std::chrono::nanoseconds(IniRecheckInterval).count())
            return false;
        stamp = stamp_.load(std::memory_order_acquire);
        return true;
    }

    // Refresh, and raise when the file cannot take a write.
    void PrepareWrite(const std::string& fileName)
    {
        Refresh(true);
        if (readError_ != 0)
            FailWrite(fileName, std::string("The file cannot be read: ") + std::strerror(readError_));
    }

    const SectionInfo* FindSection(const std::string& section) const
    {
        auto it = sectionIndex_.find(TrimView(section));
        return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
    }

    const IniLine* FindKey(const std::string& section, const std::string& key) const
    {
        const SectionInfo* s = FindSection(section);
        if (!s)
            return nullptr;
        auto it = s->KeyIndex.find(TrimView(key));
        return it == s->KeyIndex.end() ? nullptr : &Line(it->second);
    }

    const IniLine& Line(LineRef r) const { return blocks_[r.Block].Lines[r.Line]; }
    const std::vector<SectionInfo>& Sections() const { return sections_; }

    // Names of the keys of a section, each name once, in file order.
    std::vector<std::string> KeyNames(const SectionInfo& s) const
    {
        std::vector<std::string> names;
        for (const LineRef& r : s.Keys) {
            const IniLine& l = Line(r);
            const LineRef first = s.KeyIndex.at(LowerCase(l.Name));
            if (first.Block == r.Block && first.Line == r.Line)
                names.push_back(l.Name);
        }
        return names;
    }

    // Key = value; false when the line already says so. The first line of
    // the key changes; a new key goes after the last line of the section's
    // last copy that is not blank.
    bool SetValue(const std::string& section, const std::string& key, const std::string& value)
    {
        Touch();
        const std::string lowerKey = LowerCase(key);
        auto sit = sectionIndex_.find(LowerCase(section));
        if (sit == sectionIndex_.end()) {
            const size_t b = AddBlock("[" + section + "]");
            InsertLine(b, 1, key + "=" + value);
            SectionInfo& s = sections_[sectionIndex_.at(LowerCase(section))];
            s.Keys.push_back({b, 1});
            s.KeyIndex.emplace(lowerKey, LineRef{b, 1});
            return true;
        }
        SectionInfo& s = sections_[sit->second];
        if (auto it = s.KeyIndex.find(lowerKey); it != s.KeyIndex.end()) {
            IniLine& l = blocks_[it->second.Block].Lines[it->second.Line];
            std::string text = l.Name + "=" + value;
            if (text == l.Text)
                return false;
            l.Text = std::move(text);
            ParseLine(l);
            return true;
        }
        const size_t b = s.Blocks.back();
        const std::vector<IniLine>& lines = blocks_[b].Lines;
        size_t pos = lines.size();
        while (pos > 1 && lines[pos - 1].Kind == LineKind::Blank)
            --pos;
        InsertLine(b, pos, key + "=" + value); // only blank lines follow: no key moves
        s.Keys.push_back({b, pos});
        s.KeyIndex.emplace(lowerKey, LineRef{b, pos});
        return true;
    }

    void AddSection(const std::string& section)
    {
        Touch();
        if (!FindSection(section))
            AddBlock("[" + section + "]");
    }

    // Removes every copy of the sections named; false when there was none.
    bool EraseSections(const std::vector<std::string>& names)
    {
        bool any = false;
        for (const std::string& name : names) {
            auto it = sectionIndex_.find(LowerCase(Trim(name)));
            if (it == sectionIndex_.end())
                continue;
            for (size_t b : sections_[it->second].Blocks)
                blocks_[b].Lines.clear();
            any = true;
        }
        if (any)
            Reindex();
        return any;
    }

    // Removes every line of the key in every copy of the section.
    bool DeleteKey(const std::string& section, const std::string& key)
    {
        const SectionInfo* s = FindSection(section);
        if (!s || !s->KeyIndex.count(LowerCase(Trim(key))))
            return false;
        for (size_t b : s->Blocks) {
            std::vector<IniLine>& lines = blocks_[b].Lines;
            lines.erase(std::remove_if(lines.begin() + 1, lines.end(),
                                       [&](const IniLine& l) {
                                           return l.Kind == LineKind::Key && SameText(l.Name, Trim(key));
                                       }),
                        lines.end());
        }
        Reindex();
        return true;
    }

    // After a change: writes the file, unless a batch is open. A failed
    // write drops the unwritten changes and raises.
    void Changed(WriteFlags flags, const std::string& fileName)
    {
        dirty_ = true;
        pending_.CreatePrivate |= flags.CreatePrivate;
        pending_.Secret |= flags.Secret;
        if (batchDepth_ == 0)
            Flush(fileName);
    }

    void Flush(const std::string& fileName)
    {
        if (!dirty_)
            return;
        try {
            sig_ = WriteFile(Serialize(), pending_, fileName);
        } catch (...) {
            Discard();
            throw;
        }
        dirty_ = false;
        pending_ = {};
    }

    // Appends key = value to the file when the section's last copy ends
    // the file with a line that is not blank (or, for a new section, the
    // file exists), the file is as last seen and nothing waits to be
    // written. False, with nothing done, when not.
    bool TryAppend(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& fileName)
    {
        if (dirty_ || batchDepth_ > 0 || !sig_.Exists)
            return false;
        const SectionInfo* s = FindSection(section);
        if (s && s->KeyIndex.count(LowerCase(key)))
            return false;
        const IniLine* last = LastLine();
        if (s) {
            const std::vector<IniLine>& lines = blocks_[s->Blocks.back()].Lines;
            if (last != &lines.back() || last->Kind == LineKind::Blank)
                return false;
        }
        std::string data = last && last->Eol.empty() ? NewEol() : "";
        if (!s)
            data += "[" + section + "]" + NewEol();
        data += key + "=" + value + NewEol();

        int fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 || SigOf(st) != sig_ || st.st_size + off_t(data.size()) > MaxIniFileSize) {
            ::close(fd);
            return false;
        }
        if (!WriteAll(fd, data)) {
            const int err = errno;
            if (::ftruncate(fd, st.st_size) != 0) {
                // the old text is there; a torn line may follow it
            }
            ::close(fd);
            Unload();
            FailWrite(fileName, std::strerror(err));
        }
        struct stat after;
        const bool known = ::fstat(fd, &after) == 0;
        ::close(fd);
        SetValue(section, key, value); // the same lines, in memory
        if (known)
            sig_ = SigOf(after);
        else
            Unload();
        return true;
    }

    void BeginBatch()
    {
        if (batchDepth_++ == 0)
            batchCancelled_ = false;
    }

    void EndBatch(const std::string& fileName)
    {
        if (batchDepth_ == 0 || --batchDepth_ > 0)
            return;
        if (batchCancelled_) {
            batchCancelled_ = false;
            Discard();
            throw EIniFileException("Unable to write to " + fileName +
                                    ". A part of the update failed; nothing was written.");
        }
        Flush(fileName);
    }

    void CancelBatch()
    {
        if (batchDepth_ == 0)
            return;
        batchCancelled_ = true;
        if (--batchDepth_ == 0) {
            batchCancelled_ = false;
            Discard();
        }
    }

    bool InBatch() const { return batchDepth_ > 0; }

private:
    void Touch()
    {
        static std::atomic<uint64_t> stamps{0};
        stamp_.store(++stamps, std::memory_order_release);
    }

    // The next read looks at the disk (and loads, as loaded_ is false).
    void Unload()
    {
        loaded_ = false;
        trustedSince_.store(Untrusted, std::memory_order_release);
    }

    std::string NewEol() const { return defaultEol_.empty() ? "\n" : defaultEol_; }

    IniLine* LastLine()
    {
        for (size_t b = blocks_.size(); b-- > 0;)
            if (!blocks_[b].Lines.empty())
                return &blocks_[b].Lines.back();
        return nullptr;
    }

    // Inserts a line into a block, ending the line before it if needed.
    void InsertLine(size_t block, size_t pos, std::string text)
    {
        IniLine l;
        l.Text = std::move(text);
        l.Eol = NewEol();
        ParseLine(l);
        std::vector<IniLine>& lines = blocks_[block].Lines;
        if (pos > 0 && lines[pos - 1].Eol.empty())
            lines[pos - 1].Eol = NewEol();
        lines.insert(lines.begin() + ptrdiff_t(pos), std::move(l));
    }

    // A new block at the end of the file, with its header line.
    size_t AddBlock(std::string header)
    {
        if (IniLine* last = LastLine(); last && last->Eol.empty())
            last->Eol = NewEol();
        blocks_.emplace_back();
        const size_t b = blocks_.size() - 1;
        InsertLine(b, 0, std::move(header));
        IndexBlock(b);
        return b;
    }

    // Drops what the file has not seen: the next Refresh reads it again.
    void Discard()
    {
        Touch();
        Unload();
        dirty_ = false;
        pending_ = {};
    }

    std::string Serialize() const
    {
        size_t size = bom_ ? 3 : 0;
        for (const Block& b : blocks_)
            for (const IniLine& l : b.Lines)
                size += l.Text.size() + l.Eol.size();
        std::string data;
        data.reserve(size);
        if (bom_)
            data = Utf8Bom;
        for (const Block& b : blocks_)
            for (const IniLine& l : b.Lines) {
                data += l.Text;
                data += l.Eol;
            }
        return data;
    }

    void Load()
    {
        loaded_ = true;
        readError_ = 0;
        sig_ = FileSig{};
        bom_ = false;
        defaultEol_.clear();
        blocks_.assign(1, Block{});
        std::string data;
        if (Path.find('\0') != std::string::npos) {
            readError_ = EINVAL; // the system would cut the name short
            Reindex();
            return;
        }
        int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                readError_ = errno;
                sig_ = StatSig(Path);
            }
        } else {
            struct stat st;
            if (::fstat(fd, &st) != 0) {
                readError_ = errno;
            } else {
                sig_ = SigOf(st);
                if (S_ISDIR(st.st_mode))
                    readError_ = EISDIR;
                else if (!S_ISREG(st.st_mode))
                    readError_ = EINVAL;
                else if (st.st_size > MaxIniFileSize)
                    readError_ = EFBIG;
                else
                    data.reserve(size_t(st.st_size));
            }
            char buf[65536];
            while (readError_ == 0) {
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    readError_ = errno;
                if (n <= 0)
                    break;
                data.append(buf, size_t(n));
                if (data.size() > size_t(MaxIniFileSize))
                    readError_ = EFBIG;
            }
            ::close(fd);
        }
        if (readError_ == 0)
            Parse(data);
        Reindex();
    }

    void Parse(const std::string& data)
    {
        size_t i = 0;
        const size_t n = data.size();
        if (data.compare(0, 3, Utf8Bom) == 0) {
            bom_ = true;
            i = 3;
        }
        while (i < n) {
            const size_t start = i;
            while (i < n && data[i] != '\r' && data[i] != '\n')
                ++i;
            IniLine l;
            l.Text = data.substr(start, i - start);
            if (i < n) {
                if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') {
                    l.Eol = "\r\n";
                    i += 2;
                } else {
                    l.Eol = std::string(1, data[i]);
                    ++i;
                }
                if (defaultEol_.empty())
                    defaultEol_ = l.Eol;
            }
            ParseLine(l);
            if (l.Kind == LineKind::Section)
                blocks_.emplace_back();
            blocks_.back().Lines.push_back(std::move(l));
        }
    }

    // Adds block b (a section header and its lines) to the index.
    void IndexBlock(size_t b)
    {
        const std::vector<IniLine>& lines = blocks_[b].Lines;
        const std::string name = LowerCase(lines[0].Name);
        auto [it, fresh] = sectionIndex_.emplace(name, sections_.size());
        if (fresh) {
            sections_.emplace_back();
            sections_.back().Name = lines[0].Name;
        }
        SectionInfo& s = sections_[it->second];
        s.Blocks.push_back(b);
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i].Kind == LineKind::Key) {
                s.Keys.push_back({b, i});
                s.KeyIndex.emplace(LowerCase(lines[i].Name), LineRef{b, i});
            }
    }

    // Drops emptied blocks and indexes the rest again.
    void Reindex()
    {
        Touch();
        if (blocks_.empty())
            blocks_.emplace_back();
        blocks_.erase(std::remove_if(blocks_.begin() + 1, blocks_.end(),
                                     [](const Block& b) { return b.Lines.empty(); }),
                      blocks_.end());
        sections_.clear();
        sectionIndex_.clear();
        for (size_t b = 1; b < blocks_.size(); ++b)
            IndexBlock(b);
    }

    // Replaces the file atomically: a temporary file in the same folder,
    // written and synced, then renamed over the target.
    FileSig WriteFile(const std::string& data, WriteFlags flags, const std::string& fileName)
    {
        static std::atomic<unsigned> counter{0};
        const size_t slash = Path.rfind('/');
        const std::string dir = slash == 0 ? "/" : Path.substr(0, slash);
        const std::string base = Path.substr(slash + 1);

        struct stat old;
        const bool hadOld = ::stat(Path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        if (hadOld && ::access(Path.c_str(), W_OK) != 0)
            FailWrite(fileName, std::strerror(errno));

        std::string temp;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
            temp = dir + "/." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++) + "-" + std::to_string(uint64_t(tick) % 100000);
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        (hadOld || flags.CreatePrivate || flags.Secret) ? 0600 : 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            FailWrite(fileName, std::strerror(errno));

        try {
            if (hadOld) {
                if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
                    // keeping the owner is best effort
                }
                // A secret makes the file owner-only; else it keeps its mode.
                if (::fchmod(fd, flags.Secret ? 0600 : (old.st_mode & 07777)) != 0)
                    FailWrite(fileName, std::strerror(errno));
            }
            if (!WriteAll(fd, data))
                FailWrite(fileName, std::strerror(errno));
            if (::fsync(fd) != 0)
                FailWrite(fileName, std::strerror(errno));
            struct stat st;
            if (::fstat(fd, &st) != 0)
                FailWrite(fileName, std::strerror(errno));
            const int closed = ::close(fd);
            fd = -1;
            if (closed != 0)
                FailWrite(fileName, std::strerror(errno));
            if (IniBeforeRename)
                IniBeforeRename(temp, Path);
            if (::rename(temp.c_str(), Path.c_str()) != 0)
                FailWrite(fileName, std::strerror(errno));
            int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd >= 0) {
                ::fsync(dirFd);
                ::close(dirFd);
            }
            return SigOf(st);
        } catch (...) {
            if (fd >= 0)
                ::close(fd);
            ::unlink(temp.c_str());
            throw;
        }
    }

    bool loaded_ = false;
    int readError_ = 0; // why an existing file could not be read
    FileSig sig_;
    std::chrono::nanoseconds checked_{0}; // last look at the disk (CoarseNow)
    bool bom_ = false;
    std::string defaultEol_;
    std::vector<Block> blocks_ = std::vector<Block>(1);
    std::vector<SectionInfo> sections_;
    FoldedMap<size_t> sectionIndex_; // lower-case name -> sections_
    bool dirty_ = false;    // holds writes the file has not seen
    WriteFlags pending_;    // of those writes
    int batchDepth_ = 0;
    bool batchCancelled_ = false;
};

namespace {

struct DocumentTable {
    std::mutex Mutex;
    std::unordered_map<std::string, std::weak_ptr<IniDocument>> Docs;
};

DocumentTable& Documents()
{
    static DocumentTable* table = new DocumentTable; // outlives every static TIniFile
    return *table;
}

std::shared_ptr<IniDocument> AcquireDocument(const std::string& path)
{
    DocumentTable& table = Documents();
    std::lock_guard lock(table.Mutex);
    std::weak_ptr<IniDocument>& slot = table.Docs[path];
    if (auto doc = slot.lock())
        return doc;
    std::shared_ptr<IniDocument> doc(new IniDocument(path), [](IniDocument* d) {
        {
            DocumentTable& t = Documents();
            std::lock_guard l(t.Mutex);
            auto it = t.Docs.find(d->Path);
            if (it != t.Docs.end() && it->second.expired())
                t.Docs.erase(it);
        }
        delete d;
    });
    slot = doc;
    return doc;
}

} // namespace
} // namespace detail

using detail::IniDocument;
using detail::IniLine;
using detail::LineKind;
using detail::SectionInfo;

namespace {

std::string CheckedSection(const std::string& section)
{
    std::string s = Trim(section);
    if (s.find(']') != std::string::npos || detail::HasLineBreak(s))
        throw EIniFileException("Invalid section name \"" + section + "\"");
    return s;
}

// A value as it is stored: cut at its first line break, quoted when needed.
std::string CheckedValue(const std::string& value)
{
    return detail::StoredValue(value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3))));
}

template <class F>
void Locked(IniDocument& doc, F&& f)
{
    std::lock_guard lock(doc.Mutex);
    f(doc);
}

std::string CheckedKey(const std::string& ident)
{
    std::string k = Trim(ident);
    if (k.find('=') != std::string::npos || detail::HasLineBreak(k) ||
        (!k.empty() && (k[0] == '[' || k[0] == ';')))
        throw EIniFileException("Invalid key name \"" + ident + "\"");
    return k;
}

} // namespace

TIniFile::TIniFile(const std::string& FileName, bool Private)
    : fileName_(FileName), private_(Private),
      doc_(detail::AcquireDocument(detail::CanonicalPath(FileName)))
{
}

TIniFile::~TIniFile() = default;

bool TIniFile::IsSecret(const std::string& Section, const std::string& Ident) const
{
    return secretTest_ && secretTest_(Section, Ident);
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const
{
    std::lock_guard lock(doc_->Mutex);
    doc_->Refresh();
    const IniLine* l = doc_->FindKey(Section, Ident);
    return l ? detail::ValueOf(*l) : Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    Write(Section, Ident, Value, false);
}

void TIniFile::AppendString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    Write(Section, Ident, Value, true);
}

void TIniFile::Write(const std::string& Section, const std::string& Ident, const std::string& Value, bool Append)
{
    const std::string section = CheckedSection(Section);
    const std::string key = CheckedKey(Ident);
    const std::string value = CheckedValue(Value);
    const bool secret = IsSecret(section, key);

    std::lock_guard lock(doc_->Mutex);
    doc_->PrepareWrite(fileName_);
    if (Append && !secret && doc_->TryAppend(section, key, value, fileName_))
        return;
    if (doc_->SetValue(section, key, value))
        doc_->Changed({private_, secret}, fileName_);
}

TIniClockHold::TIniClockHold()
{
    ++detail::t_clockHolds;
    detail::t_clockHeld = false;
}

TIniClockHold::~TIniClockHold()
{
    --detail::t_clockHolds;
}

uint64_t TIniFile::ChangeStamp() const
{
    if (uint64_t stamp; doc_->TrustedStamp(stamp))
        return stamp;
    std::lock_guard lock(doc_->Mutex);
    doc_->Refresh();
    return doc_->Stamp();
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const
{
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

double TIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default) const
{
    double v;
    return TryStrToFloat(ReadString(Section, Ident, ""), v) ? v : Default;
}

void TIniFile::WriteFloat(const std::string& Section, const std::string& Ident, double Value)
{
    WriteString(Section, Ident, FloatToStr(Value));
}

void TIniFile::ReadSection(const std::string& Section, TStrings& Strings) const
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(doc_->Mutex);
        doc_->Refresh();
        if (const SectionInfo* s = doc_->FindSection(Section))
            names = doc_->KeyNames(*s);
    }
    detail::FillStrings(Strings, names);
}

void TIniFile::ReadSections(TStrings& Strings) const
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(doc_->Mutex);
        doc_->Refresh();
        for (const SectionInfo& s : doc_->Sections())
            names.push_back(s.Name);
    }
    detail::FillStrings(Strings, names);
}

void TIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) const
{
    std::vector<std::string> pairs;
    {
        std::lock_guard lock(doc_->Mutex);
        doc_->Refresh();
        if (const SectionInfo* s = doc_->FindSection(Section)) {
            pairs.reserve(s->Keys.size());
            for (const detail::LineRef& r : s->Keys) {
                const IniLine& l = doc_->Line(r);
                pairs.push_back(l.Name + "=" + detail::ValueOf(l));
            }
        }
    }
    detail::FillStrings(Strings, pairs);
}

bool TIniFile::SectionExists(const std::string& Section) const
{
    std::lock_guard lock(doc_->Mutex);
    doc_->Refresh();
    const SectionInfo* s = doc_->FindSection(Section);
    return s && !s->Keys.empty();
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const
{
    std::lock_guard lock(doc_->Mutex);
    doc_->Refresh();
    return doc_->FindKey(Section, Ident) != nullptr;
}

void TIniFile::EraseSection(const std::string& Section) { EraseSections({Section}); }

void TIniFile::EraseSections(const std::vector<std::string>& Sections)
{
    std::lock_guard lock(doc_->Mutex);
    doc_->Refresh(); // an unreadable file has nothing to erase
    if (doc_->EraseSections(Sections))
        doc_->Changed({private_, false}, fileName_);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    std::lock_guard lock(doc_->Mutex);
    doc_->Refresh();
    if (doc_->DeleteKey(Section, Ident))
        doc_->Changed({private_, false}, fileName_);
}

void TIniFile::CreateSection(const std::string& Section)
{
    const std::string section = CheckedSection(Section);
    std::lock_guard lock(doc_->Mutex);
    doc_->PrepareWrite(fileName_);
    if (doc_->FindSection(section))
        return;
    doc_->AddSection(section);
    doc_->Changed({private_, false}, fileName_);
}

void TIniFile::UpdateFile() { Locked(*doc_, [&](IniDocument& d) { d.Flush(fileName_); }); }

void TIniFile::BeginUpdate() { Locked(*doc_, [&](IniDocument& d) { d.BeginBatch(); }); }

void TIniFile::EndUpdate() { Locked(*doc_, [&](IniDocument& d) { d.EndBatch(fileName_); }); }

void TIniFile::CancelUpdate() { Locked(*doc_, [&](IniDocument& d) { d.CancelBatch(); }); }

TIniBatch::TIniBatch(TIniFile& Ini) : ini_(Ini), exceptions_(std::uncaught_exceptions())
{
    ini_.BeginUpdate();
}

TIniBatch::~TIniBatch() noexcept(false)
{
    if (std::uncaught_exceptions() > exceptions_)
        ini_.CancelUpdate();
    else
        ini_.EndUpdate();
}

} // namespace rtl
