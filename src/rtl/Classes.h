// String lists, pointer lists and streams with the class library's rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/System.h"

namespace rtl {

class TStream;
class TStringList;

using TNotifyEvent = std::function<void(TObject* Sender)>;

// ---- persistent objects -------------------------------------------------------

// The root of objects that can copy themselves from one another.
class TPersistent : public TObject {
    RTL_CLASS(TPersistent, TObject)
public:
    // Copies Source into this object; raises EConvertError
    // "Cannot assign a TX to a TY" when neither side knows the other.
    virtual void Assign(const TPersistent& Source);
    virtual std::string GetNamePath() const { return ClassName(); }

protected:
    virtual void AssignTo(TPersistent& Dest) const;
};

// ---- string lists -------------------------------------------------------------

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A list of byte strings with an object per entry. Descendants supply the
// storage; everything else (Text, CommaText, Names/Values, files) is here.
class TStrings : public TPersistent {
    RTL_CLASS(TStrings, TPersistent)
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    // Storage primitives.
    virtual int Count() const = 0;
    virtual std::string Get(int Index) const = 0;
    virtual void Put(int Index, const std::string& S);
    virtual TObject* GetObject(int Index) const;
    virtual void PutObject(int Index, TObject* AObject);
    virtual void Insert(int Index, const std::string& S) = 0;
    virtual void InsertObject(int Index, const std::string& S, TObject* AObject);
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    virtual int Capacity() const { return Count(); }
    virtual void SetCapacity(int NewCapacity) {}

    // Returns the index of the new entry.
    virtual int Add(const std::string& S);
    virtual int AddObject(const std::string& S, TObject* AObject);
    void Append(const std::string& S) { Add(S); }
    // Adds every entry of Strings with its object (the objects are shared,
    // not copied).
    virtual void AddStrings(const TStrings& Strings);
    void Assign(const TPersistent& Source) override;
    // Same texts in the same order (with case).
    bool Equals(const TStrings& Strings) const;
    virtual void Exchange(int Index1, int Index2);
    virtual void Move(int CurIndex, int NewIndex);
    virtual int IndexOf(const std::string& S) const;
    // The first entry "Name=..." whose name matches, -1 when none.
    virtual int IndexOfName(const std::string& Name) const;
    int IndexOfObject(const TObject* AObject) const;

    std::string Strings(int Index) const { return Get(Index); }
    void SetStrings(int Index, const std::string& S) { Put(Index, S); }
    std::string operator[](int Index) const { return Get(Index); }
    TObject* Objects(int Index) const { return GetObject(Index); }
    void SetObjects(int Index, TObject* AObject) { PutObject(Index, AObject); }

    // Name/value pairs "Name=Value" (the separator is NameValueSeparator).
    // Names of an entry without a separator is "".
    std::string Names(int Index) const;
    std::string ValueFromIndex(int Index) const;
    // Setting "" deletes the entry.
    void SetValueFromIndex(int Index, const std::string& Value);
    std::string Values(const std::string& Name) const;
    // Setting "" deletes the entry; a new name is added at the end.
    void SetValue(const std::string& Name, const std::string& Value);

    // Each entry followed by CR LF; setting splits at CR LF, LF or a lone CR.
    std::string Text() const;
    virtual void SetText(const std::string& Value);
    // DelimitedText with "," and '"', never strict.
    std::string CommaText() const;
    void SetCommaText(const std::string& Value);
    // Entries joined with Delimiter; an entry holding the quote character,
    // the delimiter or (unless StrictDelimiter) a blank or control character
    // is quoted, inner quotes doubled. Reading splits at the delimiter and,
    // unless StrictDelimiter, at blanks.
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& Value);
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char Value) { delimiter_ = Value; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char Value) { quoteChar_ = Value; }
    bool StrictDelimiter() const { return strictDelimiter_; }
    void SetStrictDelimiter(bool Value) { strictDelimiter_ = Value; }
    char NameValueSeparator() const { return nameValueSeparator_; }
    void SetNameValueSeparator(char Value) { nameValueSeparator_ = Value; }

    // Reads the whole file as Text (a UTF-8 byte order mark is dropped);
    // raises EFOpenError when the file cannot be opened.
    virtual void LoadFromFile(const std::string& FileName);
    // Reads from the stream's position to its end.
    virtual void LoadFromStream(TStream& Stream);
    // Writes Text; raises EFCreateError when the file cannot be created.
    virtual void SaveToFile(const std::string& FileName) const;
    virtual void SaveToStream(TStream& Stream) const;

    // Nested; change notifications wait for the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

