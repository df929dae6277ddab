// The URL catcher's entries of one profile, kept in the profile's companion
// file (the profile file's name with the extension ".urls").
//
// Stored form: section [URLList], keys "0", "1", ...; each value is the
// title, the address, the nick it came from and the date as a whole number
// of days, separated by byte 127. The time of day is not kept.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "rtl/ItemList.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"

class TURLList;
namespace rtl {
class TIniFile;
}

// One caught address. It adds itself to its list on creation and leaves it
// when freed.
class TURL : public rtl::TObject {
    RTL_CLASS(TURL, rtl::TObject)
public:
    explicit TURL(TURLList* List);
    TURL(const TURL&) = delete;
    TURL& operator=(const TURL&) = delete;
    ~TURL() override;

    TURLList* Owner = nullptr;
    std::string Title;
    std::string URL;
    std::string From;       // a nick, or the product word for built-in entries
    rtl::TDateTime Date = 0;

private:
    friend class TURLList;
    std::string indexedTitle_; // the title as its list's index holds it
    bool indexed_ = false;
};

// Separates the fields of a stored entry.
constexpr char URLFieldSeparator = '\x7f';
constexpr const char* URLListSection = "URLList";

// Count, Get, operator[], IndexOf, Delete and Clear come from TItemList;
// Delete and Clear write nothing. Freeing the list frees every entry.
class TURLList : public rtl::TObject, public rtl::TItemList<TURL> {
    RTL_CLASS(TURLList, rtl::TObject)
public:
    // Entries AddURL keeps at most; past it an address is refused, with
    // one "* " line.
    static constexpr int MaxEntries = 10000;

    TURLList();
    ~TURLList() override;

    // For the entries (they join and leave through these).
    void Attach(TURL* AItem) { TItemList<TURL>::Attach(AItem); }
    void Detach(const TURL* AItem);

    // Raises EListError for an index out of range.
    TURL* GetURL(int Index) const { return Get(Index); }

    // The companion file, kept by LoadFromFile; empty until then (entries
    // added meanwhile stay in memory only).
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& Value) { fileName_ = Value; }

    // Keeps FileName (an existing file spelt in another case is taken in
    // its place) and appends every value of [URLList] as an entry, in file
    // order; entries already in the list are kept. A missing field is
    // empty, a date that is not an integer gives 0. Never raises for the
    // file's content; a missing file adds nothing.
    void LoadFromFile(const std::string& FileName);
    // Erases [URLList] of FileName and writes every entry, in one replace of
    // the file (FileName itself is not changed). Raises EIniFileException
    // when the file cannot be written; the file then keeps its old text.
    void SaveToFile(const std::string& FileName) const;
    // False when an entry with that title (without case) exists, when the
    // list holds MaxEntries, or when the entry could not be written to the
    // file (it is then not kept); else appends the entry, writes it to
    // FileName (when there is one) and gives True. The cost of one call
    // does not grow with the list.
    bool AddURL(const std::string& Title, const std::string& URL, const std::string& From,
                rtl::TDateTime Date);
    // Writes that entry to FileName under the key of Count() - 1 (or, when
    // that key already holds a value, under the next free number, so no
    // stored entry is overwritten). Only the new line is written when the
    // section ends the file. Does nothing without a FileName.
    void AppendToFile(const TURL* URL) const;

    // The stored value of an entry (a byte 127 or line break inside a field
    // is stored as a blank), and an entry's fields from one.
    static std::string EncodeEntry(const TURL& URL);
    static void DecodeEntry(const std::string& Value, TURL& URL);

private:
    // An INI object on Name, kept between calls so the file is not read
    // again for every entry added.
    rtl::TIniFile& IniFor(const std::string& Name) const;

    // Whether an entry has Title (without case); the entries added since
    // the last call are indexed first.
    bool HasTitle(const std::string& Title);

    std::string fileName_;
    mutable std::unique_ptr<rtl::TIniFile> ini_;
    // Lower-cased titles of the first indexed_ entries, with their counts.
    std::unordered_map<std::string, int> titles_;
    int indexed_ = 0;
    // The next stored key to try: keys below it were in use.
    mutable int nextKey_ = 0;
    bool fullReported_ = false;
};
