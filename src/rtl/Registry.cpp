/*
 * Keeps a tree of keys and typed values as sections and lines of an INI document. Resolve splits a
 * caller's key into parts, joined to the open key when relative, and SectionOf turns the parts
 * into the escaped section name used with the store. Reads go through ReadRaw, which parses the
 * tagged text into a type and bytes for the typed readers to check; writes build the tagged text
 * and go through WriteRaw. Both work on the key held in current_, so a key has to be opened before
 * its values are used.
 */
#include "rtl/Registry.h"

#include "rtl/IniFiles.h"
#include "rtl/StringsDetail.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

// Null marks a handle that is not one of the predefined roots. Resolve tests for it first, and
// SectionOf relies on that, since it builds a std::string straight from the result.
const char* RootName(HKEY key)
{
    switch (key) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    default: return nullptr;
    }
}

const char* const HexDigits = "0123456789ABCDEF";

// The -1 for a character that is no hex digit is what Unescape, FromHex and ParseStored use as
// their validity test.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%XX" for the bytes in Special, control bytes, and blanks at either end
// (which the INI form would trim).
std::string Escape(const std::string& s, const char* special)
{
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A lone blank is at both ends. " a b " becomes "%20a b%20": the inner blank stays as it
        // is.
        const bool edgeBlank = c == ' ' && (i == 0 || i + 1 == s.size());
        // The percent sign is escaped too, or a stored text such as "%41" would read back as "A".
        // Bytes of 0x80 and above pass unchanged, so UTF-8 text stays readable. The test of c
        // before strchr is there because strchr also finds the terminating NUL.
        if (c < 0x20 || c == 0x7F || c == '%' || edgeBlank || (c && std::strchr(special, c))) {
            r += '%';
            r += HexDigits[c >> 4];
            r += HexDigits[c & 15];
        } else {
            r += char(c);
        }
    }
    return r;
}

std::string Unescape(const std::string& s)
{
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs two hex digits inside the string. A "%" without them is copied as it is,
        // so "50% off" reads back unchanged.
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            r += char(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Key names: also the separators and what INI section names cannot hold.
std::string EscapeKeyName(const std::string& s) { return Escape(s, "\\/[]=;\""); }

// Value names: "@" is the default value (the empty name).
std::string EscapeValueName(const std::string& s)
{
    if (s.empty())
        return "@";
    // A value really named "@" is written as "%40", so it does not collide with the default value.
    if (s == "@")
        return "%40";
    return Escape(s, "\\/[]=;\"");
}

// The comparison comes before the unescaping: a plain "@" means the empty name, while "%40" comes
// out of Unescape as a real "@".
std::string UnescapeValueName(const std::string& s) { return s == "@" ? std::string() : Unescape(s); }

// Bytes are written in memory order, high half first, so 0x1F becomes "1F".
std::string ToHex(const void* data, size_t n)
{
    std::string r;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        r += HexDigits[p[i] >> 4];
        r += HexDigits[p[i] & 15];
    }
    return r;
}

// Empty text is valid and gives no bytes. When a bad digit is met, out already holds the bytes
// before it, which is why ParseStored sets its data again after a failure.
bool FromHex(const std::string& s, std::string& out)
{
    if (s.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi * 16 + lo);
    }
    return true;
}

// Splits a stored value into its type and data. Untagged text (a file
// edited by hand) reads as a string.
void ParseStored(const std::string& raw, TRegDataType& type, std::string& data)
{
    // Tags match at the start and with their exact case, so "SZ:x" is read as untagged text.
    auto tagged = [&](const char* tag) { return raw.compare(0, std::strlen(tag), tag) == 0; };
    if (tagged("sz:")) {
        type = rdString;
        data = Unescape(raw.substr(3));
    } else if (tagged("expand:")) {
        type = rdExpandString;
        data = Unescape(raw.substr(7));
    } else if (tagged("dword:")) {
        const std::string digits = raw.substr(6);
        uint32_t v = 0;
        // Eight hex digits are the most that 32 bits hold, so v cannot lose digits:
        // "dword:0000000a" gives 10, while nine digits make the value rdUnknown.
        bool ok = !digits.empty() && digits.size() <= 8;
        for (char c : digits)
            if (HexValue(c) < 0)
                ok = false;
            else
                v = v * 16 + uint32_t(HexValue(c));
        type = ok ? rdInteger : rdUnknown;
        // The number travels as four bytes in the machine's own order, and ReadInteger copies them
        // back the same way. On failure the whole text is kept with its tag, so ReadBinaryData can
        // still hand it out.
        data = ok ? std::string(reinterpret_cast<const char*>(&v), 4) : raw;
    } else if (tagged("hex:")) {
        type = FromHex(raw.substr(4), data) ? rdBinary : rdUnknown;
        if (type == rdUnknown)
            data = raw;
    } else {
        type = rdString;
        data = Unescape(raw);
    }
}

