// Script unit "Classes": pointer lists, string lists, collections, streams
// and components, the enumeration constants around them and the event types
// TNotifyEvent and THelpEvent.
#include "script/RAI2BindClasses.h"

#include <algorithm>
#include <memory>

#include "rtl/Classes.h"
#include "rtl/ComponentStreaming.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"

using namespace bind;

// ---- the event bridge ---------------------------------------------------------------

void TRAI2ClassesEvent::Notify(rtl::TObject* sender)
{
    // The sender is the one parameter, and nothing is read back after the call: this event has no
    // result and no parameter the handler could change.
    Variant params[1];
    ObjectToVariant(sender, params[0]);
    Call(params);
}

// Runs a script handler of the help event. Unlike Notify it goes through CallFunction with its own
// TArgs, because two answers come back: the function result, and the third parameter, which the
// handler may have changed.
bool TRAI2ClassesEvent::Help(uint16_t command, int32_t data, bool& callHelp)
{
    // The order is the handler's parameter order, and index 2 is read back below, so moving
    // CallHelp here means changing that index too.
    const Variant params[] = {Variant::Word(command), Variant(data), Variant(callHelp)};
    TArgs args;
    Variant result;
    CallFunction(&args, params, result);
    // CallHelp is stored before the result is converted. If the handler's result cannot be read as
    // a Boolean, the caller's variable has already been changed when the error leaves this method.
    callHelp = VarToBoolean(args.Values[2]);
    return VarToBoolean(result);
}

