// INI files with Windows INI semantics, written through at once.
//
// Sections and keys compare without case (ASCII); the file's order, comment
// lines, unknown lines, line ends and byte order mark are kept; values are
// read trimmed and without one pair of surrounding double or single quotes;
// bytes are never converted. Every copy of a section name is read as one
// section (a key in a later copy is seen, the first key of a name wins).
// Every write replaces the file atomically (temporary file in the same
// folder, fsync, rename), so the file on disk is always either the old or
// the new text; between BeginUpdate and EndUpdate (or in a TIniBatch)
// writes stay in memory and the end writes the file once. All TIniFile
// objects on one file share one document, reloaded when the file changes on
// disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/System.h"

namespace rtl {

// A write that did not reach the file, or a name the file cannot hold.
RTL_EXCEPTION(EIniFileException, Exception)

namespace detail {
class IniDocument;
// Called after the temporary file is written and synced, before it is
// renamed over FileName. For tests: a hook that throws fails the write; one
// that ends the process leaves the old file and a stray temporary file.
using IniWriteHook = void (*)(const std::string& TempName, const std::string& FileName);
extern IniWriteHook IniBeforeRename;
// How long a read trusts the document before it looks at the file again.
extern std::chrono::milliseconds IniRecheckInterval;
} // namespace detail

// Says whether a key holds a secret (a password): a write of such a key
// makes the file owner-only.
using TIniSecretTest = bool (*)(std::string_view Section, std::string_view Ident);

class TIniFile : public TObject {
    RTL_CLASS(TIniFile, TObject)
public:
    // Private: a file this object creates gets mode 0600 (else 0666 less
    // the umask). An existing file keeps its mode.
    explicit TIniFile(const std::string& FileName, bool Private = false);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;
    ~TIniFile() override;

    const std::string& FileName() const { return fileName_; }
    bool Private() const { return private_; }
    void SetPrivate(bool Value) { private_ = Value; }

    // Default when the section or key is missing (or the file unreadable).
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const;
    // A value is cut at its first CR, LF or NUL (a line holds one value);
    // one that would read back otherwise (blanks at an end, a pair of
    // quotes around it) is stored inside double quotes.
    // Raises EIniFileException when the file cannot be written, or for a
    // section name holding "]" or a line break, or a key name holding "=" or
    // a line break or starting with "[" or ";".
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    // StrToIntDef of the value ("$" and "0x" hexadecimal accepted).
    int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const;
    void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    // Read as an integer, non-zero is True; written as "1" / "0".
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    // Default also for a value that is not a number.
    double ReadFloat(const std::string& Section, const std::string& Ident, double Default) const;
    void WriteFloat(const std::string& Section, const std::string& Ident, double Value);

    // Clear Strings, then fill it: key names in file order / section names
    // in file order / "key=value" lines.
    void ReadSection(const std::string& Section, TStrings& Strings) const;
    void ReadSections(TStrings& Strings) const;
    void ReadSectionValues(const std::string& Section, TStrings& Strings) const;
    // True when the section has at least one key.
    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Ident) const;
    // Remove the section (every copy of it, with its comment lines) / the key
    // (every line of it).
    void EraseSection(const std::string& Section);
    void DeleteKey(const std::string& Section, const std::string& Ident);
    // A number that changes whenever a read may give something new (a
    // write or erase through any TIniFile of this file, a reload after the
    // file changed on disk), unique over all files: what a cache of reads
    // checks. Looks at the disk as a read does.
    uint64_t ChangeStamp() const;
    // Writes what an open batch holds so far; else nothing to do.
    void UpdateFile();

    // Batches. Writes through any TIniFile of this file, until the
    // outermost EndUpdate, change only the shared document; EndUpdate then
    // replaces the file once (raising EIniFileException when it cannot, and
    // then the batch's writes are dropped: the file keeps its old text).
    // CancelUpdate ends a level without writing and drops the whole batch;
    // the outermost EndUpdate after a cancelled inner level raises.
    void BeginUpdate();
    void EndUpdate();
    void CancelUpdate();

    // As WriteString, for a new entry at the end of a section: when the
    // key is new and the section ends the file, only the new line is
    // appended to the file (one write, the earlier text untouched), so
    // adding entries one by one stays cheap.
    void AppendString(const std::string& Section, const std::string& Ident, const std::string& Value);

    // Keys the test admits are secrets: writing one makes the file mode
    // 0600, its temporary file owner-only before the value goes in.
    void SetSecretKeys(TIniSecretTest Test) { secretTest_ = Test; }

    // Our additions for stores built on INI files:
    // a section header without keys, added when missing;
    void CreateSection(const std::string& Section);
    // several sections erased in one write.
    void EraseSections(const std::vector<std::string>& Sections);

private:
    bool IsSecret(const std::string& Section, const std::string& Ident) const;
    // WriteString, or AppendString when Append.
    void Write(const std::string& Section, const std::string& Ident, const std::string& Value, bool Append);

    std::string fileName_;
    bool private_;
    TIniSecretTest secretTest_ = nullptr;
    std::shared_ptr<detail::IniDocument> doc_;
};

// A batch for one scope: EndUpdate when the scope ends, CancelUpdate when
// it ends by an exception (so a half-done rewrite never reaches the file).
class TIniBatch {
public:
    explicit TIniBatch(TIniFile& Ini);
    TIniBatch(const TIniBatch&) = delete;
    TIniBatch& operator=(const TIniBatch&) = delete;
    // Raises what EndUpdate raises.
    ~TIniBatch() noexcept(false);

private:
    TIniFile& ini_;
    int exceptions_;
};

// While one lives on a thread, the INI files read there take the time for
// their recheck interval from the clock once, at the first read after the
// hold began, instead of at every read. A received line holds one: the disk
// is looked at no more often than before, and a change on disk is seen by
// the next line at the latest. Holds nest; each one reads the clock anew.
class TIniClockHold {
public:
    TIniClockHold();
    ~TIniClockHold();
    TIniClockHold(const TIniClockHold&) = delete;
    TIniClockHold& operator=(const TIniClockHold&) = delete;
};

} // namespace rtl
