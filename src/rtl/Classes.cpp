/*
 * Implements string lists, pointer lists and byte streams with the interface of the Delphi runtime
 * classes. TStrings builds its text, name=value and file operations on a few virtual primitives
 * such as Get, Insert and Delete, which TStringList supplies over a vector and brackets with
 * change events. BeginUpdate and EndUpdate nest, and only the outermost pair reports a change.
 * TList reports items coming and going through Notify. Streams share the Read, Write and Seek
 * contract, so lists load from and save to files and memory alike; failures surface as exceptions
 * from the Buffer variants and the file constructors.
 */
#include "rtl/Classes.h"

#include "rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

constexpr const char* SListIndexError = "List index out of bounds (%d)";
constexpr const char* SListCapacityError = "List capacity out of bounds (%d)";
constexpr const char* SListCountError = "List count out of bounds (%d)";
constexpr const char* SSortedListError = "Operation not allowed on sorted list";
constexpr const char* SDuplicateString = "String list does not allow duplicates";
// The largest count or capacity accepted by the checks below: 2147483647 / 16 gives 134217727.
constexpr int MaxListSize = INT_MAX / 16;

// Only the first "%d" is replaced; a text without one comes back unchanged and Data is ignored.
std::string FormatError(const char* msg, int data)
{
    std::string s = msg;
    size_t p = s.find("%d");
    if (p != std::string::npos)
        s.replace(p, 2, std::to_string(data));
    return s;
}

// Runs F between BeginUpdate and EndUpdate, also when F raises.
template <class F>
void Updating(TStrings& list, F&& f)
{
    // This stays outside the try: if the change event raises here, the update count has not gone
    // up yet and no EndUpdate is owed.
    list.BeginUpdate();
    try {
        f();
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

// A stable merge sort of Perm by Compare; bounded whatever Compare answers.
void MergeSort(std::vector<int>& perm, const std::function<int(int, int)>& compare)
{
    const size_t n = perm.size();
    std::vector<int> buf(n);
    // Runs of Width indexes are merged in pairs and the width doubles: five entries take passes of
    // width 1, 2 and 4. The bounds rest on the counters alone, so an inconsistent Compare can
    // spoil the order but not the memory or the end of the loop.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            // The right run wins only when it is strictly smaller. On a tie the left entry goes
            // first, which keeps equal entries in their old order.
            while (i < mid && j < hi)
                buf[k++] = compare(perm[j], perm[i]) < 0 ? perm[j++] : perm[i++];
            while (i < mid)
                buf[k++] = perm[i++];
            while (j < hi)
                buf[k++] = perm[j++];
        }
        // After each pass the merged result is in perm again and buf is free to be overwritten.
        perm.swap(buf);
    }
}

// Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and would
// count as blanks, splitting UTF-8 text.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads a quoted text starting at S[P] (the quote); doubled quotes stand for
// one. An unclosed quote runs to the end of S.
std::string ExtractQuoted(const std::string& s, size_t& p, char quote)
{
    std::string r;
    ++p;
    while (p < s.size()) {
        if (s[p] == quote) {
            // A quote followed by another is content, so "a""b" in quotes yields a"b. P ends just
            // after the closing quote.
            if (p + 1 < s.size() && s[p + 1] == quote) {
                r += quote;
                p += 2;
                continue;
            }
            ++p;
            return r;
        }
        r += s[p++];
    }
    return r;
}

std::string QuoteWith(const std::string& s, char quote)
{
    std::string r(1, quote);
    for (char c : s) {
        r += c;
        if (c == quote)
            r += c;
    }
    r += quote;
    return r;
}

std::string DelimitedOf(const TStrings& list, char delim, char quote, bool strict)
{
    const int n = list.Count();
    // A lone empty entry is written as two quotes, because a plain empty text would read back as a
    // list with no entries.
    if (n == 1 && list.Get(0).empty())
        return std::string(2, quote);
    std::string r;
    for (int i = 0; i < n; ++i) {
        std::string s = list.Get(i);
        bool needsQuotes = false;
        // Blanks force quotes only outside strict mode: the entries "a b" and "c" become "a b",c
        // there, but a b,c in strict mode.
        for (char c : s)
            if (c == '\0' || c == quote || c == delim || (!strict && IsBlank(c))) {
                needsQuotes = true;
                break;
            }
        if (i > 0)
            r += delim;
        r += needsQuotes ? QuoteWith(s, quote) : s;
    }
    return r;
}