namespace {

// The unit name under which RegisterClassesBindings declares the constants, classes and event
// types; scripts reach them by naming it in "uses".
constexpr const char* Unit = "Classes";
using K = TRAI2MethodKind;

// Counts and capacities a script may ask a list for; more raises the range error.
constexpr int MaxListEntries = 1 << 22;
// Bytes a memory or string stream may grow to.
constexpr int64_t MaxMemoryStreamBytes = int64_t(1) << 26;

// Accepts 0 to 4194304, both included; -1 and 4194305 raise the range error. In the setters that
// use it, the instance is resolved first and the size second, so a freed list is reported before a
// bad size, and the list is unchanged in both cases.
int ListSize(const Variant& v) { return Within(v, 0, MaxListEntries); }

// ---- TList ------------------------------------------------------------------------
// Entries are references as ReferenceOf gives them, handed back as pointer values.

rtl::TList& List(const TArgs& a) { return Self<rtl::TList>(a); }
// The number is only carried in the shape of a pointer. For an object it is the object's id and
// not an address, so an entry must not be dereferenced.
void* Entry(uint64_t reference) { return reinterpret_cast<void*>(uintptr_t(reference)); }
// The way back from Entry. An object with id 12 is stored as 12 and comes back as pointer value
// 12, not as an object value. Passing that pointer to IndexOf or Remove still finds the entry,
// since ReferenceOf gives 12 for both forms. An entry of 0 comes back as nil.
Variant EntryValue(const void* p) { return Variant::Pointer(uint64_t(uintptr_t(p))); }

void ListCreate(Variant& r, TArgs& a) { NewObjectResult(std::make_unique<rtl::TList>(), a, r); }
void ListAdd(Variant& r, TArgs& a) { r = Variant(int32_t(List(a).Add(Entry(ReferenceArg(a, 0))))); }
void ListClear(Variant&, TArgs& a) { List(a).Clear(); }
void ListDelete(Variant&, TArgs& a) { List(a).Delete(ArgInt(a, 0)); }
void ListExchange(Variant&, TArgs& a) { List(a).Exchange(ArgInt(a, 0), ArgInt(a, 1)); }
void ListExpand(Variant& r, TArgs& a) { HostObjectResult(List(a).Expand(), r); }
void ListFirst(Variant& r, TArgs& a) { r = EntryValue(List(a).First()); }
void ListIndexOf(Variant& r, TArgs& a) { r = Variant(int32_t(List(a).IndexOf(Entry(ReferenceArg(a, 0))))); }
void ListInsert(Variant&, TArgs& a) { List(a).Insert(ArgInt(a, 0), Entry(ReferenceArg(a, 1))); }
void ListLast(Variant& r, TArgs& a) { r = EntryValue(List(a).Last()); }
void ListMove(Variant&, TArgs& a) { List(a).Move(ArgInt(a, 0), ArgInt(a, 1)); }
void ListRemove(Variant& r, TArgs& a) { r = Variant(int32_t(List(a).Remove(Entry(ReferenceArg(a, 0))))); }
void ListPack(Variant&, TArgs& a) { List(a).Pack(); }
// Raises on each call without looking at the list or the argument. The row in the table stays so
// that a script calling Sort gets an error naming TList.Sort instead of an unknown member.
void ListSort(Variant&, TArgs& a) { RaiseMemberNotImplemented("TList", a); }
void ListCapacity(Variant& r, TArgs& a) { r = Variant(int32_t(List(a).Capacity())); }
void SetListCapacity(const Variant& v, TArgs& a) { List(a).SetCapacity(ListSize(v)); }
void ListCount(Variant& r, TArgs& a) { r = Variant(int32_t(List(a).Count())); }
void SetListCount(const Variant& v, TArgs& a) { List(a).SetCount(ListSize(v)); }
void ListItems(Variant& r, TArgs& a) { r = EntryValue(List(a).Items(ArgInt(a, 0))); }
// The index is argument 0 of the call, while the assigned value arrives apart from the arguments,
// in v. The other indexed setters of this unit split the two in the same way.
void SetListItems(const Variant& v, TArgs& a) { List(a).SetItems(ArgInt(a, 0), Entry(ReferenceOf(v))); }
// The entries' array, as an opaque address.
void ListList(Variant& r, TArgs& a) { r = EntryValue(List(a).List()); }

// Each row gives the kind of access, the script name, the read callback, the write callback, the
// number of parameters and their kinds. Methods and readable properties are both Getter rows. A
// row fills just one of the two callbacks, and the count must agree with the list of kinds. The
// default rows without a name reuse the callbacks of Items, so L[2] and L.Items[2] do the same
// thing.
const TRAI2MethodRow ListMembers[] = {
    {K::Getter, "Create", ListCreate, nullptr, 0, {}, varEmpty},
    {K::Getter, "Add", ListAdd, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Clear", ListClear, nullptr, 0, {}, varEmpty},
    {K::Getter, "Delete", ListDelete, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Exchange", ListExchange, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "Expand", ListExpand, nullptr, 0, {}, varEmpty},
    {K::Getter, "First", ListFirst, nullptr, 0, {}, varEmpty},
    {K::Getter, "IndexOf", ListIndexOf, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Insert", ListInsert, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "Last", ListLast, nullptr, 0, {}, varEmpty},
    {K::Getter, "Move", ListMove, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "Remove", ListRemove, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Pack", ListPack, nullptr, 0, {}, varEmpty},
    {K::Getter, "Sort", ListSort, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Capacity", ListCapacity, nullptr, 0, {}, varEmpty},
    {K::Setter, "Capacity", nullptr, SetListCapacity, 0, {}, varEmpty},
    {K::Getter, "Count", ListCount, nullptr, 0, {}, varEmpty},
    {K::Setter, "Count", nullptr, SetListCount, 0, {}, varEmpty},
    {K::IndexedGetter, "Items", ListItems, nullptr, 1, {varEmpty}, varEmpty},
    {K::IndexedSetter, "Items", nullptr, SetListItems, 1, {varNull}, varEmpty},
    {K::DefaultIndexedGetter, "", ListItems, nullptr, 1, {varEmpty}, varEmpty},
    {K::DefaultIndexedSetter, "", nullptr, SetListItems, 1, {varNull}, varEmpty},
    {K::Getter, "List", ListList, nullptr, 0, {}, varEmpty},
};
// Adding or dropping a row stops the build until this number is changed as well, which catches a
// row lost by accident.
static_assert(std::size(ListMembers) == 23);

// ---- TPersistent --------------------------------------------------------------------

void GetNamePath(Variant& r, TArgs& a) { r = Variant(Self<rtl::TPersistent>(a).GetNamePath()); }

const TRAI2MethodRow PersistentMembers[] = {
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, {varEmpty}, varEmpty, "Source: TPersistent"},
    {K::Getter, "GetNamePath", GetNamePath, nullptr, 0, {}, varEmpty, "-> string"},
};

// ---- TCollectionItem and TCollection --------------------------------------------------

rtl::TCollectionItem& Item(const TArgs& a) { return Self<rtl::TCollectionItem>(a); }
rtl::TCollection& Collection(const TArgs& a) { return Self<rtl::TCollection>(a); }

// The collection may be nil, which reaches the constructor as no collection. A value that is an
// object of another class raises before any item is made.
void ItemCreate(Variant& r, TArgs& a)
{
    NewObjectResult(std::make_unique<rtl::TCollectionItem>(ObjectArg<rtl::TCollection>(a, 0)), a, r);
}
void ItemCollection(Variant& r, TArgs& a) { HostObjectResult(Item(a).Collection(), r); }
// nil is accepted here and handed on as no collection, unlike in SetCollectionItems, where the
// value must be an object.
void SetItemCollection(const Variant& v, TArgs& a)
{
    Item(a).SetCollection(dynamic_cast<rtl::TCollection*>(ObjectOf(v, rtl::TCollection::StaticClass())));
}
void ItemID(Variant& r, TArgs& a) { r = Variant(int32_t(Item(a).ID())); }
void ItemIndex(Variant& r, TArgs& a) { r = Variant(int32_t(Item(a).Index())); }
void SetItemIndex(const Variant& v, TArgs& a) { Item(a).SetIndex(VarToInteger(v)); }
void ItemDisplayName(Variant& r, TArgs& a) { r = Variant(Item(a).DisplayName()); }
void SetItemDisplayName(const Variant& v, TArgs& a) { Item(a).SetDisplayName(VarToString(v)); }

// ID has a read row only, so a script can look at it but not assign it; Collection, Index and
// DisplayName have a row for each direction.
const TRAI2MethodRow CollectionItemMembers[] = {
    {K::Getter, "Create", ItemCreate, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Collection", ItemCollection, nullptr, 0, {}, varEmpty},
    {K::Setter, "Collection", nullptr, SetItemCollection, 0, {}, varEmpty},
    {K::Getter, "ID", ItemID, nullptr, 0, {}, varEmpty},
    {K::Getter, "Index", ItemIndex, nullptr, 0, {}, varEmpty},
    {K::Setter, "Index", nullptr, SetItemIndex, 0, {}, varEmpty},
    {K::Getter, "DisplayName", ItemDisplayName, nullptr, 0, {}, varEmpty},
    {K::Setter, "DisplayName", nullptr, SetItemDisplayName, 0, {}, varEmpty},
};

// The argument is a class, not an object. ClassArg lets through TCollectionItem and its
// descendants only, so the collection is never told to create items of an unrelated class.
void CollectionCreate(Variant& r, TArgs& a)
{
    NewObjectResult(std::make_unique<rtl::TCollection>(ClassArg(a, 0, rtl::TCollectionItem::StaticClass())), a,
                    r);
}
// The new item is the script's, as long as the collection keeps it.
void CollectionAdd(Variant& r, TArgs& a) { ScriptObjectResult(Collection(a).Add(), a, r); }
// Passed straight on to the collection. Pairing it with EndUpdate is left to the script; nothing
// here closes an update that a script has left open.
void CollectionBeginUpdate(Variant&, TArgs& a) { Collection(a).BeginUpdate(); }
void CollectionClear(Variant&, TArgs& a) { Collection(a).Clear(); }
void CollectionEndUpdate(Variant&, TArgs& a) { Collection(a).EndUpdate(); }
// Searches by the item's ID, which is not its position; Items is the member that takes an index.
void CollectionFindItemID(Variant& r, TArgs& a) { HostObjectResult(Collection(a).FindItemID(ArgInt(a, 0)), r); }
void CollectionCount(Variant& r, TArgs& a) { r = Variant(int32_t(Collection(a).Count())); }
// A class value: object values hold only live objects.
void CollectionItemClass(Variant& r, TArgs& a) { ClassToVariant(Collection(a).ItemClass(), r); }
void CollectionItems(Variant& r, TArgs& a) { HostObjectResult(Collection(a).Items(ArgInt(a, 0)), r); }
void SetCollectionItems(const Variant& v, TArgs& a)
{
    // ObjectOf has already raised for a freed object, for another class and for a value that is no
    // object at all, so a null pointer after this line means the script assigned nil.
    auto* item = dynamic_cast<rtl::TCollectionItem*>(ObjectOf(v, rtl::TCollectionItem::StaticClass()));
    // SetItems takes its item by reference, so nil must be stopped before the pointer is
    // dereferenced below.
    if (!item)
        RaiseNoObject();
    Collection(a).SetItems(ArgInt(a, 0), *item);
}

// The indexed setter rows give varNull as the kind of their index, where the getter rows give
// varEmpty. ItemClass and Count have no setter row and are therefore read-only to scripts.
const TRAI2MethodRow CollectionMembers[] = {
    {K::Getter, "Create", CollectionCreate, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Add", CollectionAdd, nullptr, 0, {}, varEmpty},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "BeginUpdate", CollectionBeginUpdate, nullptr, 0, {}, varEmpty},
    {K::Getter, "Clear", CollectionClear, nullptr, 0, {}, varEmpty},
    {K::Getter, "EndUpdate", CollectionEndUpdate, nullptr, 0, {}, varEmpty},
    {K::Getter, "FindItemID", CollectionFindItemID, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Count", CollectionCount, nullptr, 0, {}, varEmpty},
    {K::Getter, "ItemClass", CollectionItemClass, nullptr, 0, {}, varEmpty},
    {K::IndexedGetter, "Items", CollectionItems, nullptr, 1, {varEmpty}, varEmpty},
    {K::IndexedSetter, "Items", nullptr, SetCollectionItems, 1, {varNull}, varEmpty},
    {K::DefaultIndexedGetter, "", CollectionItems, nullptr, 1, {varEmpty}, varEmpty},
    {K::DefaultIndexedSetter, "", nullptr, SetCollectionItems, 1, {varNull}, varEmpty},
};

// ---- TStrings ---------------------------------------------------------------------

rtl::TStrings& Strings(const TArgs& a) { return Self<rtl::TStrings>(a); }

// An entry's object: a registered live object by its id. A list the script
// made holds only objects the script gave it, so an unregistered one there
// has been freed; the client's lists hold the client's live objects.
void EntryObject(const rtl::TStrings& list, rtl::TObject* obj, Variant& r)
{
    // An entry without an object is answered first. Further down it would fail the live lookup,
    // and in a script's own list it would then be reported as a freed object.
    if (!obj) {
        r = Variant::Object(0);
        return;
    }
    // The object may already have been freed, so its address is looked up among the live objects
    // before anything may use it as an object. When it is found, the value is made from the
    // existing id and the object's registered owner stays as it is.
    if (const rtl::TObjectId id = rtl::FindLiveId(obj)) {
        r = Variant::Object(id);
        return;
    }
    // The owner variable is filled by GetObjectOwner and is read only when that call succeeds, so
    // the two conditions must keep their order. Example: a script creates a list, adds an object
    // with AddObject, frees the object and reads Objects[0]. The lookup above finds nothing, the
    // list belongs to the script, and the invalid pointer error is raised.
    rtl::TObjectOwner owner;
    if (rtl::GetObjectOwner(rtl::FindLiveId(&list), owner) && owner == rtl::TObjectOwner::Script)
        RaiseInvalidPointer();
    // Reached for lists that are not the script's: the object is live but has no id yet. It is
    // handed out as the host's, so the script does not become responsible for freeing it.
    HostObjectResult(obj, r);
}

// With TObject as the wanted class the object's class no longer matters: nil gives nullptr, a live
// object passes, and a freed one or a number still raises.
rtl::TObject* AnyObject(const TArgs& a, int i) { return ObjectArg<rtl::TObject>(a, i); }

void StringsAdd(Variant& r, TArgs& a) { r = Variant(int32_t(Strings(a).Add(ArgText(a, 0)))); }
void StringsAddObject(Variant& r, TArgs& a)
{
    // Read ahead of the list and the text, so an error about the object is the one reported when
    // several arguments are bad. The list receives the bare pointer and the object's owner is not
    // changed. A script that frees the object later leaves the entry behind, which is the case
    // EntryObject deals with when the entry is read.
    rtl::TObject* obj = AnyObject(a, 1);
    r = Variant(int32_t(Strings(a).AddObject(ArgText(a, 0), obj)));
}
void StringsAppend(Variant&, TArgs& a) { Strings(a).Append(ArgText(a, 0)); }
void StringsAddStrings(Variant&, TArgs& a)
{
    // A nil source raises the access violation here, not the "Cannot assign a nil" message that
    // Assign gives for the same mistake.
    const rtl::TStrings& source = ObjectRef<rtl::TStrings>(a, 0);
    Strings(a).AddStrings(source);
}
void StringsBeginUpdate(Variant&, TArgs& a) { Strings(a).BeginUpdate(); }
void StringsClear(Variant&, TArgs& a) { Strings(a).Clear(); }
void StringsDelete(Variant&, TArgs& a) { Strings(a).Delete(ArgInt(a, 0)); }
void StringsEndUpdate(Variant&, TArgs& a) { Strings(a).EndUpdate(); }
void StringsEquals(Variant& r, TArgs& a)
{
    // Comparing with nil raises instead of answering False, since Equals needs a real list to
    // compare with.
    const rtl::TStrings& other = ObjectRef<rtl::TStrings>(a, 0);
    r = Variant(Strings(a).Equals(other));
}
void StringsExchange(Variant&, TArgs& a) { Strings(a).Exchange(ArgInt(a, 0), ArgInt(a, 1)); }
void StringsIndexOf(Variant& r, TArgs& a) { r = Variant(int32_t(Strings(a).IndexOf(ArgText(a, 0)))); }
void StringsIndexOfName(Variant& r, TArgs& a) { r = Variant(int32_t(Strings(a).IndexOfName(ArgText(a, 0)))); }
void StringsIndexOfObject(Variant& r, TArgs& a)
{
    // nil is a valid thing to look for and is passed on as nullptr. An object that has been freed
    // cannot be searched for: its id raises before the list is asked, even if the list still holds
    // the old pointer.
    const rtl::TObject* obj = AnyObject(a, 0);
    r = Variant(int32_t(Strings(a).IndexOfObject(obj)));
}
void StringsInsert(Variant&, TArgs& a) { Strings(a).Insert(ArgInt(a, 0), ArgText(a, 1)); }
void StringsInsertObject(Variant&, TArgs& a)
{
    rtl::TObject* obj = AnyObject(a, 2);
    Strings(a).InsertObject(ArgInt(a, 0), ArgText(a, 1), obj);
}
void StringsLoadFromFile(Variant&, TArgs& a) { Strings(a).LoadFromFile(ArgText(a, 0)); }
void StringsLoadFromStream(Variant&, TArgs& a)
{
    // The stream is only read here, so it cannot grow and needs no CheckGrowth, in contrast to
    // StringsSaveToStream.
    rtl::TStream& stream = ObjectRef<rtl::TStream>(a, 0);
    Strings(a).LoadFromStream(stream);
}
void StringsMove(Variant&, TArgs& a) { Strings(a).Move(ArgInt(a, 0), ArgInt(a, 1)); }
void StringsSaveToFile(Variant&, TArgs& a) { Strings(a).SaveToFile(ArgText(a, 0)); }
// Declared ahead because the member table below needs its address, while its body needs
// CheckGrowth, which comes with the streams further down.
void StringsSaveToStream(Variant&, TArgs& a);
void StringsCapacity(Variant& r, TArgs& a) { r = Variant(int32_t(Strings(a).Capacity())); }
void SetStringsCapacity(const Variant& v, TArgs& a) { Strings(a).SetCapacity(ListSize(v)); }
void StringsCommaText(Variant& r, TArgs& a) { r = Variant(Strings(a).CommaText()); }
void SetStringsCommaText(const Variant& v, TArgs& a) { Strings(a).SetCommaText(VarToString(v)); }
void StringsCount(Variant& r, TArgs& a) { r = Variant(int32_t(Strings(a).Count())); }
void StringsNames(Variant& r, TArgs& a) { r = Variant(Strings(a).Names(ArgInt(a, 0))); }
// The argument is the name in a Name=Value line, not an index. The table has no setter row for
// Values, so scripts can read a value this way but not assign one.
void StringsValues(Variant& r, TArgs& a) { r = Variant(Strings(a).Values(ArgText(a, 0))); }
void StringsObjects(Variant& r, TArgs& a)
{
    // The list is kept in a variable because it is needed twice: to fetch the entry, and by
    // EntryObject to find out who owns the list.
    const rtl::TStrings& list = Strings(a);
    EntryObject(list, list.Objects(ArgInt(a, 0)), r);
}
void SetStringsObjects(const Variant& v, TArgs& a)
{
    // nil is allowed and is stored as an entry without an object. As with AddObject, storing an
    // object does not change who has to free it.
    rtl::TObject* obj = ObjectOf(v, rtl::TObject::StaticClass());
    Strings(a).SetObjects(ArgInt(a, 0), obj);
}
void StringsStrings(Variant& r, TArgs& a) { r = Variant(Strings(a).Strings(ArgInt(a, 0))); }
void SetStringsStrings(const Variant& v, TArgs& a) { Strings(a).SetStrings(ArgInt(a, 0), VarToString(v)); }
void StringsText(Variant& r, TArgs& a) { r = Variant(Strings(a).Text()); }
void SetStringsText(const Variant& v, TArgs& a) { Strings(a).SetText(VarToString(v)); }
void StringsAdapter(Variant& r, TArgs& a)
{
    // Called for its checks alone: a freed instance or one of another class raises here, where
    // returning the empty interface at once would hide the mistake.
    Strings(a);
    r = NoInterface();
}
// Reading the property gives an interface holding none, but assigning one raises, so a script does
// not go on believing that an adapter was attached.
void SetStringsAdapter(const Variant&, TArgs& a) { RaiseMemberNotImplemented("TStrings", a); }

// The text after the kinds spells out the parameters and, after the arrow, the result type. It
// must be kept in step with what the callback reads, for instance when an argument is added.
// Setter rows leave it out.
const TRAI2MethodRow StringsMembers[] = {
    {K::Getter, "Add", StringsAdd, nullptr, 1, {varEmpty}, varEmpty, "S: string -> Integer"},
    {K::Getter, "AddObject", StringsAddObject, nullptr, 2, {varEmpty, varEmpty}, varEmpty, "S: string, AObject: TObject -> Integer"},
    {K::Getter, "Append", StringsAppend, nullptr, 1, {varEmpty}, varEmpty, "S: string"},
    {K::Getter, "AddStrings", StringsAddStrings, nullptr, 1, {varEmpty}, varEmpty, "Strings: TStrings"},
    {K::Getter, "Assign", AssignPersistent, nullptr, 1, {varEmpty}, varEmpty, "Source: TPersistent"},
    {K::Getter, "BeginUpdate", StringsBeginUpdate, nullptr, 0, {}, varEmpty, ""},
    {K::Getter, "Clear", StringsClear, nullptr, 0, {}, varEmpty, ""},
    {K::Getter, "Delete", StringsDelete, nullptr, 1, {varEmpty}, varEmpty, "Index: Integer"},
    {K::Getter, "EndUpdate", StringsEndUpdate, nullptr, 0, {}, varEmpty, ""},
    {K::Getter, "Equals", StringsEquals, nullptr, 1, {varEmpty}, varEmpty, "Strings: TStrings -> Boolean"},
    {K::Getter, "Exchange", StringsExchange, nullptr, 2, {varEmpty, varEmpty}, varEmpty, "Index1: Integer, Index2: Integer"},
    {K::Getter, "IndexOf", StringsIndexOf, nullptr, 1, {varEmpty}, varEmpty, "S: string -> Integer"},
    {K::Getter, "IndexOfName", StringsIndexOfName, nullptr, 1, {varEmpty}, varEmpty, "Name: string -> Integer"},
    {K::Getter, "IndexOfObject", StringsIndexOfObject, nullptr, 1, {varEmpty}, varEmpty, "AObject: TObject -> Integer"},
    {K::Getter, "Insert", StringsInsert, nullptr, 2, {varEmpty, varEmpty}, varEmpty, "Index: Integer, S: string"},
    {K::Getter, "InsertObject", StringsInsertObject, nullptr, 3, {varEmpty, varEmpty, varEmpty}, varEmpty, "Index: Integer, S: string, AObject: TObject"},
    {K::Getter, "LoadFromFile", StringsLoadFromFile, nullptr, 1, {varEmpty}, varEmpty, "FileName: string"},
    {K::Getter, "LoadFromStream", StringsLoadFromStream, nullptr, 1, {varEmpty}, varEmpty, "Stream: TStream"},
    {K::Getter, "Move", StringsMove, nullptr, 2, {varEmpty, varEmpty}, varEmpty, "CurIndex: Integer, NewIndex: Integer"},
    {K::Getter, "SaveToFile", StringsSaveToFile, nullptr, 1, {varEmpty}, varEmpty, "FileName: string"},
    {K::Getter, "SaveToStream", StringsSaveToStream, nullptr, 1, {varEmpty}, varEmpty, "Stream: TStream"},
    {K::Getter, "Capacity", StringsCapacity, nullptr, 0, {}, varEmpty, "-> Integer"},
    {K::Setter, "Capacity", nullptr, SetStringsCapacity, 0, {}, varEmpty},
    {K::Getter, "CommaText", StringsCommaText, nullptr, 0, {}, varEmpty, "-> string"},
    {K::Setter, "CommaText", nullptr, SetStringsCommaText, 0, {}, varEmpty},
    {K::Getter, "Count", StringsCount, nullptr, 0, {}, varEmpty, "-> Integer"},
    {K::IndexedGetter, "Names", StringsNames, nullptr, 1, {varEmpty}, varEmpty, "Index: Integer -> string"},
    {K::IndexedGetter, "Values", StringsValues, nullptr, 1, {varEmpty}, varEmpty, "Name: string -> string"},
    {K::IndexedGetter, "Objects", StringsObjects, nullptr, 1, {varEmpty}, varEmpty, "Index: Integer -> TObject"},
    {K::IndexedSetter, "Objects", nullptr, SetStringsObjects, 1, {varNull}, varEmpty},
    {K::IndexedGetter, "Strings", StringsStrings, nullptr, 1, {varEmpty}, varEmpty, "Index: Integer -> string"},
    {K::IndexedSetter, "Strings", nullptr, SetStringsStrings, 1, {varNull}, varEmpty},
    {K::DefaultIndexedGetter, "", StringsStrings, nullptr, 1, {varEmpty}, varEmpty, "Index: Integer -> string"},
    {K::DefaultIndexedSetter, "", nullptr, SetStringsStrings, 1, {varNull}, varEmpty},
    {K::Getter, "Text", StringsText, nullptr, 0, {}, varEmpty, "-> string"},
    {K::Setter, "Text", nullptr, SetStringsText, 0, {}, varEmpty},
    {K::Getter, "StringsAdapter", StringsAdapter, nullptr, 0, {}, varEmpty, "-> IStringsAdapter"},
    {K::Setter, "StringsAdapter", nullptr, SetStringsAdapter, 0, {}, varEmpty},
};
static_assert(std::size(StringsMembers) == 38);

// ---- TStringList ------------------------------------------------------------------

rtl::TStringList& StringList(const TArgs& a) { return Self<rtl::TStringList>(a); }

void StringListCreate(Variant& r, TArgs& a) { NewObjectResult(std::make_unique<rtl::TStringList>(), a, r); }
// The second parameter is a var parameter: its row in the table says varByRef, and the answer
// travels back through the argument slot.
void StringListFind(Variant& r, TArgs& a)
{
    // Starts at 0 and not at the script's own value, so what the variable held before the call has
    // no influence on the search.
    int index = 0;
    const bool found = StringList(a).Find(ArgText(a, 0), index);
    // Written back whether or not the text was found, so the script's variable ends up with what
    // Find left in the index, or with 0 if Find did not touch it.
    a.Values[1] = Variant(int32_t(index));
    r = Variant(found);
}
void StringListSort(Variant&, TArgs& a) { StringList(a).Sort(); }
void StringListDuplicates(Variant& r, TArgs& a) { r = ByteResult(StringList(a).Duplicates()); }
void SetStringListDuplicates(const Variant& v, TArgs& a)
{
    // The range is checked before the cast, so the list never receives a TDuplicates value outside
    // its enumeration. Values outside raise the range error and leave the setting as it was.
    const int32_t d = Within(v, rtl::dupIgnore, rtl::dupError);
    StringList(a).SetDuplicates(rtl::TDuplicates(d));
}
void StringListSorted(Variant& r, TArgs& a) { r = Variant(StringList(a).Sorted()); }
void SetStringListSorted(const Variant& v, TArgs& a) { StringList(a).SetSorted(VarToBoolean(v)); }

// Members shared with TStrings reuse its callbacks, which take the instance as a TStrings; a
// string list is one, so they work unchanged. Only the callbacks for Find, Sort, Duplicates and
// Sorted ask for the instance as a TStringList.
const TRAI2MethodRow StringListMembers[] = {
    {K::Getter, "Create", StringListCreate, nullptr, 0, {}, varEmpty, "-> TStringList"},
    {K::Getter, "Add", StringsAdd, nullptr, 1, {varEmpty}, varEmpty, "S: string -> Integer"},
    {K::Getter, "Clear", StringsClear, nullptr, 0, {}, varEmpty, ""},
    {K::Getter, "Delete", StringsDelete, nullptr, 1, {varEmpty}, varEmpty, "Index: Integer"},
    {K::Getter, "Exchange", StringsExchange, nullptr, 2, {varEmpty, varEmpty}, varEmpty, "Index1: Integer, Index2: Integer"},
    {K::Getter, "Find", StringListFind, nullptr, 2, {varEmpty, varByRef}, varEmpty, "S: string, Index: Integer -> Boolean"},
    {K::Getter, "IndexOf", StringsIndexOf, nullptr, 1, {varEmpty}, varEmpty, "S: string -> Integer"},
    {K::Getter, "Insert", StringsInsert, nullptr, 2, {varEmpty, varEmpty}, varEmpty, "Index: Integer, S: string"},
    {K::Getter, "Sort", StringListSort, nullptr, 0, {}, varEmpty, ""},
    {K::Getter, "Duplicates", StringListDuplicates, nullptr, 0, {}, varEmpty, "-> Byte"},
    {K::Setter, "Duplicates", nullptr, SetStringListDuplicates, 0, {}, varEmpty},
    {K::Getter, "Sorted", StringListSorted, nullptr, 0, {}, varEmpty, "-> Boolean"},
    {K::Setter, "Sorted", nullptr, SetStringListSorted, 0, {}, varEmpty},
};

// ---- streams ----------------------------------------------------------------------

rtl::TStream& Stream(const TArgs& a) { return Self<rtl::TStream>(a); }

// A stream in memory may not grow beyond the limit; files may.
void CheckGrowth(rtl::TStream& s, int64_t end)
{
    // Told apart by the object's real class, since callers pass a plain TStream reference.
    // Descendants of the two memory classes are caught as well.
    const bool inMemory = dynamic_cast<rtl::TMemoryStream*>(&s) || dynamic_cast<rtl::TStringStream*>(&s);
    // The limit is 67108864 bytes, and end is the position just after the planned write. The last
    // condition lets writes through that stay within the present size: in a stream already
    // 70000000 bytes long, a write ending at 68000000 passes because nothing grows, while one
    // ending at 70000001 raises.
    if (inMemory && end > MaxMemoryStreamBytes && end > s.Size())
        throw rtl::EStreamError("Out of memory while expanding memory stream");
}

// A byte count must not be negative: its callers turn it into a buffer size, and -1 as an unsigned
// size would be an enormous number.
int32_t ByteCount(const TArgs& a, int i)
{
    const int32_t n = ArgInt(a, i);
    if (n < 0)
        RaiseRangeError();
    return n;
}

// Up to Count bytes from the stream into the storage of argument 0, which
// must hold them (checked before anything is read).
int64_t ReadInto(rtl::TStream& s, TArgs& a, bool exactly)
{
    const int32_t count = ByteCount(a, 1);
    // The bytes returned are dropped; the call is made for its bounds check. If argument 0 is a
    // text of 4 characters and Count is 10, the range error comes here, while the stream still
    // stands where it was.
    ReadRaw(a.Values[0], count);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    // ReadBuffer gives no count back, so for an exact read n stays at Count. A plain Read may
    // deliver less: a negative answer becomes 0, and the buffer is cut to what arrived. Example:
    // Count is 8, the text is "abcdefgh" and the stream has only "XYZ" left. Then n is 3 and the
    // text becomes "XYZdefgh", its tail untouched.
    int64_t n = count;
    if (exactly)
        s.ReadBuffer(bytes.data(), count);
    else
        bytes.resize(size_t(n = std::max<int64_t>(0, s.Read(bytes.data(), count))));
    WriteRaw(a.Values[0], bytes);
    return n;
}

// The counterpart of ReadInto: takes Count bytes from argument 0 and writes them at the stream's
// present position, returning how many were written.
int64_t WriteFrom(rtl::TStream& s, const TArgs& a, bool exactly)
{
    const int32_t count = ByteCount(a, 1);
    // Raises the range error when Count passes the end of the value, so a short text is refused
    // instead of being padded. This and the growth check both come before the first byte is
    // written.
    const std::vector<uint8_t> bytes = ReadRaw(Arg(a, 0), count);
    CheckGrowth(s, s.Position() + count);
    if (exactly) {
        s.WriteBuffer(bytes.data(), count);
        return count;
    }
    // A plain Write may store fewer bytes than asked, and the script gets the stream's own answer.
    // The exact form above reports Count once WriteBuffer has returned.
    return s.Write(bytes.data(), count);
}

void StreamRead(Variant& r, TArgs& a) { r = WholeNumber(ReadInto(Stream(a), a, false)); }
void StreamWrite(Variant& r, TArgs& a) { r = WholeNumber(WriteFrom(Stream(a), a, false)); }
// The offset is read as a 32-bit integer, so one call can move by at most 2147483647 bytes
// forward. Assigning Position takes whole numbers of up to 53 bits and reaches further.
void StreamSeek(Variant& r, TArgs& a) { r = WholeNumber(Stream(a).Seek(ArgInt(a, 0), ArgInt(a, 1))); }
// Uses the exact form of the read and drops the count, as this member has no result.
void StreamReadBuffer(Variant&, TArgs& a) { ReadInto(Stream(a), a, true); }
void StreamWriteBuffer(Variant&, TArgs& a) { WriteFrom(Stream(a), a, true); }
void StreamCopyFrom(Variant& r, TArgs& a)
{
    rtl::TStream& self = Stream(a);
    rtl::TStream& source = ObjectRef<rtl::TStream>(a, 0);
    // Read as a number of up to 53 bits, so copies between large files are not held to the 32-bit
    // range. A negative count is refused below before either stream moves.
    const int64_t count = ArgInt64(a, 1);
    if (count < 0)
        RaiseRangeError();
    // In the library a count of 0 means the whole source, so the growth is then measured with the
    // source's size. Example: with this stream at position 10 and a source of 100 bytes, a count
    // of 0 is checked as ending at 110, and a count of 20 as ending at 30.
    CheckGrowth(self, self.Position() + (count == 0 ? source.Size() : count));
    r = WholeNumber(self.CopyFrom(source, count));
}
// A component read into none is a new one, the script's.
void ComponentRead(Variant& r, TArgs& a, rtl::TComponent* (*read)(rtl::TStream&, rtl::TComponent*))
{
    // The stream and the component are both resolved before anything is read, so a bad argument
    // does not use up data. The function passed in decides between the plain and the resource
    // format; the handling of the result is the same for both.
    rtl::TStream& s = Stream(a);
    rtl::TComponent* into = ObjectArg<rtl::TComponent>(a, 0);
    rtl::TComponent* got = read(s, into);
    if (into)
        HostObjectResult(got, r);
    else
        NewObjectResult(std::unique_ptr<rtl::TComponent>(got), a, r);
}
void StreamReadComponent(Variant& r, TArgs& a) { ComponentRead(r, a, rtl::ReadComponent); }
void StreamReadComponentRes(Variant& r, TArgs& a) { ComponentRead(r, a, rtl::ReadComponentRes); }
// The component must be there: nil raises before anything is written to the stream.
void StreamWriteComponent(Variant&, TArgs& a) { rtl::WriteComponent(Stream(a), ObjectRef<rtl::TComponent>(a, 0)); }
void StreamWriteComponentRes(Variant&, TArgs& a)
{
    // The resource name comes first in the script's call and the component second, so the
    // component is argument 1 here but argument 0 in WriteComponent.
    rtl::WriteComponentRes(Stream(a), ArgText(a, 0), ObjectRef<rtl::TComponent>(a, 1));
}
void StreamWriteDescendent(Variant&, TArgs& a)
{
    // The component to write is required, but the ancestor it is compared with may be nil, hence
    // ObjectRef for the first and ObjectArg for the second.
    rtl::WriteDescendent(Stream(a), ObjectRef<rtl::TComponent>(a, 0), ObjectArg<rtl::TComponent>(a, 1));
}
void StreamWriteDescendentRes(Variant&, TArgs& a)
{
    rtl::WriteDescendentRes(Stream(a), ArgText(a, 0), ObjectRef<rtl::TComponent>(a, 1),
                            ObjectArg<rtl::TComponent>(a, 2));
}
void StreamReadResHeader(Variant&, TArgs& a) { rtl::ReadResHeader(Stream(a)); }
// Positions can pass the 32-bit range. WholeNumber returns 3000000000 as a double holding exactly
// that number, where an integer would have lost it.
void StreamPosition(Variant& r, TArgs& a) { r = WholeNumber(Stream(a).Position()); }
void SetStreamPosition(const Variant& v, TArgs& a)
{
    // ArgInt64 reads from an argument list, but a setter gets its value on its own. The value is
    // put into slot 0 of a scratch list so that the same checks apply: 3000000000 given as a float
    // is accepted, 1.5 raises the range error.
    TArgs value;
    value.Values[0] = v;
    Stream(a).SetPosition(ArgInt64(value, 0));
}
void StreamSize(Variant& r, TArgs& a) { r = WholeNumber(Stream(a).Size()); }
void SetStreamSize(const Variant& v, TArgs& a)
{
    TArgs value;
    value.Values[0] = v;
    // The new size is read and checked before the stream is resolved, so a bad size is reported
    // ahead of a bad instance. The scratch argument list serves the same purpose as in
    // SetStreamPosition.
    const int64_t size = ArgInt64(value, 0);
    if (size < 0)
        RaiseRangeError();
    rtl::TStream& s = Stream(a);
    // Only enlarging can fail here: a size at or below the present one passes whatever the limit,
    // so a large memory stream can still be cut down.
    CheckGrowth(s, size);
    s.SetSize(size);
}

void StringsSaveToStream(Variant&, TArgs& a)
{
    rtl::TStream& stream = ObjectRef<rtl::TStream>(a, 0);
    const rtl::TStrings& list = Strings(a);
    // The whole text is built at this point just to learn its length, and the list then writes
    // itself. Saving a large list therefore costs an additional copy of its text for a moment, in
    // return for raising before a partial write.
    CheckGrowth(stream, stream.Position() + int64_t(list.Text().size()));
    list.SaveToStream(stream);
}

void FileStreamCreate(Variant& r, TArgs& a)
{
    // If the constructor throws, for example because the file cannot be opened, the error goes to
    // the script before any object has been registered and the result is left alone.
    NewObjectResult(std::make_unique<rtl::TFileStream>(ArgText(a, 0), unsigned(ArgInt(a, 1))), a, r);
}
void MemoryStreamCreate(Variant& r, TArgs& a) { NewObjectResult(std::make_unique<rtl::TMemoryStream>(), a, r); }
void StringStreamCreate(Variant& r, TArgs& a)
{
    NewObjectResult(std::make_unique<rtl::TStringStream>(ArgText(a, 0)), a, r);
}
rtl::TStringStream& StringStream(const TArgs& a) { return Self<rtl::TStringStream>(a); }
void StringStreamReadString(Variant& r, TArgs& a)
{
    r = Variant(StringStream(a).ReadString(ArgInt(a, 0)));
}
void StringStreamWriteString(Variant&, TArgs& a)
{
    rtl::TStringStream& s = StringStream(a);
    const std::string text = ArgText(a, 0);
    // WriteString can enlarge the stream just as Write does, so it is held to the same limit,
    // counted in the bytes of the text from the present position.
    CheckGrowth(s, s.Position() + int64_t(text.size()));
    s.WriteString(text);
}
void StringStreamDataString(Variant& r, TArgs& a) { r = Variant(StringStream(a).DataString()); }

// Read and ReadBuffer take their first argument by reference because ReadInto stores into it; the
// writing members take it by value. There is no Create row: scripts make streams through the
// descendant classes.
const TRAI2MethodRow StreamMembers[] = {
    {K::Getter, "Read", StreamRead, nullptr, 2, {varByRef, varEmpty}, varEmpty},
    {K::Getter, "Write", StreamWrite, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "Seek", StreamSeek, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "ReadBuffer", StreamReadBuffer, nullptr, 2, {varByRef, varEmpty}, varEmpty},
    {K::Getter, "WriteBuffer", StreamWriteBuffer, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "CopyFrom", StreamCopyFrom, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "ReadComponent", StreamReadComponent, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "ReadComponentRes", StreamReadComponentRes, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "WriteComponent", StreamWriteComponent, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "WriteComponentRes", StreamWriteComponentRes, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "WriteDescendent", StreamWriteDescendent, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "WriteDescendentRes", StreamWriteDescendentRes, nullptr, 3, {varEmpty, varEmpty, varEmpty}, varEmpty},
    {K::Getter, "ReadResHeader", StreamReadResHeader, nullptr, 0, {}, varEmpty},
    {K::Getter, "Position", StreamPosition, nullptr, 0, {}, varEmpty},
    {K::Setter, "Position", nullptr, SetStreamPosition, 0, {}, varEmpty},
    {K::Getter, "Size", StreamSize, nullptr, 0, {}, varEmpty},
    {K::Setter, "Size", nullptr, SetStreamSize, 0, {}, varEmpty},
};

// Only the constructor is listed, as reading, writing and positioning are described by the rows of
// TStream.
const TRAI2MethodRow FileStreamMembers[] = {
    {K::Getter, "Create", FileStreamCreate, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
};
const TRAI2MethodRow MemoryStreamMembers[] = {
    {K::Getter, "Create", MemoryStreamCreate, nullptr, 0, {}, varEmpty},
};
// Read, Seek and Write point at the TStream callbacks, which accept a string stream as their
// instance. The limit for memory streams still applies, because CheckGrowth looks at the object's
// real class.
const TRAI2MethodRow StringStreamMembers[] = {
    {K::Getter, "Create", StringStreamCreate, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Read", StreamRead, nullptr, 2, {varByRef, varEmpty}, varEmpty},
    {K::Getter, "ReadString", StringStreamReadString, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "Seek", StreamSeek, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "Write", StreamWrite, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "WriteString", StringStreamWriteString, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "DataString", StringStreamDataString, nullptr, 0, {}, varEmpty},
};

// ---- TComponent -------------------------------------------------------------------

rtl::TComponent& Component(const TArgs& a) { return Self<rtl::TComponent>(a); }

void ComponentCreate(Variant& r, TArgs& a)
{
    // nil is allowed. A component created without an owner is freed by the script, or with the
    // calling program if it is still live then; one with an owner is left out of that clean-up and
    // goes with its owner.
    rtl::TComponent* owner = ObjectArg<rtl::TComponent>(a, 0);
    NewObjectResult(std::make_unique<rtl::TComponent>(owner), a, r);
}
// Script variables that still refer to the destroyed components keep their old ids, and using one
// afterwards raises the invalid pointer error.
void ComponentDestroyComponents(Variant&, TArgs& a) { Component(a).DestroyComponents(); }
void ComponentDestroying(Variant&, TArgs& a) { Component(a).Destroying(); }
void ComponentFindComponent(Variant& r, TArgs& a) { HostObjectResult(Component(a).FindComponent(ArgText(a, 0)), r); }
void ComponentFreeNotification(Variant&, TArgs& a)
{
    rtl::TComponent* other = ObjectArg<rtl::TComponent>(a, 0);
    Component(a).FreeNotification(other);
}
void ComponentFreeOnRelease(Variant&, TArgs& a) { Component(a).FreeOnRelease(); }
void ComponentGetParentComponent(Variant& r, TArgs& a) { HostObjectResult(Component(a).GetParentComponent(), r); }
void ComponentHasParent(Variant& r, TArgs& a) { r = Variant(Component(a).HasParent()); }
// Only a component of the script's may be taken into an owner: one the
// client holds would be freed twice.
void ComponentInsertComponent(Variant&, TArgs& a)
{
    rtl::TComponent& owner = Component(a);
    rtl::TComponent& c = ObjectRef<rtl::TComponent>(a, 0);
    rtl::TObjectOwner who;
    // The owner is read only when GetObjectOwner has succeeded, so a component without a known
    // owner is refused like one of the host's. The test comes before the insertion, so a refused
    // component stays exactly where it was.
    if (!rtl::GetObjectOwner(rtl::FindLiveId(&c), who) || who != rtl::TObjectOwner::Script)
        RaiseScriptError(ieAccessDenied, -1, "InsertComponent");
    // The component stays registered as the script's. Having an owner from now on, it is skipped
    // when the program frees its leftover objects, so it is freed once.
    owner.InsertComponent(&c);
}
void ComponentRemoveComponent(Variant&, TArgs& a)
{
    rtl::TComponent& owner = Component(a);
    // After the removal the component has no owner. If it is the script's, freeing it is up to the
    // script again, or happens with the calling program.
    owner.RemoveComponent(&ObjectRef<rtl::TComponent>(a, 0));
}
// E_UNEXPECTED, the answer of an object without a COM object.
void ComponentSafeCallException(Variant& r, TArgs& a)
{
    // This line and the next discard what they return and are there for their checks: a freed
    // instance, or a first argument that is neither an object nor nil, raises. The second
    // argument, the address, is not read.
    Component(a);
    AnyObject(a, 0);
    // The constant is above the largest 32-bit signed number, so the cast wraps it and the script
    // sees -2147418113, the usual signed form of this result code.
    r = Variant(int32_t(0x8000FFFF));
}
void ComponentComObject(Variant&, TArgs& a)
{
    const rtl::TComponent& c = Component(a);
    // A component without a name is reported by its class name, so the message does not begin with
    // a blank. The parentheses are needed: without them the text would be appended to the second
    // alternative only.
    throw rtl::EComponentError((c.Name().empty() ? c.ClassName() : c.Name()) +
                               " has not been registered as a COM class");
}
void ComponentComponents(Variant& r, TArgs& a) { HostObjectResult(Component(a).Components(ArgInt(a, 0)), r); }
void ComponentComponentCount(Variant& r, TArgs& a) { r = Variant(int32_t(Component(a).ComponentCount())); }
void ComponentComponentIndex(Variant& r, TArgs& a) { r = Variant(int32_t(Component(a).ComponentIndex())); }
void SetComponentComponentIndex(const Variant& v, TArgs& a) { Component(a).SetComponentIndex(VarToInteger(v)); }
// Serves both ComponentState and ComponentStyle. The message still names the right one, because
// the member's name is taken from the call's arguments.
void ComponentNotProvided(Variant&, TArgs& a) { RaiseMemberNotImplemented("TComponent", a); }
void ComponentDesignInfo(Variant& r, TArgs& a) { r = Variant(Component(a).DesignInfo()); }
void SetComponentDesignInfo(const Variant& v, TArgs& a) { Component(a).SetDesignInfo(VarToInteger(v)); }
void ComponentOwner(Variant& r, TArgs& a) { HostObjectResult(Component(a).Owner(), r); }
void ComponentVCLComObject(Variant& r, TArgs& a) { r = Variant::Pointer(Component(a).VCLComObject()); }
// Keeps a number and not an interface: a pointer value gives its number, an object its id and nil
// gives 0. The getter returns that number as a pointer value.
void SetComponentVCLComObject(const Variant& v, TArgs& a) { Component(a).SetVCLComObject(ReferenceOf(v)); }
void ComponentName(Variant& r, TArgs& a) { r = Variant(Component(a).Name()); }
void SetComponentName(const Variant& v, TArgs& a) { Component(a).SetName(VarToString(v)); }
void ComponentTag(Variant& r, TArgs& a) { r = Variant(Component(a).Tag()); }
void SetComponentTag(const Variant& v, TArgs& a) { Component(a).SetTag(VarToInteger(v)); }

// ComObject, ComponentState and ComponentStyle are listed although they only raise, so a script
// naming them gets an error that says why. Components has a named row but no default one, and no
// setter: C.Components[0] can be read, C[0] is not declared.
const TRAI2MethodRow ComponentMembers[] = {
    {K::Getter, "Create", ComponentCreate, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "DestroyComponents", ComponentDestroyComponents, nullptr, 0, {}, varEmpty},
    {K::Getter, "Destroying", ComponentDestroying, nullptr, 0, {}, varEmpty},
    {K::Getter, "FindComponent", ComponentFindComponent, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "FreeNotification", ComponentFreeNotification, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "FreeOnRelease", ComponentFreeOnRelease, nullptr, 0, {}, varEmpty},
    {K::Getter, "GetParentComponent", ComponentGetParentComponent, nullptr, 0, {}, varEmpty},
    {K::Getter, "HasParent", ComponentHasParent, nullptr, 0, {}, varEmpty},
    {K::Getter, "InsertComponent", ComponentInsertComponent, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "RemoveComponent", ComponentRemoveComponent, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "SafeCallException", ComponentSafeCallException, nullptr, 2, {varEmpty, varEmpty}, varEmpty},
    {K::Getter, "ComObject", ComponentComObject, nullptr, 0, {}, varEmpty},
    {K::IndexedGetter, "Components", ComponentComponents, nullptr, 1, {varEmpty}, varEmpty},
    {K::Getter, "ComponentCount", ComponentComponentCount, nullptr, 0, {}, varEmpty},
    {K::Getter, "ComponentIndex", ComponentComponentIndex, nullptr, 0, {}, varEmpty},
    {K::Setter, "ComponentIndex", nullptr, SetComponentComponentIndex, 0, {}, varEmpty},
    {K::Getter, "ComponentState", ComponentNotProvided, nullptr, 0, {}, varEmpty},
    {K::Getter, "ComponentStyle", ComponentNotProvided, nullptr, 0, {}, varEmpty},
    {K::Getter, "DesignInfo", ComponentDesignInfo, nullptr, 0, {}, varEmpty},
    {K::Setter, "DesignInfo", nullptr, SetComponentDesignInfo, 0, {}, varEmpty},
    {K::Getter, "Owner", ComponentOwner, nullptr, 0, {}, varEmpty},
    {K::Getter, "VCLComObject", ComponentVCLComObject, nullptr, 0, {}, varEmpty},
    {K::Setter, "VCLComObject", nullptr, SetComponentVCLComObject, 0, {}, varEmpty},
    {K::Getter, "Name", ComponentName, nullptr, 0, {}, varEmpty},
    {K::Setter, "Name", nullptr, SetComponentName, 0, {}, varEmpty},
    {K::Getter, "Tag", ComponentTag, nullptr, 0, {}, varEmpty},
    {K::Setter, "Tag", nullptr, SetComponentTag, 0, {}, varEmpty},
};
static_assert(std::size(ComponentMembers) == 27);

// ---- constants ----------------------------------------------------------------------

const TRAI2ConstantRow AlignmentAndShift[] = {
    {"taLeftJustify", Variant::Byte(0)}, {"taRightJustify", Variant::Byte(1)}, {"taCenter", Variant::Byte(2)},
    {"ssShift", Variant::Byte(0)},       {"ssAlt", Variant::Byte(1)},          {"ssCtrl", Variant::Byte(2)},
    {"ssLeft", Variant::Byte(3)},        {"ssRight", Variant::Byte(4)},        {"ssMiddle", Variant::Byte(5)},
    {"ssDouble", Variant::Byte(6)},
};
// SetStringListDuplicates casts the script's number straight to rtl::TDuplicates, so these values
// must stay equal to those of that enumeration.
const TRAI2ConstantRow DuplicatesConstants[] = {
    {"dupIgnore", Variant::Byte(0)}, {"dupAccept", Variant::Byte(1)}, {"dupError", Variant::Byte(2)}};
// The last two begin at 0 again because they belong to the component style, a different set from
// the component state. Numbering them on as 8 and 9 would make them name the wrong bits.
const TRAI2ConstantRow StateConstants[] = {
    {"csLoading", Variant::Byte(0)},     {"csReading", Variant::Byte(1)},        {"csWriting", Variant::Byte(2)},
    {"csDestroying", Variant::Byte(3)},  {"csDesigning", Variant::Byte(4)},      {"csAncestor", Variant::Byte(5)},
    {"csUpdating", Variant::Byte(6)},    {"csFixups", Variant::Byte(7)},         {"csInheritable", Variant::Byte(0)},
    {"csCheckPropAvail", Variant::Byte(1)},
};

// Makes an object from its class alone, with default construction, for the class factories
// registered at the end. The caller receives the raw pointer and has to free it. It takes no
// argument, which keeps it apart from the template of the same name in the bind namespace.
template <class T>
rtl::TPersistent* Make()
{
    return new T();
}
// A collection must be told the class of its items, so the template above does not fit.
// Collections made this way hold plain TCollectionItem objects.
rtl::TPersistent* MakeCollection() { return new rtl::TCollection(rtl::TCollectionItem::StaticClass()); }

} // namespace

// Makes the whole unit known to an adapter in two parts: first what scripts can name, then what
// the library needs to create these classes by itself. Base classes are declared ahead of their
// descendants, TPersistent before TComponent and TStream before the three concrete streams; a new
// class should join in the same order.
void RegisterClassesBindings(TRAI2Adapter& adapter)
{
    adapter.DeclareConstants(Unit, AlignmentAndShift);
    const TClassDeclarer declare{adapter, Unit};
    declare(rtl::TList::StaticClass(), ListMembers);
    declare(rtl::TPersistent::StaticClass(), PersistentMembers);
    declare(rtl::TCollectionItem::StaticClass(), CollectionItemMembers);
    declare(rtl::TCollection::StaticClass(), CollectionMembers);
    declare(rtl::TStrings::StaticClass(), StringsMembers);
    adapter.DeclareConstants(Unit, DuplicatesConstants);
    declare(rtl::TStringList::StaticClass(), StringListMembers);
    declare(rtl::TStream::StaticClass(), StreamMembers);
    declare(rtl::TFileStream::StaticClass(), FileStreamMembers);
    declare(rtl::TMemoryStream::StaticClass(), MemoryStreamMembers);
    declare(rtl::TStringStream::StaticClass(), StringStreamMembers);
    adapter.DeclareConstants(Unit, StateConstants);
    declare(rtl::TComponent::StaticClass(), ComponentMembers);
    // Both event types use one bridge class, which has a method for each: Notify for this type and
    // Help for the next.
    adapter.DeclareEventType(Unit, "TNotifyEvent", TRAI2ClassesEvent::StaticClass(), &MakeBridge<TRAI2ClassesEvent>);
    adapter.DeclareEventType(Unit, "THelpEvent", TRAI2ClassesEvent::StaticClass(), &MakeBridge<TRAI2ClassesEvent>);

    // Makes the classes known to the library itself, separately from the adapter. TStrings is
    // registered but gets no factory below, as it is the abstract base of TStringList. The list
    // class and the streams are in neither group, so only scripts create them through this unit.
    rtl::RegisterClasses({rtl::TPersistent::StaticClass(), rtl::TCollection::StaticClass(),
                          rtl::TCollectionItem::StaticClass(), rtl::TStrings::StaticClass(),
                          rtl::TStringList::StaticClass(), rtl::TComponent::StaticClass()});
    // A factory belongs to exactly one class. A descendant added to this unit needs a line of its
    // own, or creating it by class would have no function to call.
    rtl::RegisterClassFactory(rtl::TPersistent::StaticClass(), Make<rtl::TPersistent>);
    rtl::RegisterClassFactory(rtl::TCollection::StaticClass(), MakeCollection);
    rtl::RegisterClassFactory(rtl::TCollectionItem::StaticClass(), Make<rtl::TCollectionItem>);
    rtl::RegisterClassFactory(rtl::TStringList::StaticClass(), Make<rtl::TStringList>);
    rtl::RegisterClassFactory(rtl::TComponent::StaticClass(), Make<rtl::TComponent>);
}