protected:
    // Called with True by the outermost BeginUpdate, False by its EndUpdate.
    virtual void SetUpdateState(bool Updating) {}
    // Order of two entries: without case here.
    virtual int CompareStrings(const std::string& S1, const std::string& S2) const;
    // Gives entry Index the text S for Values and ValueFromIndex (Put here).
    virtual void ReplaceEntry(int Index, const std::string& S);
    [[noreturn]] void Error(const char* Msg, int Data) const;

private:
    char delimiter_ = ',';
    char quoteChar_ = '"';
    char nameValueSeparator_ = '=';
    bool strictDelimiter_ = false;
    int updateCount_ = 0;
};

// Compare(List, Index1, Index2) < 0 when entry Index1 goes first.
using TStringListSortCompare = std::function<int(TStringList& List, int Index1, int Index2)>;

class TStringList : public TStrings {
    RTL_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
    explicit TStringList(bool OwnsObjects) : ownsObjects_(OwnsObjects) {}
    ~TStringList() override;

    int Count() const override { return int(items_.size()); }
    std::string Get(int Index) const override;
    // Raise EStringListError on a sorted list.
    void Put(int Index, const std::string& S) override;
    TObject* GetObject(int Index) const override;
    void PutObject(int Index, TObject* AObject) override;
    void Insert(int Index, const std::string& S) override;
    void InsertObject(int Index, const std::string& S, TObject* AObject) override;
    void Delete(int Index) override;
    void Clear() override;
    int Capacity() const override { return int(items_.capacity()); }
    void SetCapacity(int NewCapacity) override;

    // On a sorted list the entry goes to its place; a duplicate is then
    // ignored (returning the existing index), accepted, or refused with
    // EStringListError, as Duplicates says.
    int Add(const std::string& S) override { return AddObject(S, nullptr); }
    int AddObject(const std::string& S, TObject* AObject) override;
    void Exchange(int Index1, int Index2) override;
    void Move(int CurIndex, int NewIndex) override;
    int IndexOf(const std::string& S) const override;

    // Binary search of a sorted list: True and the position of S, or False
    // and the position where S would go.
    bool Find(const std::string& S, int& Index) const;
    void Sort();
    // Sorts an unsorted list with Compare (stable).
    void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool Value);
    // When set, Delete, Clear and the destructor free the entries' objects.
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool Value) { ownsObjects_ = Value; }

    // Fired before and after every change (not while updating).
    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    void SetUpdateState(bool Updating) override;
    int CompareStrings(const std::string& S1, const std::string& S2) const override;
    // On a sorted list the entry moves to its place instead of raising.
    void ReplaceEntry(int Index, const std::string& S) override;
    void Changing();
    void Changed();

private:
    struct Item {
        std::string String;
        TObject* Object = nullptr;
    };
    void CheckIndex(int Index) const;
    void InsertItem(int Index, const std::string& S, TObject* AObject);
    void SortBy(const std::function<int(int, int)>& compare);

    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
    bool caseSensitive_ = false;
    bool ownsObjects_ = false;
};

// ---- pointer lists --------------------------------------------------------------

enum TListNotification { lnAdded, lnExtracted, lnDeleted };
// Compare(Item1, Item2) < 0 when Item1 goes first.
using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

class TList : public TObject {
    RTL_CLASS(TList, TObject)
public:
    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    ~TList() override;

    int Add(void* Item);
    void Insert(int Index, void* Item);
    void Delete(int Index);
    // Deletes the first entry equal to Item; returns the index it had, or -1.
    int Remove(void* Item);
    // Takes the first entry equal to Item out without deleting it; returns
    // Item, or nullptr when it is not in the list.
    void* Extract(void* Item);
    int IndexOf(const void* Item) const;
    void Clear();
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    // Stable; an inconsistent Compare gives some order, never a fault.
    void Sort(const TListSortCompare& Compare);
    // Delete every nullptr entry.
    void Pack();
    TList* Expand();
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }

    int Count() const { return int(items_.size()); }
    // Growing adds nullptr entries; shrinking deletes from the end.
    void SetCount(int NewCount);
    int Capacity() const { return int(items_.capacity()); }
    void SetCapacity(int NewCapacity);
    void* Items(int Index) const;
    void SetItems(int Index, void* Item);
    void* operator[](int Index) const { return Items(Index); }
    // The entries' array (valid until the list changes).
    void** List() { return items_.data(); }

protected:
    virtual void Notify(void* Ptr, TListNotification Action) {}
    [[noreturn]] void Error(const char* Msg, int Data) const;

private:
    void CheckIndex(int Index) const;
    std::vector<void*> items_;
};

// A list of T* that frees its entries on Delete, Clear, Remove and
// destruction unless OwnsObjects is off. Extract hands an entry back
// without freeing it.
template <class T = TObject>
class TObjectList : public TList {
public:
    static TClass StaticClass()
    {
        static const TClassInfo info{"TObjectList", TList::StaticClass()};
        return &info;
    }
    TClass ClassType() const override { return StaticClass(); }