// Replaces the list with the entries of V. Outside strict mode blanks separate entries as well as
// the delimiter, so a b gives two. A quote counts only at the start of an entry; further in, it is
// ordinary text.
void SetDelimitedOf(TStrings& list, const std::string& v, char delim, char quote, bool strict)
{
    Updating(list, [&] {
        list.Clear();
        const size_t n = v.size();
        size_t p = 0;
        auto skipBlanks = [&] {
            if (!strict)
                while (p < n && IsBlank(v[p]))
                    ++p;
        };
        skipBlanks();
        while (p < n) {
            std::string s;
            if (v[p] == quote) {
                s = ExtractQuoted(v, p, quote);
            } else {
                const size_t start = p;
                while (p < n && (strict || !IsBlank(v[p])) && v[p] != delim)
                    ++p;
                s = v.substr(start, p - start);
            }
            list.Add(s);
            skipBlanks();
            // A delimiter at the very end means one more, empty entry: "a," gives "a" and "". This
            // mirrors DelimitedOf, which writes such a list with a trailing delimiter.
            if (p < n && v[p] == delim) {
                if (p + 1 == n)
                    list.Add("");
                ++p;
                skipBlanks();
            }
        }
    });
}

// Used for error texts, so a failure to resolve the path just returns the name as given.
std::string ExpandName(const std::string& name)
{
    if (name.empty())
        return name;
    std::error_code ec;
    auto p = std::filesystem::absolute(name, ec);
    return ec ? name : p.lexically_normal().string();
}

} // namespace

// ---- TPersistent ----------------------------------------------------------------

void TPersistent::Assign(const TPersistent& Source) { Source.AssignTo(*this); }

// Assign turns the call round and asks the source to copy itself into Dest. Reaching this base
// version means neither side knows the other's class.
void TPersistent::AssignTo(TPersistent& Dest) const
{
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + Dest.ClassName());
}

// ---- TStrings -------------------------------------------------------------------

void TStrings::Error(const char* Msg, int Data) const { throw EStringListError(FormatError(Msg, Data)); }

void TStrings::Put(int Index, const std::string& S)
{
    Updating(*this, [&] {
        // The object is fetched before Delete removes its entry, so that it can go back in with
        // the new text.
        TObject* obj = GetObject(Index);
        Delete(Index);
        InsertObject(Index, S, obj);
    });
}

// The base class stores no objects; a list that does has to override this together with PutObject.
TObject* TStrings::GetObject(int Index) const { return nullptr; }

void TStrings::PutObject(int Index, TObject* AObject) {}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject)
{
    Insert(Index, S);
    PutObject(Index, AObject);
}

int TStrings::Add(const std::string& S)
{
    int r = Count();
    Insert(r, S);
    return r;
}

int TStrings::AddObject(const std::string& S, TObject* AObject)
{
    // The object goes to the index Add returned, since a descendant's Add may choose a place other
    // than the end.
    int r = Add(S);
    PutObject(r, AObject);
    return r;
}

void TStrings::AddStrings(const TStrings& Strings)
{
    Updating(*this, [&] {
        // The count is taken once. Adding an unsorted list to itself therefore doubles it instead
        // of chasing its own growing end.
        const int n = Strings.Count();
        for (int i = 0; i < n; ++i)
            AddObject(Strings.Get(i), Strings.GetObject(i));
    });
}

void TStrings::Assign(const TPersistent& Source)
{
    // Clearing below would empty the source too if both were the same list.
    if (&Source == this)
        return;
    // Any string list can be copied entry by entry; other sources get the chance to write
    // themselves through AssignTo.
    if (auto* src = dynamic_cast<const TStrings*>(&Source)) {
        Updating(*this, [&] {
            Clear();
            AddStrings(*src);
        });
        return;
    }
    TPersistent::Assign(Source);
}

bool TStrings::Equals(const TStrings& Strings) const
{
    const int n = Count();
    if (n != Strings.Count())
        return false;
    for (int i = 0; i < n; ++i)
        if (Get(i) != Strings.Get(i))
            return false;
    return true;
}

void TStrings::Exchange(int Index1, int Index2)
{
    Updating(*this, [&] {
        // Both parts of the first entry are saved, because the next two calls overwrite them.
        std::string s = Get(Index1);
        TObject* o = GetObject(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, s);
        PutObject(Index2, o);
    });
}