// Marked noreturn, so a reader can call it in a bare "if" and go on with data of the type it
// checked.
[[noreturn]] void ReadError(const std::string& name)
{
    throw ERegistryException("Invalid data type for '" + name + "'");
}

[[noreturn]] void GetDataError(const std::string& name)
{
    throw ERegistryException("Failed to get data for '" + name + "'");
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    // Reached when HOME is unset or empty; the account's own entry is asked next, and "/" is the
    // last resort.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

} // namespace

std::string TRegistry::DefaultStoreFileName()
{
    if (const char* named = std::getenv("KELVARN_REGISTRY"); named && *named)
        return named;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and the home
    // folder is used instead.
    const std::string config = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeFolder() + "/.config";
    return ExcludeTrailingPathDelimiter(config) + "/Kelvarn/registry.ini";
}

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}

// storeFileName_ is declared before store_ in the class, so it is ready when the store is built
// from it. Swapping the two members would hand TIniFile a string that is not yet constructed.
TRegistry::TRegistry(uint32_t AAccess)
    : storeFileName_(DefaultStoreFileName()),
      store_(std::make_unique<TIniFile>(storeFileName_, /*Private=*/true)), access_(AAccess)
{
}

// Defined here because the header only declares TIniFile, and unique_ptr needs the complete type
// to delete it.
TRegistry::~TRegistry() = default;

// Setting the same root again keeps the open key. A different root has to close it, since current_
// holds parts below the old one. The value is not checked here; Resolve refuses an unknown root.
void TRegistry::SetRootKey(HKEY Value)
{
    if (Value == rootKey_)
        return;
    rootKey_ = Value;
    CloseKey();
}

std::string TRegistry::CurrentPath() const
{
    std::string r;
    for (const std::string& part : current_) {
        if (!r.empty())
            r += '\\';
        r += part;
    }
    return r;
}

// With "A" open, "B\C" gives the parts A, B, C and "\B/C" gives B, C. An empty key means the open
// key itself, or the root when none is open. Path is left alone when the root is unknown.
bool TRegistry::Resolve(const std::string& Key, KeyPath& Path) const
{
    if (!RootName(rootKey_))
        return false;
    const bool relative = Key.empty() || (Key[0] != '\\' && Key[0] != '/');
    Path = (relative && open_) ? current_ : KeyPath{};
    size_t i = 0;
    // Empty parts from doubled or trailing separators are dropped, so "A//B/" gives the same parts
    // as "A/B".
    while (i <= Key.size()) {
        size_t next = Key.find_first_of("\\/", i);
        if (next == std::string::npos)
            next = Key.size();
        if (next > i)
            Path.push_back(Key.substr(i, next - i));
        i = next + 1;
    }
    return true;
}

// Needs a known root. The parts are escaped one by one, so a backslash in the result is a
// separator and nothing else; the prefix comparisons in PathExists, DeleteKey and GetKeyNames
// depend on this.
std::string TRegistry::SectionOf(const KeyPath& Path) const
{
    std::string r = RootName(rootKey_);
    for (const std::string& part : Path)
        r += "\\" + EscapeKeyName(part);
    return r;
}

// A key exists when it has its own section or when a section lies below it. The backslash added to
// the target keeps "Soft" from matching "Software". The root exists without a section.
bool TRegistry::PathExists(const KeyPath& Path) const
{
    if (Path.empty())
        return RootName(rootKey_) != nullptr;
    const std::string target = SectionOf(Path);
    TStringList sections;
    store_->ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        const std::string s = sections[i];
        if (SameText(s, target) || StartsText(target + "\\", s))
            return true;
    }
    return false;
}

// mkdir makes one level at a time, so the folders are created from the top down: for "/a/b/c" the
// prefixes are "/a", "/a/b" and "/a/b/c". The result of mkdir is not looked at here.
void TRegistry::EnsureStoreFolder() const
{
    const std::string dir = ExtractFileDir(storeFileName_);
    if (dir.empty() || DirectoryExists(dir))
        return;
    std::string prefix;
    size_t i = 0;
    while (i < dir.size()) {
        size_t next = dir.find('/', i + 1);
        if (next == std::string::npos)
            next = dir.size();
        prefix = dir.substr(0, next);
        if (!prefix.empty() && prefix != "/" && !DirectoryExists(prefix))
            ::mkdir(prefix.c_str(), 0700);
        i = next;
    }
}

