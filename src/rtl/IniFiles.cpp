#include "rtl/IniFiles.h"

#include "rtl/StringsDetail.h"
#include "rtl/SysUtils.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace detail {

IniWriteHook IniBeforeRename = nullptr;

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

void ParseLine(IniLine& l)
{
    const std::string t = Trim(l.Text);
    l.Name.clear();
    l.ValuePos = 0;
    if (t.empty()) {
        l.Kind = LineKind::Blank;
    } else if (t[0] == '[') {
        l.Kind = LineKind::Section;
        size_t close = t.find(']', 1);
        l.Name = Trim(close == std::string::npos ? t.substr(1) : t.substr(1, close - 1));
    } else if (t[0] == ';') {
        l.Kind = LineKind::Comment;
    } else if (size_t eq = l.Text.find('='); eq != std::string::npos) {
        l.Kind = LineKind::Key;
        l.Name = Trim(l.Text.substr(0, eq));
        l.ValuePos = eq + 1;
    } else {
        l.Kind = LineKind::Other;
    }
}

std::string ValueOf(const IniLine& l)
{
    std::string v = Trim(std::string_view(l.Text).substr(l.ValuePos));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

struct SectionInfo {
    std::string Name;
    size_t Header = 0;
    size_t End = 0;           // one past the section's last line
    std::vector<size_t> Keys; // first line of each key, in file order
    std::unordered_map<std::string, size_t> KeyIndex;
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

[[noreturn]] void FailWrite(const std::string& fileName, const std::string& reason)
{
    throw EIniFileException("Unable to write to " + fileName + ". " + reason);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

} // namespace

// The shared in-memory form of one file. Every member is guarded by Mutex.
class IniDocument {
public:
    explicit IniDocument(std::string path) : Path(std::move(path)) {}

    std::mutex Mutex;
    const std::string Path; // canonical

    // Loads the file when it was never read or changed on disk since.
    void Refresh()
    {
        if (!loaded_ || readError_ != 0 || StatSig(Path) != sig_)
            Load();
    }

    const SectionInfo* FindSection(const std::string& section) const
    {
        auto it = sectionIndex_.find(LowerCase(Trim(section)));
        return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
    }

    const IniLine* FindKey(const std::string& section, const std::string& key) const
    {
        const SectionInfo* s = FindSection(section);
        if (!s)
            return nullptr;
        auto it = s->KeyIndex.find(LowerCase(Trim(key)));
        return it == s->KeyIndex.end() ? nullptr : &lines_[it->second];
    }

    const std::vector<IniLine>& Lines() const { return lines_; }
    const std::vector<SectionInfo>& Sections() const { return sections_; }
    bool IsFirstOfName(size_t sectionPos) const
    {
        auto it = sectionIndex_.find(LowerCase(sections_[sectionPos].Name));
        return it != sectionIndex_.end() && it->second == sectionPos;
    }

    std::string NewEol() const { return defaultEol_.empty() ? "\n" : defaultEol_; }

    // Inserts a line at Pos of Lines, ending the line before it if needed.
    void InsertLine(std::vector<IniLine>& lines, size_t pos, std::string text) const
    {
        IniLine l;
        l.Text = std::move(text);
        l.Eol = NewEol();
        ParseLine(l);
        if (pos > 0 && lines[pos - 1].Eol.empty())
            lines[pos - 1].Eol = NewEol();
        lines.insert(lines.begin() + ptrdiff_t(pos), std::move(l));
    }

    // Writes Lines to the file and makes them the document.
    void Commit(std::vector<IniLine> lines, bool createPrivate, const std::string& fileName)
    {
        if (readError_ != 0)
            FailWrite(fileName, std::string("The file cannot be read: ") + std::strerror(readError_));
        std::string data = bom_ ? Utf8Bom : "";
        for (const IniLine& l : lines) {
            data += l.Text;
            data += l.Eol;
        }
        sig_ = WriteFile(data, createPrivate, fileName);
        lines_ = std::move(lines);
        Reindex();
    }

private:
    void Load()
    {
        loaded_ = true;
        readError_ = 0;
        sig_ = FileSig{};
        bom_ = false;
        defaultEol_.clear();
        lines_.clear();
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
            lines_.push_back(std::move(l));
        }
    }

    void Reindex()
    {
        sections_.clear();
        sectionIndex_.clear();
        for (size_t i = 0; i < lines_.size(); ++i) {
            const IniLine& l = lines_[i];
            if (l.Kind == LineKind::Section) {
                SectionInfo s;
                s.Name = l.Name;
                s.Header = i;
                s.End = i + 1;
                sectionIndex_.emplace(LowerCase(l.Name), sections_.size());
                sections_.push_back(std::move(s));
                continue;
            }
            if (sections_.empty())
                continue; // lines before the first section belong to none
            SectionInfo& s = sections_.back();
            s.End = i + 1;
            if (l.Kind == LineKind::Key && s.KeyIndex.emplace(LowerCase(l.Name), i).second)
                s.Keys.push_back(i);
        }
    }

    // Replaces the file atomically: a temporary file in the same folder,
    // written and synced, then renamed over the target.
    FileSig WriteFile(const std::string& data, bool createPrivate, const std::string& fileName)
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
                        (hadOld || createPrivate) ? 0600 : 0666);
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
                if (::fchmod(fd, old.st_mode & 07777) != 0)
                    FailWrite(fileName, std::strerror(errno));
            }
            size_t done = 0;
            while (done < data.size()) {
                ssize_t n = ::write(fd, data.data() + done, data.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    FailWrite(fileName, std::strerror(n < 0 ? errno : EIO));
                done += size_t(n);
            }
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
    bool bom_ = false;
    std::string defaultEol_;
    std::vector<IniLine> lines_;
    std::vector<SectionInfo> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_; // first section of each name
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
    const std::string section = CheckedSection(Section);
    const std::string key = CheckedKey(Ident);
    const std::string value = Value.substr(0, Value.find_first_of(std::string_view("\r\n\0", 3)));

    std::lock_guard lock(doc_->Mutex);
    doc_->Refresh();
    std::vector<IniLine> lines = doc_->Lines();
    if (const SectionInfo* s = doc_->FindSection(section)) {
        auto it = s->KeyIndex.find(LowerCase(key));
        if (it != s->KeyIndex.end()) {
            IniLine& l = lines[it->second];
            std::string text = l.Name + "=" + value;
            if (text == l.Text)
                return;
            l.Text = std::move(text);
            detail::ParseLine(l);
        } else {
            size_t last = s->Header;
            for (size_t i = s->Header + 1; i < s->End; ++i)
                if (lines[i].Kind != LineKind::Blank)
                    last = i;
            doc_->InsertLine(lines, last + 1, key + "=" + value);
        }
    } else {
        doc_->InsertLine(lines, lines.size(), "[" + section + "]");
        doc_->InsertLine(lines, lines.size(), key + "=" + value);
    }
    doc_->Commit(std::move(lines), private_, fileName_);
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
            for (size_t i : s->Keys)
                names.push_back(doc_->Lines()[i].Name);
    }
    detail::FillStrings(Strings, names);
}