void TStrings::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    Updating(*this, [&] {
        std::string s = Get(CurIndex);
        TObject* o = GetObject(CurIndex);
        Delete(CurIndex);
        // NewIndex counts in the list after the removal: moving 0 to 2 in a, b, c leaves b, c and
        // then gives b, c, a.
        InsertObject(NewIndex, s, o);
    });
}

// The comparison behind IndexOf and IndexOfName; overriding it changes how both match.
int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const
{
    return CompareText(S1, S2);
}

int TStrings::IndexOf(const std::string& S) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (CompareStrings(Get(i), S) == 0)
            return i;
    return -1;
}

// Compares the part before the first separator and passes over entries without one. An entry
// starting with the separator has an empty name.
int TStrings::IndexOfName(const std::string& Name) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        std::string s = Get(i);
        size_t p = s.find(nameValueSeparator_);
        if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

std::string TStrings::Names(int Index) const
{
    std::string s = Get(Index);
    size_t p = s.find(nameValueSeparator_);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

// Splits at the first separator only, so "a=b=c" has the value "b=c". A negative index gives an
// empty text, which lets the -1 of a failed search be passed straight in.
std::string TStrings::ValueFromIndex(int Index) const
{
    if (Index < 0)
        return {};
    std::string s = Get(Index);
    size_t p = s.find(nameValueSeparator_);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int Index, const std::string& Value)
{
    // An empty value means removal: the entry goes, and nothing is added when there is none.
    if (Value.empty()) {
        if (Index >= 0)
            Delete(Index);
        return;
    }
    if (Index < 0) {
        // A negative index appends an entry with an empty name, for example "=5".
        Add(std::string(1, nameValueSeparator_) + Value);
        return;
    }
    // ReplaceEntry is used because a sorted TStringList refuses Put.
    ReplaceEntry(Index, Names(Index) + nameValueSeparator_ + Value);
}

std::string TStrings::Values(const std::string& Name) const
{
    int i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(const std::string& Name, const std::string& Value)
{
    const int i = IndexOfName(Name);
    if (Value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const std::string line = Name + nameValueSeparator_ + Value;
    if (i < 0)
        Add(line);
    else
        ReplaceEntry(i, line);
}

// Replaces in place; TStringList overrides this to keep a sorted list in order.
void TStrings::ReplaceEntry(int Index, const std::string& S) { Put(Index, S); }

std::string TStrings::Text() const
{
    std::string r;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        r += Get(i);
        // The last entry gets a line break too. SetText relies on this to tell a final empty entry
        // from the end of the text.
        r += "\r\n";
    }
    return r;
}

void TStrings::SetText(const std::string& Value)
{
    Updating(*this, [&] {
        Clear();
        const size_t n = Value.size();
        size_t i = 0;
        while (i < n) {
            const size_t start = i;
            while (i < n && Value[i] != '\r' && Value[i] != '\n')
                ++i;
            Add(Value.substr(start, i - start));
            // CR, LF and the pair CR LF each end one line. "a", CR LF, LF, "b" gives "a", "" and
            // "b", and a break at the end of the text adds no extra entry.
            if (i < n && Value[i] == '\r')
                ++i;
            if (i < n && Value[i] == '\n')
                ++i;
        }
    });
}

std::string TStrings::CommaText() const { return DelimitedOf(*this, ',', '"', false); }

void TStrings::SetCommaText(const std::string& Value) { SetDelimitedOf(*this, Value, ',', '"', false); }

std::string TStrings::DelimitedText() const
{
    return DelimitedOf(*this, delimiter_, quoteChar_, strictDelimiter_);
}

void TStrings::SetDelimitedText(const std::string& Value)
{
    SetDelimitedOf(*this, Value, delimiter_, quoteChar_, strictDelimiter_);
}

void TStrings::LoadFromFile(const std::string& FileName)
{
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

// Reads from the current position until Read delivers nothing more, so the stream need not know
// its size.
void TStrings::LoadFromStream(TStream& Stream)
{
    std::string data;
    char buf[65536];
    for (;;) {
        int64_t n = Stream.Read(buf, sizeof buf);
        if (n <= 0)
            break;
        data.append(buf, size_t(n));
    }
    // A UTF-8 byte order mark is dropped, or it would become part of the first entry. Data shorter
    // than three bytes simply compares unequal.
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        data.erase(0, 3);
    SetText(data);
}

void TStrings::SaveToFile(const std::string& FileName) const
{
    TFileStream stream(FileName, fmCreate);
    SaveToStream(stream);
}

void TStrings::SaveToStream(TStream& Stream) const
{
    std::string s = Text();
    Stream.WriteBuffer(s.data(), int64_t(s.size()));
}

void TStrings::BeginUpdate()
{
    // The state change is announced while the count is still zero, since TStringList::Changing
    // stays silent once it is above zero. EndUpdate lowers the count first for the same reason.
    if (updateCount_ == 0)
        SetUpdateState(true);
    ++updateCount_;
}

void TStrings::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the count cannot go negative.
    if (updateCount_ == 0)
        return;
    if (--updateCount_ == 0)
        SetUpdateState(false);
}

// ---- TStringList ----------------------------------------------------------------

TStringList::~TStringList()
{
    // The events are dropped first so that nothing the owned objects' destructors do can call a
    // listener with a list that is being destroyed.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (ownsObjects_)
        for (Item& item : items_)
            delete item.Object;
}

// Error raises, so code after this check can index items_ directly.
void TStringList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        Error(SListIndexError, Index);
}

// Called before each modification, with Changed after it. Inside an update both are silent, and
// SetUpdateState fires them once for the whole batch.
void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::SetUpdateState(bool Updating)
{
    if (Updating)
        Changing();
    else
        Changed();
}

std::string TStringList::Get(int Index) const
{
    CheckIndex(Index);
    return items_[size_t(Index)].String;
}

void TStringList::Put(int Index, const std::string& S)
{
    // Text written to a fixed place could break the order that Find's binary search depends on.
    if (sorted_)
        Error(SSortedListError, 0);
    CheckIndex(Index);
    Changing();
    items_[size_t(Index)].String = S;
    Changed();
}

TObject* TStringList::GetObject(int Index) const
{
    CheckIndex(Index);
    return items_[size_t(Index)].Object;
}

// Only the pointer is replaced; the previous object is not deleted, even in a list that owns its
// objects.
void TStringList::PutObject(int Index, TObject* AObject)
{
    CheckIndex(Index);
    Changing();
    items_[size_t(Index)].Object = AObject;
    Changed();
}

void TStringList::ReplaceEntry(int Index, const std::string& S)
{
    if (!sorted_) {
        Put(Index, S);
        return;
    }
    // A sorted list moves the entry to its new place.
    CheckIndex(Index);
    Changing();
    // The entry is taken out before the search, so Find sees only the others. Changing "a" to "d"
    // in a, c, e leaves c, e, finds place 1 and gives c, d, e. The duplicates setting plays no
    // part here.
    Item item{S, items_[size_t(Index)].Object};
    items_.erase(items_.begin() + Index);
    int at;
    Find(S, at);
    items_.insert(items_.begin() + at, std::move(item));
    Changed();
}

void TStringList::Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject)
{
    if (sorted_)
        Error(SSortedListError, 0);
    // An index equal to the count is valid and appends.
    if (Index < 0 || Index > Count())
        Error(SListIndexError, Index);
    InsertItem(Index, S, AObject);
}

