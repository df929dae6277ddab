// String lists, pointer lists, streams, collections, components and the
// class registry, with the class library's rules.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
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

// A persistent object with interface reference counts that never free it.
class TInterfacedPersistent : public TPersistent {
    RTL_CLASS(TInterfacedPersistent, TPersistent)
public:
    int32_t _AddRef() { return ++refCount_; }
    int32_t _Release() { return --refCount_; }
    int32_t RefCount() const { return refCount_; }

private:
    int32_t refCount_ = 0;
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

// ---- collections ------------------------------------------------------------------

class TCollection;

// An entry of a TCollection. Freeing an item takes it out of its collection.
class TCollectionItem : public TPersistent {
    RTL_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* Collection = nullptr);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return collection_; }
    // Moves the item to the end of Value (none: out of any collection).
    void SetCollection(TCollection* Value);
    // Unique within the collection, never reused there.
    int ID() const { return id_; }
    // -1 outside a collection.
    int Index() const;
    // Moves the item within its collection.
    void SetIndex(int Value);
    // The class name here; descendants keep their own.
    virtual std::string DisplayName() const { return ClassName(); }
    virtual void SetDisplayName(const std::string& Value);
    std::string GetNamePath() const override;

protected:
    void Changed(bool AllItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

// An owning list of items of one class (TCollectionItem or a descendant
// with a factory, see RegisterClassFactory).
class TCollection : public TPersistent {
    RTL_CLASS(TCollection, TPersistent)
public:
    // Raises EInvalidCast when ItemClass is no TCollectionItem class.
    explicit TCollection(TClass ItemClass);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    // A new item of ItemClass at the end.
    TCollectionItem* Add();
    // Clears, then adds one item per item of a Source collection and
    // assigns it; other sources as TPersistent does.
    void Assign(const TPersistent& Source) override;
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    void Clear();
    void Delete(int Index);
    TCollectionItem* FindItemID(int ID) const;

    int Count() const { return int(items_.size()); }
    TClass ItemClass() const { return itemClass_; }
    TCollectionItem* Items(int Index) const;
    // Assigns Value to the item at Index.
    void SetItems(int Index, const TCollectionItem& Value);

    // Counts calls of Update, for tests and descendants that redraw.
    int UpdateCalls() const { return updateCalls_; }

protected:
    // Called after a change of Item, or of everything (none), outside updates.
    virtual void Update(TCollectionItem* Item) { ++updateCalls_; }
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* Item);
    void RemoveItem(TCollectionItem* Item);
    void CheckIndex(int Index) const;

    TClass itemClass_;
    std::vector<TCollectionItem*> items_;
    int nextID_ = 0;
    int updateCount_ = 0;
    int updateCalls_ = 0;
};

// ---- components -----------------------------------------------------------------

RTL_EXCEPTION(EComponentError, Exception)
RTL_EXCEPTION(EFilerError, EStreamError)
RTL_EXCEPTION(EClassNotFound, EFilerError)

// Bits of ComponentState.
enum TComponentStateBit : uint32_t {
    csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups,
    csFreeNotification, csInline, csDesignInstance
};
enum TComponentStyleBit : uint32_t { csInheritable, csCheckPropAvail };
enum TOperation { opInsert, opRemove };

// The root of owned objects: a component frees the components it owns when
// it goes, leaves its owner's list, and tells every component that asked
// for a free notification. Owner, owned and notified components point at
// each other only while both live.
class TComponent : public TPersistent {
    RTL_CLASS_PUBLISHED(TComponent, TPersistent)
public:
    // Name and Tag.
    static TPropertyTable PublishedProperties();

    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return int(components_.size()); }
    // Raises EListError outside 0 .. ComponentCount - 1.
    TComponent* Components(int Index) const;
    // The position in the owner's list; -1 without owner.
    int ComponentIndex() const;
    // Clamped into the owner's list; nothing without owner.
    void SetComponentIndex(int Value);
    uint32_t ComponentState() const { return state_; }
    uint32_t ComponentStyle() const { return style_; }

    const std::string& Name() const { return name_; }
    // Raises EComponentError for a name that is no identifier, or one that
    // another component of the same owner has.
    void SetName(const std::string& NewName);
    int32_t Tag() const { return tag_; }
    void SetTag(int32_t Value) { tag_ = Value; }
    int32_t DesignInfo() const { return designInfo_; }
    void SetDesignInfo(int32_t Value) { designInfo_ = Value; }
    // An opaque handle kept for its holder; never dereferenced.
    uint64_t VCLComObject() const { return vclComObject_; }
    void SetVCLComObject(uint64_t Value) { vclComObject_ = Value; }

    // The owned component of that name (ASCII case ignored); none for "".
    TComponent* FindComponent(const std::string& AName) const;
    // AComponent is told (Notification with opRemove) when this one goes,
    // and this one when AComponent goes.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);
    // Takes AComponent over from its owner, if any. Raises EComponentError
    // for itself or one of its owners, or a name taken here.
    void InsertComponent(TComponent* AComponent);
    // Nothing when AComponent is not owned here.
    void RemoveComponent(TComponent* AComponent);
    // Frees every owned component, the last first.
    void DestroyComponents();
    // Marks this component (and what it owns) as going.
    void Destroying();
    void FreeOnRelease() {}
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual bool HasParent() const { return false; }
    // Calls Proc for each component written inside this one when Root is
    // written: here the owned components that have no parent.
    virtual void GetChildren(const std::function<void(TComponent*)>& Proc, const TComponent* Root) const;
    // Makes Value the parent of a component that has one (HasParent).
    virtual void SetParentComponent(TComponent* Value) {}
    // A stream has been read into this component as its root: its
    // properties, its children and their references are in place.
    virtual void Loaded() {}
    std::string GetNamePath() const override { return name_; }

protected:
    // AComponent was inserted into or removed from this component's
    // owner-tree, or a component this one watches goes. Passed on to every
    // owned component.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    virtual void ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName);
    void SetState(TComponentStateBit Bit, bool On);

private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void DropFreeNotifies();

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    std::string name_;
    int32_t tag_ = 0;
    int32_t designInfo_ = 0;
    uint64_t vclComObject_ = 0;
    uint32_t state_ = 0;
    uint32_t style_ = 1u << csInheritable;
    uint32_t listChanges_ = 0;  // counts changes of components_
};

// ---- the class registry -----------------------------------------------------------

// Classes known by name to whatever creates objects from a name (form
// files, scripts). RegisterClasses takes persistent classes and their
// persistent ancestors; a class of a name another class has already raises
// EFilerError "A class named NAME already exists".
void RegisterClasses(std::initializer_list<TClass> Classes);
void RegisterClass(TClass AClass);
// The classes RegisterClass was given (not their ancestors), in the order
// each was first given.
std::vector<TClass> RegisteredClasses();
// Nullptr when no class of that name (ASCII case ignored) is registered.
TClass GetClass(const std::string& ClassName);
// Raises EClassNotFound "Class NAME not found".
TClass FindClass(const std::string& ClassName);

// Factories, apart from the names: how an object of exactly a class is made.
using TPersistentFactory = TPersistent* (*)();
void RegisterClassFactory(TClass AClass, TPersistentFactory Factory);
// A new object of exactly AClass; raises EClassNotFound when AClass has no
// factory.
TPersistent* CreateInstance(TClass AClass);

} // namespace rtl