    explicit TObjectList(bool OwnsObjects = true) : ownsObjects_(OwnsObjects) {}
    ~TObjectList() override { Clear(); }

    int Add(T* Item) { return TList::Add(Item); }
    void Insert(int Index, T* Item) { TList::Insert(Index, Item); }
    int Remove(T* Item) { return TList::Remove(Item); }
    T* Extract(T* Item) { return static_cast<T*>(TList::Extract(Item)); }
    int IndexOf(const T* Item) const { return TList::IndexOf(Item); }
    T* Items(int Index) const { return static_cast<T*>(TList::Items(Index)); }
    void SetItems(int Index, T* Item) { TList::SetItems(Index, Item); }
    T* operator[](int Index) const { return Items(Index); }
    T* First() const { return static_cast<T*>(TList::First()); }
    T* Last() const { return static_cast<T*>(TList::Last()); }

    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool Value) { ownsObjects_ = Value; }

protected:
    void Notify(void* Ptr, TListNotification Action) override
    {
        if (ownsObjects_ && Action == lnDeleted)
            delete static_cast<T*>(Ptr);
    }

private:
    bool ownsObjects_;
};

// ---- streams --------------------------------------------------------------------

enum TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

// File modes: one open mode, or fmCreate; share modes are accepted and
// have no effect here.
constexpr unsigned fmCreate = 0xFF00;
constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmOpenWrite = 0x0001;
constexpr unsigned fmOpenReadWrite = 0x0002;
constexpr unsigned fmShareCompat = 0x0000;
constexpr unsigned fmShareExclusive = 0x0010;
constexpr unsigned fmShareDenyWrite = 0x0020;
constexpr unsigned fmShareDenyRead = 0x0030;
constexpr unsigned fmShareDenyNone = 0x0040;

class TStream : public TObject {
    RTL_CLASS(TStream, TObject)
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Returns the number of bytes read or written (0 at the end or on error).
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // Returns the new position, or -1 when the seek failed (the position
    // then stays).
    virtual int64_t Seek(int64_t Offset, int Origin) = 0;

    int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(int64_t Value) { Seek(Value, soFromBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t NewSize) {}

    // Read or write exactly Count bytes, or raise EReadError / EWriteError.
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);
    // Copies Count bytes from Source's position, or with Count 0 the whole
    // of Source from its start. Returns the bytes copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A stream over a file descriptor it does not own.
class THandleStream : public TStream {
    RTL_CLASS(THandleStream, TStream)
public:
    explicit THandleStream(int AHandle) : handle_(AHandle) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t Size() override;
    // Truncates or extends the file and moves the position to NewSize;
    // raises EOSError on failure.
    void SetSize(int64_t NewSize) override;
    int Handle() const { return handle_; }

protected:
    int handle_;
};

// A stream over a file it opens and closes. Open failures raise
// EFCreateError "Cannot create file \"NAME\". REASON" (fmCreate) or
// EFOpenError "Cannot open file \"NAME\". REASON", NAME made absolute.
class TFileStream : public THandleStream {
    RTL_CLASS(TFileStream, THandleStream)
public:
    // Rights are the permission bits of a created file (less the umask).
    TFileStream(const std::string& AFileName, unsigned Mode, unsigned Rights = 0666);
    ~TFileStream() override;
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// A stream over a block of memory that grows as it is written.
class TMemoryStream : public TStream {
    RTL_CLASS(TMemoryStream, TStream)
public:
    TMemoryStream() = default;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Positions past the end are allowed (a write there fills with zeros).
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t Size() override { return int64_t(data_.size()); }
    void SetSize(int64_t NewSize) override;
    void* Memory() { return data_.empty() ? nullptr : data_.data(); }
    void Clear();
    // Replaces the contents with the whole of Stream / the file.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& FileName);
    void SaveToStream(TStream& Stream);
    void SaveToFile(const std::string& FileName);

private:
    std::vector<char> data_;
    int64_t position_ = 0;
};

// A stream over a byte string; positions stay within the text.
class TStringStream : public TStream {
    RTL_CLASS(TStringStream, TStream)
public:
    explicit TStringStream(std::string AString = {}) : data_(std::move(AString)) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t Size() override { return int64_t(data_.size()); }
    void SetSize(int64_t NewSize) override;
    // Up to Count bytes from the position.
    std::string ReadString(int64_t Count);
    void WriteString(const std::string& AString);
    const std::string& DataString() const { return data_; }

private:
    std::string data_;
    int64_t position_ = 0;
};

} // namespace rtl