// Does no checks of its own: callers have already validated the index or got it from Find.
void TStringList::InsertItem(int Index, const std::string& S, TObject* AObject)
{
    Changing();
    items_.insert(items_.begin() + Index, Item{S, AObject});
    Changed();
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    Changing();
    TObject* obj = items_[size_t(Index)].Object;
    // The entry leaves the list before its object is deleted, so the object's destructor never
    // meets a dangling pointer in it.
    items_.erase(items_.begin() + Index);
    if (ownsObjects_)
        delete obj;
    Changed();
}

void TStringList::Clear()
{
    if (items_.empty())
        return;
    Changing();
    // Swapping empties the list before any object is destroyed and also gives back its storage. An
    // already empty list returns earlier without firing events.
    std::vector<Item> old;
    old.swap(items_);
    if (ownsObjects_)
        for (Item& item : old)
            delete item.Object;
    Changed();
}

void TStringList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < Count() || NewCapacity > MaxListSize)
        Error(SListCapacityError, NewCapacity);
    // Reserving only ever grows storage; a smaller valid capacity has no effect.
    items_.reserve(size_t(NewCapacity));
}

int TStringList::AddObject(const std::string& S, TObject* AObject)
{
    int r;
    if (!sorted_) {
        // An unsorted list appends and ignores the duplicates setting. In a sorted one Find
        // supplies the place and tells whether an equal entry exists.
        r = Count();
    } else if (Find(S, r)) {
        // The index of the existing entry is returned and AObject is not stored, so it stays with
        // the caller.
        if (duplicates_ == dupIgnore)
            return r;
        if (duplicates_ == dupError)
            Error(SDuplicateString, 0);
    }
    InsertItem(r, S, AObject);
    return r;
}