void TIniFile::ReadSections(TStrings& Strings) const
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(doc_->Mutex);
        doc_->Refresh();
        for (size_t i = 0; i < doc_->Sections().size(); ++i)
            if (doc_->IsFirstOfName(i))
                names.push_back(doc_->Sections()[i].Name);
    }
    detail::FillStrings(Strings, names);
}

void TIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) const
{
    std::vector<std::string> pairs;
    {
        std::lock_guard lock(doc_->Mutex);
        doc_->Refresh();
        if (const SectionInfo* s = doc_->FindSection(Section))
            for (size_t i : s->Keys) {
                const IniLine& l = doc_->Lines()[i];
                pairs.push_back(l.Name + "=" + detail::ValueOf(l));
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
    doc_->Refresh();
    const std::vector<IniLine>& lines = doc_->Lines();
    std::vector<bool> drop(lines.size(), false);
    bool any = false;
    for (const SectionInfo& s : doc_->Sections())
        for (const std::string& name : Sections)
            if (SameText(s.Name, Trim(name))) {
                for (size_t i = s.Header; i < s.End; ++i)
                    drop[i] = true;
                any = true;
            }
    if (!any)
        return;
    std::vector<IniLine> kept;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!drop[i])
            kept.push_back(lines[i]);
    doc_->Commit(std::move(kept), private_, fileName_);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    std::lock_guard lock(doc_->Mutex);
    doc_->Refresh();
    const SectionInfo* s = doc_->FindSection(Section);
    if (!s)
        return;
    const std::string key = Trim(Ident);
    const std::vector<IniLine>& lines = doc_->Lines();
    std::vector<IniLine> kept;
    bool any = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > s->Header && i < s->End && lines[i].Kind == LineKind::Key && SameText(lines[i].Name, key)) {
            any = true;
            continue;
        }
        kept.push_back(lines[i]);
    }
    if (any)
        doc_->Commit(std::move(kept), private_, fileName_);
}

void TIniFile::CreateSection(const std::string& Section)
{
    const std::string section = CheckedSection(Section);
    std::lock_guard lock(doc_->Mutex);
    doc_->Refresh();
    if (doc_->FindSection(section))
        return;
    std::vector<IniLine> lines = doc_->Lines();
    doc_->InsertLine(lines, lines.size(), "[" + section + "]");
    doc_->Commit(std::move(lines), private_, fileName_);
}

} // namespace rtl