// Makes a section for each level that lacks one, parents first. One reading of the section list is
// enough, because the prefix grows with each step and no level is asked for twice.
void TRegistry::CreatePath(const KeyPath& Path)
{
    TStringList sections;
    store_->ReadSections(sections);
    TIniBatch batch(*store_); // the missing keys in one write
    KeyPath prefix;
    for (const std::string& part : Path) {
        prefix.push_back(part);
        const std::string section = SectionOf(prefix);
        if (sections.IndexOf(section) < 0) {
            // Done just when a section is missing, so opening an existing key creates no folder.
            EnsureStoreFolder();
            store_->CreateSection(section);
        }
    }
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate)
{
    KeyPath path;
    if (!Resolve(Key, path))
        return false;
    if (!PathExists(path)) {
        if (!CanCreate)
            return false;
        try {
            CreatePath(path);
        } catch (const EIniFileException&) {
            return false;
        }
    }
    // Reached once the path is known to exist, so a failed call leaves the earlier key open with
    // its read-only state.
    current_ = path;
    open_ = true;
    readOnly_ = false;
    return true;
}

// The flag set here is tested by WriteRaw and DeleteValue; CreateKey and DeleteKey do not look at
// it.
bool TRegistry::OpenKeyReadOnly(const std::string& Key)
{
    KeyPath path;
    if (!Resolve(Key, path) || !PathExists(path))
        return false;
    current_ = path;
    open_ = true;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey()
{
    open_ = false;
    readOnly_ = false;
    current_.clear();
}

bool TRegistry::CreateKey(const std::string& Key)
{
    KeyPath path;
    if (!Resolve(Key, path))
        throw ERegistryException("Failed to create key " + Key);
    try {
        CreatePath(path);
    } catch (const EIniFileException&) {
        throw ERegistryException("Failed to create key " + Key);
    }
    return true;
}

// The root, an empty path, is refused. An open key inside the deleted subtree stays current, and
// WriteRaw tests for that case.
bool TRegistry::DeleteKey(const std::string& Key)
{
    KeyPath path;
    if (!Resolve(Key, path) || path.empty() || !PathExists(path))
        return false;
    const std::string target = SectionOf(path);
    TStringList sections;
    store_->ReadSections(sections);
    // The names are gathered first and erased in one call. Deleting "A" takes "A" and "A\B" but
    // not "AB".
    std::vector<std::string> doomed;
    for (int i = 0; i < sections.Count(); ++i) {
        const std::string s = sections[i];
        if (SameText(s, target) || StartsText(target + "\\", s))
            doomed.push_back(s);
    }
    try {
        store_->EraseSections(doomed);
    } catch (const EIniFileException&) {
        return false;
    }
    return true;
}

bool TRegistry::KeyExists(const std::string& Key)
{
    KeyPath path;
    return Resolve(Key, path) && PathExists(path);
}

bool TRegistry::HasSubKeys()
{
    TStringList names;
    GetKeyNames(names);
    return names.Count() > 0;
}

// Subkeys are derived from the section names: with "A" open, a section "A\B\C" yields "B" even
// when "B" has no section of its own.
void TRegistry::GetKeyNames(TStrings& Strings)
{
    std::vector<std::string> names;
    if (open_) {
        const std::string prefix = SectionOf(current_) + "\\";
        TStringList sections;
        store_->ReadSections(sections);
        for (int i = 0; i < sections.Count(); ++i) {
            const std::string s = sections[i];
            if (!StartsText(prefix, s))
                continue;
            const std::string rest = s.substr(prefix.size());
            // The name is cut at the separator before it is unescaped, since unescaping could
            // bring in a backslash that belongs to the name.
            const std::string part = Unescape(rest.substr(0, rest.find('\\')));
            if (part.empty())
                continue;
            // Several sections can lead to one subkey, also in different case; the first spelling
            // met is kept.
            if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, part); }))
                names.push_back(part);
        }
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    }
    detail::FillStrings(Strings, names);
}

void TRegistry::GetValueNames(TStrings& Strings)
{
    std::vector<std::string> names;
    if (open_) {
        TStringList keys;
        store_->ReadSection(SectionOf(current_), keys);
        for (int i = 0; i < keys.Count(); ++i)
            names.push_back(UnescapeValueName(keys[i]));
    }
    detail::FillStrings(Strings, names);
}

// False means no open key or no such value, and leaves Type and Data alone. The callers decide
// what that means: "" in ReadString, 0 in ReadBinaryData, an exception in the number reads.
bool TRegistry::ReadRaw(const std::string& Name, TRegDataType& Type, std::string& Data) const
{
    if (!open_)
        return false;
    const std::string section = SectionOf(current_);
    const std::string key = EscapeValueName(Name);
    if (!store_->ValueExists(section, key))
        return false;
    ParseStored(store_->ReadString(section, key, ""), Type, Data);
    return true;
}