void TStringList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(items_[size_t(Index1)], items_[size_t(Index2)]);
    Changed();
}

// Moves the whole item instead of using Delete and InsertObject as the base does, because Delete
// would free an owned object.
void TStringList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    if (sorted_)
        Error(SSortedListError, 0);
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    Changing();
    Item item = std::move(items_[size_t(CurIndex)]);
    items_.erase(items_.begin() + CurIndex);
    items_.insert(items_.begin() + NewIndex, std::move(item));
    Changed();
}

// Sort and Find both order by this comparison, and the binary search works only while they agree.
int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const
{
    return caseSensitive_ ? CompareStr(S1, S2) : CompareText(S1, S2);
}

int TStringList::IndexOf(const std::string& S) const
{
    if (!sorted_)
        return TStrings::IndexOf(S);
    int i;
    return Find(S, i) ? i : -1;
}

// A binary search that needs the entries ordered by CompareStrings. Index receives the match, or
// the place where S would have to be inserted when the result is false.
bool TStringList::Find(const std::string& S, int& Index) const
{
    bool found = false;
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareStrings(items_[size_t(mid)].String, S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Without accepted duplicates the first hit ends the search, as lo now exceeds hi.
                // With them it goes on to the leftmost equal entry: for "b" in a, b, b, b, c the
                // first hit is 2, but the result is 1.
                if (duplicates_ != dupAccept)
                    lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}

void TStringList::SortBy(const std::function<int(int, int)>& compare)
{
    const size_t n = items_.size();
    if (n < 2)
        return;
    // Indexes are sorted rather than items, so the compare function sees the list unchanged
    // throughout and the events enclose only the final rearrangement.
    std::vector<int> perm(n);
    for (size_t i = 0; i < n; ++i)
        perm[i] = int(i);
    MergeSort(perm, compare);
    if (items_.size() != n)
        return; // the compare function changed the list: leave it as it is
    Changing();
    std::vector<Item> sorted;
    sorted.reserve(n);
    // Each index occurs once in perm, so no item is moved from twice.
    for (int i : perm)
        sorted.push_back(std::move(items_[size_t(i)]));
    items_.swap(sorted);
    Changed();
}

void TStringList::Sort()
{
    SortBy([this](int a, int b) { return CompareStrings(items_[size_t(a)].String, items_[size_t(b)].String); });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare)
{
    // A sorted list must keep the order of CompareStrings, so a custom order is ignored there.
    if (sorted_ || !Compare)
        return;
    SortBy([&](int a, int b) { return Compare(*this, a, b); });
}

void TStringList::SetSorted(bool Value)
{
    if (Value == sorted_)
        return;
    // Sorting comes before the flag is set, so the list does not claim to be sorted too early.
    // Switching the flag off leaves the entries where they are.
    if (Value)
        Sort();
    sorted_ = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
    if (Value == caseSensitive_)
        return;
    caseSensitive_ = Value;
    // The comparison has just changed, and Find would miss entries still placed by the old one.
    if (sorted_)
        Sort();
}

// ---- TList ----------------------------------------------------------------------

TList::~TList() { Clear(); }

void TList::Error(const char* Msg, int Data) const { throw EListError(FormatError(Msg, Data)); }

void TList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        Error(SListIndexError, Index);
}

int TList::Add(void* Item)
{
    items_.push_back(Item);
    // Null marks an empty slot, and adding one is not reported.
    if (Item)
        Notify(Item, lnAdded);
    return Count() - 1;
}

void TList::Insert(int Index, void* Item)
{
    if (Index < 0 || Index > Count())
        Error(SListIndexError, Index);
    items_.insert(items_.begin() + Index, Item);
    if (Item)
        Notify(Item, lnAdded);
}

void TList::Delete(int Index)
{
    CheckIndex(Index);
    void* item = items_[size_t(Index)];
    // The slot is gone before the notification, so a handler that frees the item leaves no pointer
    // to it here.
    items_.erase(items_.begin() + Index);
    if (item)
        Notify(item, lnDeleted);
}

// Removes the first occurrence and returns the index it had, or -1 when it was absent.
int TList::Remove(void* Item)
{
    int i = IndexOf(Item);
    if (i >= 0)
        Delete(i);
    return i;
}

void* TList::Extract(void* Item)
{
    int i = IndexOf(Item);
    if (i < 0)
        return nullptr;
    items_.erase(items_.begin() + i);
    // The separate code tells a descendant that the item is handed to the caller and not
    // discarded.
    Notify(Item, lnExtracted);
    return Item;
}

int TList::IndexOf(const void* Item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == Item)
            return int(i);
    return -1;
}

// SetCount reports each non-null item, then the swap releases the storage. When this runs from the
// destructor, a descendant's overrides are no longer reached, so a descendant that relies on them
// has to clear in its own destructor.
void TList::Clear()
{
    SetCount(0);
    std::vector<void*>().swap(items_);
}

void TList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(items_[size_t(Index1)], items_[size_t(Index2)]);
}

void TList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    void* item = items_[size_t(CurIndex)];
    items_.erase(items_.begin() + CurIndex);
    // NewIndex is the final position: moving 3 to 1 in a, b, c, d gives a, d, b, c. The item never
    // leaves the list as far as Notify is concerned.
    items_.insert(items_.begin() + NewIndex, item);
}

void TList::Sort(const TListSortCompare& Compare)
{
    if (!Compare || items_.size() < 2)
        return;
    std::vector<int> perm(items_.size());
    for (size_t i = 0; i < perm.size(); ++i)
        perm[i] = int(i);
    // A snapshot serves both the comparisons and the rewrite, which would otherwise read slots it
    // had already overwritten. A perm of 2, 0, 1 puts the old third item first.
    const std::vector<void*> old = items_;
    MergeSort(perm, [&](int a, int b) { return Compare(old[size_t(a)], old[size_t(b)]); });
    for (size_t i = 0; i < perm.size(); ++i)
        items_[i] = old[size_t(perm[i])];
}

// Closes the gaps left by null slots and keeps the order of the rest; the count shrinks
// accordingly.
void TList::Pack() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }

TList* TList::Expand()
{
    if (items_.size() == items_.capacity()) {
        const size_t cap = items_.capacity();
        // Growth depends on the size: 4 becomes 8, 16 becomes 32 and 100 becomes 125. A list with
        // spare room is left alone.
        items_.reserve(cap + (cap > 64 ? cap / 4 : (cap > 8 ? 16 : 4)));
    }
    return this;
}

void TList::SetCount(int NewCount)
{
    if (NewCount < 0 || NewCount > MaxListSize)
        Error(SListCountError, NewCount);
    if (NewCount > Count()) {
        // New slots are null and therefore not reported.
        items_.resize(size_t(NewCount), nullptr);
        return;
    }
    // Items go from the end backwards, so the remaining indexes stay valid and each removal is
    // reported by Delete.
    for (int i = Count() - 1; i >= NewCount; --i)
        Delete(i);
}

void TList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < Count() || NewCapacity > MaxListSize)
        Error(SListCapacityError, NewCapacity);
    items_.reserve(size_t(NewCapacity));
}

void* TList::Items(int Index) const
{
    CheckIndex(Index);
    return items_[size_t(Index)];
}

void TList::SetItems(int Index, void* Item)
{
    CheckIndex(Index);
    void* old = items_[size_t(Index)];
    // Storing the same pointer must do nothing, since a handler that frees deleted items would
    // destroy one still in the list.
    if (old == Item)
        return;
    items_[size_t(Index)] = Item;
    if (old)
        Notify(old, lnDeleted);
    if (Item)
        Notify(Item, lnAdded);
}

// ---- TStream --------------------------------------------------------------------

int64_t TStream::Size()
{
    // Measures by seeking to the end and back, so the stream must be seekable; the position is
    // restored before returning.
    const int64_t pos = Seek(0, soFromCurrent);
    const int64_t size = Seek(0, soFromEnd);
    Seek(pos, soFromBeginning);
    return size;
}

// All or nothing for the caller: a short read raises, although the bytes that did arrive have been
// consumed.
void TStream::ReadBuffer(void* Buffer, int64_t Count)
{
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
    // Zero asks for the whole source from its start; a positive count copies from the current
    // position.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    if (Count < 0)
        throw EReadError("Stream read error");
    const int64_t result = Count;
    std::vector<char> buf(size_t(std::min<int64_t>(Count, 65536)));
    while (Count > 0) {
        // Copies in blocks of at most 65536 bytes: 150000 bytes go as 65536, 65536 and 18928.
        const int64_t n = std::min<int64_t>(Count, int64_t(buf.size()));
        Source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        Count -= n;
    }
    return result;
}

// ---- THandleStream --------------------------------------------------------------