void TRegistry::WriteRaw(const std::string& Name, const std::string& Stored)
{
    const std::string failed = "Failed to set data for '" + Name + "'";
    // Tested before the folder is made, so a refused write leaves nothing behind on disk.
    if (!open_ || readOnly_ || !PathExists(current_))
        throw ERegistryException(failed);
    try {
        EnsureStoreFolder();
        store_->WriteString(SectionOf(current_), EscapeValueName(Name), Stored);
    } catch (const EIniFileException& e) {
        throw ERegistryException(failed + ". " + e.Message);
    }
}

bool TRegistry::ValueExists(const std::string& Name)
{
    return open_ && store_->ValueExists(SectionOf(current_), EscapeValueName(Name));
}

// Answers False for a refusal as well as for a failed write of the store; unlike WriteRaw it does
// not raise.
bool TRegistry::DeleteValue(const std::string& Name)
{
    if (!open_ || readOnly_ || !ValueExists(Name))
        return false;
    try {
        store_->DeleteKey(SectionOf(current_), EscapeValueName(Name));
    } catch (const EIniFileException&) {
        return false;
    }
    return true;
}

bool TRegistry::GetDataInfo(const std::string& ValueName, TRegDataInfo& Value)
{
    TRegDataType type;
    std::string data;
    // Reset before the lookup, so a False answer leaves rdUnknown and size 0 and not what the
    // caller had there.
    Value = TRegDataInfo{};
    if (!ReadRaw(ValueName, type, data))
        return false;
    Value.RegData = type;
    // "abc" has size 4 with its NUL, an integer also 4. For rdUnknown the size is that of the
    // whole stored text.
    Value.DataSize = int(data.size()) + ((type == rdString || type == rdExpandString) ? 1 : 0);
    return true;
}

TRegDataType TRegistry::GetDataType(const std::string& ValueName)
{
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const std::string& ValueName)
{
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

std::string TRegistry::ReadString(const std::string& Name)
{
    TRegDataType type;
    std::string data;
    if (!ReadRaw(Name, type, data))
        return {};
    // An expandable string is returned as stored; nothing in it is expanded here.
    if (type != rdString && type != rdExpandString)
        ReadError(Name);
    return data;
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value)
{
    // Without extra special bytes, separators stay readable in the value: "a=b" is stored as
    // "sz:a=b".
    WriteRaw(Name, "sz:" + Escape(Value, ""));
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value)
{
    WriteRaw(Name, "expand:" + Escape(Value, ""));
}

int32_t TRegistry::ReadInteger(const std::string& Name)
{
    TRegDataType type;
    std::string data;
    if (!ReadRaw(Name, type, data))
        GetDataError(Name);
    if (type != rdInteger || data.size() != 4)
        ReadError(Name);
    uint32_t v;
    std::memcpy(&v, data.data(), 4);
    return int32_t(v);
}

void TRegistry::WriteInteger(const std::string& Name, int32_t Value)
{
    // The cast to 32 bits comes before IntToHex widens the number, so -1 is stored as "ffffffff"
    // and not as sixteen digits.
    WriteRaw(Name, "dword:" + LowerCase(IntToHex(uint32_t(Value), 8)));
}

bool TRegistry::ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }

void TRegistry::WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

double TRegistry::ReadDouble(const std::string& Name)
{
    TRegDataType type;
    std::string data;
    if (!ReadRaw(Name, type, data))
        GetDataError(Name);
    // The size test has to come before the memcpy below, since binary data of another length can
    // be stored under the same name.
    if (type != rdBinary || data.size() != sizeof(double))
        ReadError(Name);
    double v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

double TRegistry::ReadFloat(const std::string& Name) { return ReadDouble(Name); }

// The bytes are stored in memory order, so on a little-endian machine 1.0 becomes
// "hex:000000000000f03f".
void TRegistry::WriteFloat(const std::string& Name, double Value) { WriteBinaryData(Name, &Value, sizeof Value); }

TDateTime TRegistry::ReadDateTime(const std::string& Name) { return ReadDouble(Name); }

void TRegistry::WriteDateTime(const std::string& Name, TDateTime Value)
{
    WriteBinaryData(Name, &Value, sizeof Value);
}

int TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int BufSize)
{
    TRegDataType type;
    std::string data;
    if (!ReadRaw(Name, type, data))
        return 0;
    // Unknown data is let through as its raw text. Comparing the sizes as signed 64-bit numbers
    // makes a negative BufSize fail and not turn into a huge unsigned one.
    if ((type != rdBinary && type != rdUnknown) || int64_t(data.size()) > int64_t(BufSize))
        ReadError(Name);
    // An empty value skips the copy, so Buffer may be null in that case.
    if (!data.empty())
        std::memcpy(Buffer, data.data(), data.size());
    return int(data.size());
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize)
{
    // A size of zero or less stores a bare "hex:", which reads back as binary data without bytes.
    WriteRaw(Name, "hex:" + LowerCase(ToHex(Buffer, BufSize > 0 ? size_t(BufSize) : 0)));
}

} // namespace rtl