int64_t THandleStream::Read(void* Buffer, int64_t Count)
{
    int64_t done = 0;
    char* p = static_cast<char*>(Buffer);
    // One system call may deliver less than asked, for instance from a pipe, so this repeats until
    // the count is met. A signal only causes a retry; end of file or an error ends the loop and
    // the bytes so far are returned.
    while (done < Count) {
        ssize_t n = ::read(handle_, p + done, size_t(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count)
{
    int64_t done = 0;
    const char* p = static_cast<const char*>(Buffer);
    while (done < Count) {
        ssize_t n = ::write(handle_, p + done, size_t(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A failure is visible only as a short count, which WriteBuffer turns into an exception.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Seek(int64_t Offset, int Origin)
{
    int whence;
    switch (Origin) {
    case soFromBeginning: whence = SEEK_SET; break;
    case soFromCurrent: whence = SEEK_CUR; break;
    case soFromEnd: whence = SEEK_END; break;
    default: return -1;
    }
    return int64_t(::lseek(handle_, off_t(Offset), whence));
}

int64_t THandleStream::Size()
{
    struct stat st;
    // A regular file reports its size without moving the position; anything else falls back to
    // seeking.
    if (::fstat(handle_, &st) == 0 && S_ISREG(st.st_mode))
        return int64_t(st.st_size);
    return TStream::Size();
}

void THandleStream::SetSize(int64_t NewSize)
{
    if (::ftruncate(handle_, off_t(NewSize)) != 0)
        RaiseLastOSError();
    // Truncation leaves the file position alone, so it is moved to the new end explicitly.
    Seek(NewSize, soFromBeginning);
}

// ---- TFileStream ----------------------------------------------------------------

TFileStream::TFileStream(const std::string& AFileName, unsigned Mode, unsigned Rights)
    : THandleStream(-1), fileName_(AFileName)
{
    if (AFileName.find('\0') != std::string::npos) {
        // The system would cut the name short at the NUL.
        const std::string what = (Mode & fmCreate) == fmCreate ? "Cannot create file \"" : "Cannot open file \"";
        const std::string message = what + ExpandName(AFileName) + "\". " + std::strerror(EINVAL);
        if ((Mode & fmCreate) == fmCreate)
            throw EFCreateError(message);
        throw EFOpenError(message);
    }
    // Creating empties an existing file. The close-on-exec flag, here and below, keeps the
    // descriptor out of programs started later.
    if ((Mode & fmCreate) == fmCreate) {
        handle_ = ::open(AFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode_t(Rights));
        if (handle_ < 0)
            throw EFCreateError("Cannot create file \"" + ExpandName(AFileName) + "\". " +
                                std::strerror(errno));
        return;
    }
    int err = 0;
    int flags;
    switch (Mode & 3) {
    case fmOpenRead: flags = O_RDONLY; break;
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: flags = -1; err = EINVAL; break;
    }
    if (flags >= 0) {
        handle_ = ::open(AFileName.c_str(), flags | O_CLOEXEC);
        if (handle_ < 0) {
            // Saved at once, because building the message makes further calls that can change
            // errno.
            err = errno;
        } else {
            struct stat st;
            // Opening a directory for reading succeeds on POSIX systems, so it is turned away
            // here. It is closed by hand because the destructor does not run when a constructor
            // throws.
            if (::fstat(handle_, &st) == 0 && S_ISDIR(st.st_mode)) {
                ::close(handle_);
                handle_ = -1;
                err = EISDIR;
            }
        }
    }
    if (handle_ < 0)
        throw EFOpenError("Cannot open file \"" + ExpandName(AFileName) + "\". " + std::strerror(err));
}

TFileStream::~TFileStream()
{
    if (handle_ >= 0)
        ::close(handle_);
}

namespace {

// Reading, writing and sizing for the streams over one byte buffer
// (std::vector<char> or std::string) and a position in it.
template <class Bytes>
int64_t BufferRead(const Bytes& data, int64_t& position, void* Buffer, int64_t Count)
{
    const int64_t size = int64_t(data.size());
    // The position may lie beyond the end after a seek, and then there is nothing to read. With 10
    // bytes and position 8, a request for 5 returns 2.
    if (Count <= 0 || position >= size)
        return 0;
    const int64_t n = std::min(Count, size - position);
    std::memcpy(Buffer, data.data() + position, size_t(n));
    position += n;
    return n;
}

// Writing past the end grows the buffer, zero-filled.
template <class Bytes>
int64_t BufferWrite(Bytes& data, int64_t& position, const void* Buffer, int64_t Count)
{
    // The limit is tested by subtraction, since adding first could overflow.
    if (Count <= 0 || position > INT64_MAX - Count)
        return 0;
    const int64_t end = position + Count;
    // With 4 bytes and position 6, writing 2 gives 8 bytes, of which those at 4 and 5 are zero.
    if (end > int64_t(data.size()))
        data.resize(size_t(end), 0);
    std::memcpy(data.data() + position, Buffer, size_t(Count));
    position = end;
    return Count;
}

template <class Bytes>
void BufferResize(Bytes& data, int64_t& position, int64_t NewSize)
{
    if (NewSize < 0)
        return;
    data.resize(size_t(NewSize), 0);
    // Shrinking pulls the position back to the new end; growing leaves it.
    if (position > NewSize)
        position = NewSize;
}

} // namespace

// ---- TMemoryStream --------------------------------------------------------------

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    return BufferRead(data_, position_, Buffer, Count);
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    return BufferWrite(data_, position_, Buffer, Count);
}

int64_t TMemoryStream::Seek(int64_t Offset, int Origin)
{
    int64_t base;
    switch (Origin) {
    case soFromBeginning: base = 0; break;
    case soFromCurrent: base = position_; break;
    case soFromEnd: base = int64_t(data_.size()); break;
    default: return -1;
    }
    // A result below zero or past the range of int64_t is refused with -1 and the position stays.
    // Going beyond the end is allowed, and a later write fills the gap.
    if ((Offset < 0 && base + Offset < 0) || (Offset > 0 && base > INT64_MAX - Offset))
        return -1;
    position_ = base + Offset;
    return position_;
}

void TMemoryStream::SetSize(int64_t NewSize) { BufferResize(data_, position_, NewSize); }

void TMemoryStream::Clear()
{
    // Swapping with an empty vector releases the memory, which clear() need not do.
    std::vector<char>().swap(data_);
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream)
{
    // Takes the whole source whatever its position was. This stream's own position is kept unless
    // the new size is smaller.
    Stream.SetPosition(0);
    const int64_t count = Stream.Size();
    SetSize(count);
    if (count > 0)
        Stream.ReadBuffer(data_.data(), count);
}

void TMemoryStream::LoadFromFile(const std::string& FileName)
{
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

// Writes all the data regardless of the position, and leaves the position unchanged.
void TMemoryStream::SaveToStream(TStream& Stream)
{
    if (!data_.empty())
        Stream.WriteBuffer(data_.data(), int64_t(data_.size()));
}

void TMemoryStream::SaveToFile(const std::string& FileName)
{
    TFileStream stream(FileName, fmCreate);
    SaveToStream(stream);
}

// ---- TStringStream --------------------------------------------------------------

int64_t TStringStream::Read(void* Buffer, int64_t Count)
{
    return BufferRead(data_, position_, Buffer, Count);
}

int64_t TStringStream::Write(const void* Buffer, int64_t Count)
{
    return BufferWrite(data_, position_, Buffer, Count);
}

int64_t TStringStream::Seek(int64_t Offset, int Origin)
{
    const int64_t size = int64_t(data_.size());
    int64_t base;
    switch (Origin) {
    case soFromBeginning: base = 0; break;
    case soFromCurrent: base = position_; break;
    case soFromEnd: base = size; break;
    default: return -1;
    }
    // Unlike TMemoryStream, this clamps to the text: with size 10 and position 4, an offset of -6
    // gives 0 and one of 9 gives 10. Comparing before adding avoids overflow.
    int64_t pos = Offset < -base ? 0 : (Offset > size - base ? size : base + Offset);
    position_ = pos;
    return position_;
}

void TStringStream::SetSize(int64_t NewSize) { BufferResize(data_, position_, NewSize); }

// Returns fewer bytes when the end is near, and an empty text at the end or for a count of zero or
// less.
std::string TStringStream::ReadString(int64_t Count)
{
    const int64_t size = int64_t(data_.size());
    if (Count <= 0 || position_ >= size)
        return {};
    const int64_t n = std::min(Count, size - position_);
    std::string r = data_.substr(size_t(position_), size_t(n));
    position_ += n;
    return r;
}

// Overwrites from the current position rather than inserting: "J" written at 0 over "hello" gives
// "Jello".
void TStringStream::WriteString(const std::string& AString) { Write(AString.data(), int64_t(AString.size())); }

} // namespace rtl
