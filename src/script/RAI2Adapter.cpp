/*
 * Keeps the registry of what the host offers to scripts and resolves names against it at run time.
 * The Declare methods append entries to one list per kind. GetValue and SetValue choose a path by
 * what stands before the dot (object, class reference, record, automation object or nothing),
 * search the matching lists, check the arguments and run the entry's callback. A name that stays
 * unanswered falls through to script variables, script units and finally the hooks. Some lists are
 * searched by bisection, so declaring into them clears FSorted and the next look-up sorts them
 * again.
 */
#include "script/RAI2Adapter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "rtl/LiveObjects.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Automation.h"
#include "script/RAI2Dll.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Expression.h"
#include "script/RAI2WriteScope.h"

void TParamKinds::Assign(const TVarKind* kinds, size_t count)
{
    // The count is kept uncut while the copy below stops at the size of FKinds. ToArray depends on
    // this: it sees that more than MaxArgs kinds were given and raises, where a shortened count
    // would drop the extra ones silently.
    FCount = count;
    std::copy_n(kinds, std::min(count, FKinds.size()), FKinds.begin());
}

TKindArray TParamKinds::ToArray() const
{
    if (FCount > MaxArgs)
        RaiseRangeError();
    // The braces zero the whole array, so the places after FCount hold a defined kind and not
    // leftovers.
    TKindArray kinds{};
    std::copy_n(FKinds.begin(), FCount, kinds.begin());
    return kinds;
}

// ---- TRAI2IdentiferList ------------------------------------------------------

void TRAI2IdentiferList::SortIdentifiers()
{
    // The sort must be stable. Entries of the same name stay in the order they were declared, and
    // SelectMethod and GetBareName both let the first one win. Entries declared after a sort are
    // appended, so they also come after their older namesakes at the next one.
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
        return rtl::CompareText(a->Name, b->Name) < 0;
    });
}

// Bisects, so the list must already be in CompareText order, which SortAll provides for the lists
// searched this way. On success the index is the first entry of that name, from which RunEnd can
// walk the rest. On a miss it is the place where the name would be inserted and may equal Count,
// so it must not be used to read an entry.
bool TRAI2IdentiferList::FindIdentifier(std::string_view identifier, int& index) const
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), identifier,
                                     [](const auto& entry, std::string_view name) {
                                         return rtl::CompareText(entry->Name, name) < 0;
                                     });
    index = static_cast<int>(it - FItems.begin());
    return it != FItems.end() && rtl::SameText((*it)->Name, identifier);
}

// Walks the list in its present order and needs no sorting. It serves the lists SortAll leaves
// alone, where the entry declared first wins.
TRAI2Identifer* TRAI2IdentiferList::FindFirst(std::string_view identifier) const
{
    for (const auto& entry : FItems)
        if (rtl::SameText(entry->Name, identifier))
            return entry.get();
    return nullptr;
}

// Searches from the end, so a later declaration hides an earlier one of the same name. An empty
// unit name matches entries of every unit.
TRAI2Identifer* TRAI2IdentiferList::FindIdentifierBackwards(std::string_view unitName,
                                                            std::string_view identifier) const
{
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if (rtl::SameText((*it)->Name, identifier) &&
            (unitName.empty() || rtl::SameText((*it)->UnitName, unitName)))
            return it->get();
    return nullptr;
}

// ---- Argument check ----------------------------------------------------------

void CheckArgs(TArgs& args, int paramCount, const TKindArray& paramTypes, TRAI2Expression* caller)
{
    // A count of -1 accepts any number of arguments. The return comes before Types and HasVars are
    // set, so for such a method both keep what the caller left in them.
    if (paramCount == -1)
        return;
    if (args.Count > paramCount)
        RaiseScriptError(ieTooManyParams, -1);
    if (args.Count < paramCount)
        RaiseScriptError(ieNotEnoughParams, -1);
    args.HasVars = false;
    args.Types = paramTypes;
    // Only an argument that has a variable name and meets a by-reference parameter counts here.
    // With declared kinds (varInteger, varInteger | varByRef) and a call f(a, b), only b sets
    // HasVars. A named constant in that place raises, but only a caller can tell that a name is
    // constant, so without one that test is left out.
    for (int i = 0; i < args.Count; ++i)
        if (!args.VarNames[i].empty() && (args.Types[i] & varByRef)) {
            if (caller && caller->IsConstant(args.VarNames[i]))
                RaiseScriptError(ieConstantAssigned, -1, args.VarNames[i]);
            args.HasVars = true;
        }
}

// ---- Declaration -------------------------------------------------------------

namespace {

void CheckParamCount(int paramCount)
{
    // Runs before the count is narrowed to int8_t or used with the fixed argument arrays. The
    // lowest value, -1, is the mark for any number of arguments, and the highest is one below
    // MaxArgs.
    if (paramCount < -1 || paramCount > MaxArgs - 1)
        RaiseRangeError();
}

// Ancestors above Cls; -1 for none.
int ClassDepth(rtl::TClass cls)
{
    int depth = -1;
    for (; cls; cls = cls->Parent)
        ++depth;
    return depth;
}

// Gives null for nil, for an object that is no longer there and for values that are neither object
// nor class reference. SelectMethod takes a null class as no match, so the callers need no test of
// their own.
rtl::TClass ClassOf(const Variant& obj, TVarKind objTyp)
{
    if (objTyp == varObject) {
        const rtl::TObject* o = VariantToObject(obj);
        return o ? o->ClassType() : nullptr;
    }
    return objTyp == varClass ? VariantToClass(obj) : nullptr;
}

// Among entries [first, last) of List, the method for Cls of the most derived
// class that matches: exactly when Exact, else by inheritance; only class
// members when ClassMembers. The first entry wins among equals. Setters need
// SetFunc, the others Func.
TRAI2Method* SelectMethod(const TRAI2IdentiferList& list, int first, int last, rtl::TClass cls,
                          bool exact, bool setter, bool classMembers)
{
    TRAI2Method* best = nullptr;
    // Starts below the depth of a root class, which is 0, so that an entry declared for the root
    // can still be chosen.
    int bestDepth = -1;
    if (!cls)
        return nullptr;
    for (int i = first; i < last; ++i) {
        auto* m = static_cast<TRAI2Method*>(list[i]);
        // An entry without the wanted callback is passed over here, so callers may run Func or
        // SetFunc of the result without testing it again.
        if ((setter ? !m->SetFunc : !m->Func) || (classMembers && !m->ClassMember))
            continue;
        if (exact ? m->ClassType != cls : !rtl::TObject::ClassInheritsFrom(cls, m->ClassType))
            continue;
        const int depth = ClassDepth(m->ClassType);
        // The strict comparison lets the first entry win at equal depth. With classes A, B from A
        // and C from B, an object of C and entries for A (depth 0) and B (depth 1), B replaces A
        // whichever comes first, while a second entry for B changes nothing.
        if (depth > bestDepth) {
            best = m;
            bestDepth = depth;
        }
    }
    return best;
}

// The end of the run of Name starting at First.
int RunEnd(const TRAI2IdentiferList& list, int first, std::string_view name)
{
    // When the entry at First has another name, the loop ends at once and the run is empty, so the
    // result equals First.
    int last = first;
    while (last < list.Count() && rtl::SameText(list[last]->Name, name))
        ++last;
    return last;
}

} // namespace

TRAI2Adapter::TRAI2Adapter(rtl::TObject* owner) : FOwner(owner) {}

// The qualified call states which Clear runs. During destruction the derived part is already gone,
// so an override there could not be reached.
TRAI2Adapter::~TRAI2Adapter() { TRAI2Adapter::Clear(); }

void TRAI2Adapter::ClearSource()
{
    // Removes what came from scripts and leaves the host's declarations in place. None of these
    // lists is among those SortAll orders, so FSorted stays as it is.
    SrcUnitList.Clear();
    SrcFunList.Clear();
    SrcVarList.Clear();
    SrcClassList.Clear();
}

void TRAI2Adapter::ClearHost()
{
    // Clearing drops only the registry's share of each entry. A record value made by NewRecord
    // holds its type through RecordDef, so its fields stay readable afterwards. Plain TRAI2Method
    // pointers, such as those from BareFunction, carry no share and must not be kept past this
    // point.
    for (TRAI2IdentiferList* list : {&ExtUnitList, &GetList, &SetList, &IGetList, &ISetList, &DGetList,
                                     &DSetList, &DirectGetList, &ClassList, &ConstList, &FunList,
                                     &RecList, &RecGetList, &RecSetList, &ExtFunList, &EventList,
                                     &FunctionNamePropertyList})
        list->Clear();
    GetHooks.clear();
    SetHooks.clear();
    BumpRegistryGeneration();
}

void TRAI2Adapter::SortAll()
{
    // These are the lists that FindIdentifier bisects, and one flag covers them all. A list newly
    // searched that way must be added here, and its Declare method must clear FSorted, or look-ups
    // will miss entries that exist.
    for (TRAI2IdentiferList* list : {&ConstList, &ClassList, &FunList, &GetList, &SetList, &IGetList, &ISetList})
        list->SortIdentifiers();
    FSorted = true;
}

void TRAI2Adapter::Clear()
{
    ClearSource();
    ClearHost();
}

// Fills the part common to all method entries and appends the entry to the list; the caller then
// sets the callback through the returned pointer. The entry comes in ready-made so that a derived
// kind such as TRAI2DMethod can be passed. The two checks that can raise come first, so a refused
// declaration adds nothing.
TRAI2Method* TRAI2Adapter::NewMethod(TRAI2IdentiferList& list, std::shared_ptr<TRAI2Method> entry,
                                     rtl::TClass classType, const std::string& name, int paramCount,
                                     const TParamKinds& paramTypes, TVarKind resultType, void* data)
{
    CheckParamCount(paramCount);
    entry->ParamTypes = paramTypes.ToArray();
    entry->ClassType = classType;
    entry->Name = name;
    entry->ParamCount = static_cast<int8_t>(paramCount);
    entry->ResultType = resultType;
    entry->Data = data;
    // Taken before the move, which leaves the shared pointer empty. The list keeps the entry
    // alive, so the plain pointer stays good for the caller.
    TRAI2Method* m = entry.get();
    list.Add(std::move(entry));
    return m;
}

void TRAI2Adapter::DeclareSourceUnit(const std::string& name, const std::string& source,
                                     const std::string& usesList, void* data)
{
    auto* unit = static_cast<TRAI2SrcUnit*>(SrcUnitList.FindFirst(name));
    // The first declaration that brings source text wins and later ones are ignored. A unit
    // declared with empty source is only a placeholder: its entry is reused and filled in below,
    // so pointers to it stay valid.
    if (unit && !unit->Source.empty())
        return;
    TNameArray uses;
    size_t start = 0;
    // Splits the list at commas and trims each name: "A, B" gives uses[0] = "A" and uses[1] = "B".
    // An empty piece ends the list, so "A,,B" yields only "A", and an empty string yields nothing.
    // After a trailing comma, start equals the length, for which substr still returns an empty
    // piece.
    for (int i = 0;; ++i) {
        const size_t comma = usesList.find(',', start);
        std::string piece = rtl::Trim(std::string_view(usesList).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        if (piece.empty())
            break;
        if (i >= MaxArgs)
            RaiseRangeError();
        uses[i] = std::move(piece);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The entry is made or changed only after the whole uses list has been read, so a list with
    // too many names raises without leaving a half-filled unit behind.
    if (!unit) {
        auto entry = std::make_shared<TRAI2SrcUnit>();
        unit = entry.get();
        SrcUnitList.Add(std::move(entry));
    }
    unit->Name = name;
    unit->Source = source;
    unit->Data = data;
    unit->UsesList = std::move(uses);
}

void TRAI2Adapter::DeclareExternalUnit(const std::string& name, void* data)
{
    auto entry = std::make_shared<TRAI2Identifer>();
    entry->Name = name;
    entry->Data = data;
    ExtUnitList.Add(std::move(entry));
}

void TRAI2Adapter::DeclareClass(const std::string&, rtl::TClass classType, const std::string& name,
                                void* data)
{
    auto entry = std::make_shared<TRAI2Class>();
    entry->ClassType = classType;
    entry->Name = name;
    entry->Data = data;
    ClassList.Add(std::move(entry));
    // ClassList is bisected by GetBareName, and the entry just appended may be out of order.
    FSorted = false;
}

void TRAI2Adapter::DeclareGetter(rtl::TClass classType, const std::string& name, TRAI2GetFunc func,
                                 int paramCount, const TParamKinds& paramTypes, TVarKind resultType,
                                 void* data)
{
    TRAI2Method* m = NewMethod(GetList, std::make_shared<TRAI2Method>(), classType, name, paramCount,
                               paramTypes, resultType, data);
    m->Func = func;
    // Only the constructor itself; CreateForm, CreateHandle or CreatedBy are
    // members of objects. Other constructors are declared as class members.
    m->ClassMember = rtl::SameText(name, "Create");
    FSorted = false;
}

void TRAI2Adapter::DeclareClassGetter(rtl::TClass classType, const std::string& name, TRAI2GetFunc func,
                                      int paramCount, const TParamKinds& paramTypes, TVarKind resultType,
                                      void* data)
{
    TRAI2Method* m = NewMethod(GetList, std::make_shared<TRAI2Method>(), classType, name, paramCount,
                               paramTypes, resultType, data);
    // Callback and class-member mark are set on the entry already in the list. Both are read when
    // SelectMethod chooses: a class reference finds only entries with ClassMember set, while an
    // object finds them with or without it.
    m->Func = func;
    m->ClassMember = true;
    FSorted = false;
}

void TRAI2Adapter::DeclareSetter(rtl::TClass classType, const std::string& name, TRAI2SetFunc func,
                                 int paramCount, const TParamKinds& paramTypes, void* data)
{
    NewMethod(SetList, std::make_shared<TRAI2Method>(), classType, name, paramCount, paramTypes,
              varEmpty, data)->SetFunc = func;
    FSorted = false;
}

void TRAI2Adapter::DeclareIndexedGetter(rtl::TClass classType, const std::string& name,
                                        TRAI2GetFunc func, int paramCount,
                                        const TParamKinds& paramTypes, TVarKind resultType, void* data)
{
    NewMethod(IGetList, std::make_shared<TRAI2Method>(), classType, name, paramCount, paramTypes,
              resultType, data)->Func = func;
    FSorted = false;
}

void TRAI2Adapter::DeclareIndexedSetter(rtl::TClass classType, const std::string& name,
                                        TRAI2SetFunc func, int paramCount,
                                        const TParamKinds& paramTypes, void* data)
{
    NewMethod(ISetList, std::make_shared<TRAI2Method>(), classType, name, paramCount, paramTypes,
              varEmpty, data)->SetFunc = func;
    FSorted = false;
}

void TRAI2Adapter::DeclareDefaultIndexedGetter(rtl::TClass classType, TRAI2GetFunc func, int paramCount,
                                               const TParamKinds& paramTypes, TVarKind resultType,
                                               void* data)
{
    // Default indexed entries have no name. DefaultIndexed scans the whole list for them by class,
    // so the order does not matter and FSorted is left alone.
    NewMethod(DGetList, std::make_shared<TRAI2Method>(), classType, {}, paramCount, paramTypes,
              resultType, data)->Func = func;
}

void TRAI2Adapter::DeclareDefaultIndexedSetter(rtl::TClass classType, TRAI2SetFunc func, int paramCount,
                                               const TParamKinds& paramTypes, void* data)
{
    NewMethod(DSetList, std::make_shared<TRAI2Method>(), classType, {}, paramCount, paramTypes,
              varEmpty, data)->SetFunc = func;
}

namespace {

// The callbacks that only read their arguments, with whether they set their
// result and their form reading values where they stand.
struct TArgumentReader {
    bool SetsResult = false;
    TRAI2ValuesFunc Values = nullptr;
};
std::unordered_map<TRAI2GetFunc, TArgumentReader>& ArgumentReaders()
{
    // Built on the first call, so a callback can be marked even while other static objects are
    // still being initialized.
    static std::unordered_map<TRAI2GetFunc, TArgumentReader> readers;
    return readers;
}

std::unordered_set<TRAI2GetFunc>& ContainedCallbacks()
{
    static std::unordered_set<TRAI2GetFunc> contained;
    return contained;
}

} // namespace

// The mark has to be made before the function is declared, because DeclareFunction copies it into
// the entry. Marking a callback later does not reach entries that already exist.
void MarkContained(TRAI2GetFunc func) { ContainedCallbacks().insert(func); }

void MarkArgumentReader(TRAI2GetFunc func, bool setsResult, TRAI2ValuesFunc values)
{
    // Marking the same callback again replaces its earlier description.
    ArgumentReaders()[func] = TArgumentReader{setsResult, values};
}

bool IsArgumentReader(TRAI2GetFunc func, bool& setsResult, TRAI2ValuesFunc& values)
{
    const auto it = ArgumentReaders().find(func);
    const bool found = it != ArgumentReaders().end();
    // Both outputs are written on a miss as well, as false and null. DeclareFunction can therefore
    // pass the fields of the entry itself and finds them defined either way.
    setsResult = found && it->second.SetsResult;
    values = found ? it->second.Values : nullptr;
    return found;
}

void TRAI2Adapter::DeclareFunction(const std::string&, const std::string& name, TRAI2GetFunc func,
                                   int paramCount, const TParamKinds& paramTypes, TVarKind resultType,
                                   void* data)
{
    // Plain functions belong to no class, hence the null class. They are found by name alone and
    // never pass through SelectMethod, which needs a class to compare.
    TRAI2Method* m = NewMethod(FunList, std::make_shared<TRAI2Method>(), nullptr, name, paramCount, paramTypes,
                               resultType, data);
    m->Func = func;
    m->ReadsArgs = IsArgumentReader(func, m->SetsResult, m->ValuesFunc);
    m->Contained = ContainedCallbacks().count(func) > 0;
    FSorted = false;
}

void TRAI2Adapter::DeclareDirectGetter(rtl::TClass classType, const std::string& name,
                                       TRAI2DirectCode code, int paramCount,
                                       const TParamKinds& paramTypes, TVarKind resultType,
                                       uint8_t callConvention, void* data)
{
    auto entry = std::make_shared<TRAI2DMethod>();
    entry->Code = code;
    // The result kind of a direct call is kept apart from ResultType, which NewMethod sets to
    // varEmpty here. GetDirect reads DirectResultType to turn the raw 32-bit result into a value.
    entry->DirectResultType = resultType;
    entry->CallConvention = callConvention;
    NewMethod(DirectGetList, std::move(entry), classType, name, paramCount, paramTypes, varEmpty, data);
}

namespace {

// Bytes and alignment of a stored field kind; 0 for a kind not stored.
size_t FieldSize(TVarKind kind)
{
    // These sizes must agree with the types ReadField and WriteField copy: a Boolean, for one, is
    // stored in four bytes. Changing one side alone would make the layout check accept fields that
    // overlap when written.
    switch (kind) {
    case varSmallint: return sizeof(int16_t);
    case varInteger:
    case varBoolean: return sizeof(int32_t);
    case varDouble:
    case varDate: return sizeof(double);
    case varString: return sizeof(std::string);
    default: return 0;
    }
}

size_t FieldAlign(TVarKind kind) { return kind == varString ? alignof(std::string) : FieldSize(kind); }

// Every stored field lies inside the block, aligned, and apart from the others.
void CheckRecordLayout(int32_t recordSize, std::span<const TRAI2RecField> fields)
{
    if (recordSize < 0)
        RaiseRangeError();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TRAI2RecField& f = fields[i];
        const size_t size = FieldSize(f.Typ);
        // Kinds that are not stored take no part in the layout, so their offsets are not checked.
        // FieldAddress refuses them when a script names such a field.
        if (size == 0)
            continue;
        // The sign is tested first because the later terms are computed unsigned. In a record of
        // 12 bytes an integer at offset 8 passes, since 8 + 4 = 12, while at offset 10 it fails on
        // alignment, since 10 % 4 is 2.
        if (f.Offset < 0 || f.Offset % FieldAlign(f.Typ) != 0 ||
            static_cast<size_t>(f.Offset) + size > static_cast<size_t>(recordSize))
            RaiseRangeError();
        for (size_t j = 0; j < i; ++j) {
            const TRAI2RecField& g = fields[j];
            const size_t other = FieldSize(g.Typ);
            // Two ranges overlap when each starts before the other ends. An integer at 0 and a
            // smallint at 2 give 2 < 4 and 0 < 4 and raise; with the smallint at 4 the first test
            // is false, so neighbours may touch. The 64-bit sums cannot overflow, and j < i tests
            // each pair once.
            if (other != 0 && f.Offset < g.Offset + static_cast<int64_t>(other) &&
                g.Offset < f.Offset + static_cast<int64_t>(size))
                RaiseRangeError();
        }
    }
}

} // namespace

void TRAI2Adapter::DeclareRecord(const std::string&, const std::string& name, int32_t recordSize,
                                 std::span<const TRAI2RecField> fields, TRAI2RecCreate createProc,
                                 TRAI2RecDestroy destroyProc, TRAI2RecCopy copyProc, void* data)
{
    // Tested before the copy below, which writes into the fixed array of the entry. The layout is
    // checked before the entry exists, so a bad record leaves RecList unchanged.
    if (fields.size() > MaxRecordFields)
        RaiseRangeError();
    CheckRecordLayout(recordSize, fields);
    auto entry = std::make_shared<TRAI2Record>();
    entry->Name = name;
    entry->Data = data;
    entry->RecordSize = recordSize;
    entry->FieldCount = static_cast<int32_t>(fields.size());
    std::copy(fields.begin(), fields.end(), entry->Fields.begin());
    entry->CreateProc = createProc;
    entry->DestroyProc = destroyProc;
    entry->CopyProc = copyProc;
    RecList.Add(std::move(entry));
}

namespace {

// Returns a share of the entry and not a plain pointer, so a record value can keep its type alive
// after the registry is cleared. The first declaration of a name wins.
std::shared_ptr<const TRAI2Record> FindRecordType(const TRAI2IdentiferList& records, std::string_view name)
{
    for (int i = 0; i < records.Count(); ++i)
        if (rtl::SameText(records[i]->Name, name))
            return std::static_pointer_cast<const TRAI2Record>(records.Item(i));
    return nullptr;
}

std::shared_ptr<TRAI2RecMethod> NewRecordMethod(const TRAI2IdentiferList& records, const std::string& unitName,
                                                const std::string& recordName, const std::string& name,
                                                int paramCount, const TParamKinds& paramTypes,
                                                TVarKind resultType, void* data)
{
    CheckParamCount(paramCount);
    auto entry = std::make_shared<TRAI2RecMethod>();
    entry->ParamTypes = paramTypes.ToArray();
    entry->UnitName = unitName;
    entry->Name = name;
    entry->Data = data;
    // The record is bound by name at this moment, so it has to be declared before its getters and
    // setters. For an unknown name the pointer stays null, and SameRecord then never matches the
    // entry.
    entry->Record = FindRecordType(records, recordName);
    entry->ParamCount = static_cast<int8_t>(paramCount);
    entry->ResultType = resultType;
    return entry;
}

} // namespace

void TRAI2Adapter::DeclareRecordGetter(const std::string& unitName, const std::string& recordName,
                                       const std::string& name, TRAI2GetFunc func, int paramCount,
                                       const TParamKinds& paramTypes, TVarKind resultType, void* data)
{
    auto entry = NewRecordMethod(RecList, unitName, recordName, name, paramCount, paramTypes, resultType, data);
    entry->Func = func;
    RecGetList.Add(std::move(entry));
}

void TRAI2Adapter::DeclareRecordSetter(const std::string& unitName, const std::string& recordName,
                                       const std::string& name, TRAI2SetFunc func, int paramCount,
                                       const TParamKinds& paramTypes, void* data)
{
    auto entry = NewRecordMethod(RecList, unitName, recordName, name, paramCount, paramTypes, varEmpty, data);
    entry->SetFunc = func;
    RecSetList.Add(std::move(entry));
}

void TRAI2Adapter::DeclareConstant(const std::string&, const std::string& name, const Variant& value,
                                   void* data)
{
    auto entry = std::make_shared<TRAI2Const>();
    entry->Name = name;
    entry->Value = value;
    entry->Data = data;
    ConstList.Add(std::move(entry));
    FSorted = false;
}

void TRAI2Adapter::DeclareDllFunction(const std::string& unitName, const std::string& name,
                                      int32_t moduleHandle, const std::string& dllName,
                                      const std::string& exportName, int32_t exportIndex,
                                      int paramCount, const TParamKinds& paramTypes,
                                      TVarKind resultType, void* data)
{
    CheckParamCount(paramCount);
    auto entry = std::make_shared<TRAI2ExtFun>();
    entry->FunDesc.ParamTypes = paramTypes.ToArray();
    entry->UnitName = unitName;
    entry->Name = name;
    entry->Data = data;
    // Only noted here; nothing is loaded or called. GetBareName hands the entry to CallDllFunction
    // when a script uses the name.
    entry->ModuleHandle = moduleHandle;
    entry->DllName = dllName;
    entry->ExportName = exportName;
    entry->ExportIndex = exportIndex;
    entry->FunDesc.UnitName = unitName;
    entry->FunDesc.ParamCount = paramCount;
    entry->FunDesc.ResultType = resultType;
    ExtFunList.Add(std::move(entry));
}

void TRAI2Adapter::DeclareScriptFunction(const std::string& unitName, const std::string& name,
                                         int32_t posBeg, int32_t posEnd, int paramCount,
                                         const TParamKinds& paramTypes,
                                         std::span<const std::string> paramNames, TVarKind resultType,
                                         void* data)
{
    CheckParamCount(paramCount);
    // The names go into a fixed array of the description, so their number is limited separately
    // from paramCount. The two are not compared with each other.
    if (paramNames.size() > MaxArgs)
        RaiseRangeError();
    auto entry = std::make_shared<TRAI2SrcFun>();
    TRAI2FunDesc& d = entry->FunDesc;
    d.ParamTypes = paramTypes.ToArray();
    std::copy(paramNames.begin(), paramNames.end(), d.ParamNames.begin());
    entry->UnitName = d.UnitName = unitName;
    entry->Name = d.Name = name;
    entry->Data = data;
    d.ParamCount = paramCount;
    d.ResultType = resultType;
    d.PosBeg = posBeg;
    d.PosEnd = posEnd;
    // Declaring a function again appends a second entry. FindScriptFunction searches from the end,
    // so the newer one is used from then on.
    SrcFunList.Add(std::move(entry));
}

void TRAI2Adapter::DeclareEventType(const std::string& unitName, const std::string& name,
                                    rtl::TClass eventClass, TRAI2EventCode code, void* data)
{
    auto entry = std::make_shared<TRAI2EventDesc>();
    entry->UnitName = unitName;
    entry->Name = name;
    entry->Data = data;
    entry->EventClass = eventClass;
    entry->Code = code;
    EventList.Add(std::move(entry));
}

void TRAI2Adapter::DeclareFunctionNameProperty(const std::string& unitName, rtl::TClass classType,
                                               const std::string& name, void* data)
{
    auto entry = std::make_shared<TRAI2Class>();
    entry->UnitName = unitName;
    entry->ClassType = classType;
    entry->Name = name;
    entry->Data = data;
    FunctionNamePropertyList.Add(std::move(entry));
}

void TRAI2Adapter::DeclareVariable(const std::string& unitName, const std::string& name,
                                   const std::string& typeName, TVarKind kind, const Variant& value)
{
    SrcVarList.AddVar(unitName, name, value, kind, typeName);
}

void TRAI2Adapter::AddGetHook(TRAI2GetValue hook)
{
    // Hooks are asked in the order they were added, and the first one that reports done ends the
    // search.
    GetHooks.push_back(std::move(hook));
    BumpRegistryGeneration();
}

void TRAI2Adapter::AddSetHook(TRAI2SetValue hook)
{
    SetHooks.push_back(std::move(hook));
    BumpRegistryGeneration();
}

namespace {

// Hands a row's signature to the entry its declaration added; an adapter
// that only records declarations adds none.
void KeepSignature(TRAI2IdentiferList& list, int before, const char* signature)
{
    // The declaration appends, so its entry is the last one as long as no sort has happened since.
    // This must therefore follow the declaration directly; after SortAll the last place could
    // belong to another method.
    if (signature && list.Count() > before)
        static_cast<TRAI2Method*>(list[list.Count() - 1])->Signature = signature;
}

} // namespace

void TRAI2Adapter::DeclareFunctions(const std::string& unitName, std::span<const TRAI2FunctionRow> rows)
{
    for (const TRAI2FunctionRow& r : rows) {
        const int before = FunList.Count();
        DeclareFunction(unitName, r.Name, r.Func, r.ParamCount, r.ParamTypes, r.ResultType);
        KeepSignature(FunList, before, r.Signature);
    }
}

void TRAI2Adapter::DeclareConstants(const std::string& unitName, std::span<const TRAI2ConstantRow> rows)
{
    for (const TRAI2ConstantRow& r : rows)
        DeclareConstant(unitName, r.Name, r.Value);
}

void TRAI2Adapter::DeclareMethods(rtl::TClass classType, std::span<const TRAI2MethodRow> rows)
{
    for (const TRAI2MethodRow& r : rows) {
        // Takes the count, declares and passes on the signature in one step. The list given must
        // be the one the declaration appends to: class getters, for example, go to GetList
        // together with the plain ones.
        const auto declare = [&](TRAI2IdentiferList& list, auto declaration) {
            const int before = list.Count();
            declaration();
            KeepSignature(list, before, r.Signature);
        };
        switch (r.Kind) {
        case TRAI2MethodKind::Getter:
            declare(GetList, [&] { DeclareGetter(classType, r.Name, r.Func, r.ParamCount, r.ParamTypes, r.ResultType); });
            break;
        case TRAI2MethodKind::Setter:
            declare(SetList, [&] { DeclareSetter(classType, r.Name, r.SetFunc, r.ParamCount, r.ParamTypes); });
            break;
        case TRAI2MethodKind::IndexedGetter:
            declare(IGetList,
                    [&] { DeclareIndexedGetter(classType, r.Name, r.Func, r.ParamCount, r.ParamTypes, r.ResultType); });
            break;
        case TRAI2MethodKind::IndexedSetter:
            declare(ISetList, [&] { DeclareIndexedSetter(classType, r.Name, r.SetFunc, r.ParamCount, r.ParamTypes); });
            break;
        case TRAI2MethodKind::ClassGetter:
            declare(GetList,
                    [&] { DeclareClassGetter(classType, r.Name, r.Func, r.ParamCount, r.ParamTypes, r.ResultType); });
            break;
        case TRAI2MethodKind::DefaultIndexedGetter:
            declare(DGetList,
                    [&] { DeclareDefaultIndexedGetter(classType, r.Func, r.ParamCount, r.ParamTypes, r.ResultType); });
            break;
        case TRAI2MethodKind::DefaultIndexedSetter:
            declare(DSetList, [&] { DeclareDefaultIndexedSetter(classType, r.SetFunc, r.ParamCount, r.ParamTypes); });
            break;
        }
    }
}

void TRAI2Adapter::Assign(const TRAI2Adapter& source)
{
    // Without this test the loops below would not end: each declaration would lengthen the list
    // being walked, and Count is read again on every round.
    if (&source == this)
        return;
    // The entries are declared anew, so both adapters hold separate ones and the parameter checks
    // run again. They are added to what this adapter already has, as nothing is cleared first.
    // Script units, functions, variables and classes are not copied.
    const auto methods = [](const TRAI2IdentiferList& list, auto declare) {
        for (int i = 0; i < list.Count(); ++i)
            declare(*static_cast<const TRAI2Method*>(list[i]));
    };
    methods(source.GetList, [&](const TRAI2Method& m) {
        // The two kinds share one list and are told apart by the mark alone. DeclareGetter sets it
        // only for the name Create, so a class member of any other name would lose it if declared
        // that way.
        if (m.ClassMember)
            DeclareClassGetter(m.ClassType, m.Name, m.Func, m.ParamCount, m.ParamTypes, m.ResultType, m.Data);
        else
            DeclareGetter(m.ClassType, m.Name, m.Func, m.ParamCount, m.ParamTypes, m.ResultType, m.Data);
    });
    methods(source.SetList, [&](const TRAI2Method& m) {
        DeclareSetter(m.ClassType, m.Name, m.SetFunc, m.ParamCount, m.ParamTypes, m.Data);
    });
    methods(source.IGetList, [&](const TRAI2Method& m) {
        DeclareIndexedGetter(m.ClassType, m.Name, m.Func, m.ParamCount, m.ParamTypes, m.ResultType, m.Data);
    });
    methods(source.ISetList, [&](const TRAI2Method& m) {
        DeclareIndexedSetter(m.ClassType, m.Name, m.SetFunc, m.ParamCount, m.ParamTypes, m.Data);
    });
    methods(source.DGetList, [&](const TRAI2Method& m) {
        DeclareDefaultIndexedGetter(m.ClassType, m.Func, m.ParamCount, m.ParamTypes, m.ResultType, m.Data);
    });
    methods(source.DSetList, [&](const TRAI2Method& m) {
        DeclareDefaultIndexedSetter(m.ClassType, m.SetFunc, m.ParamCount, m.ParamTypes, m.Data);
    });
    methods(source.DirectGetList, [&](const TRAI2Method& m) {
        // The cast holds because DeclareDirectGetter, which fills this list, puts a TRAI2DMethod
        // in it.
        const auto& d = static_cast<const TRAI2DMethod&>(m);
        DeclareDirectGetter(d.ClassType, d.Name, d.Code, d.ParamCount, d.ParamTypes, d.DirectResultType,
                            d.CallConvention, d.Data);
    });
    methods(source.FunList, [&](const TRAI2Method& m) {
        DeclareFunction({}, m.Name, m.Func, m.ParamCount, m.ParamTypes, m.ResultType, m.Data);
    });
    for (int i = 0; i < source.ExtUnitList.Count(); ++i)
        DeclareExternalUnit(source.ExtUnitList[i]->Name, source.ExtUnitList[i]->Data);
    for (int i = 0; i < source.ClassList.Count(); ++i) {
        const auto* c = static_cast<const TRAI2Class*>(source.ClassList[i]);
        DeclareClass({}, c->ClassType, c->Name, c->Data);
    }
    for (int i = 0; i < source.ConstList.Count(); ++i) {
        const auto* c = static_cast<const TRAI2Const*>(source.ConstList[i]);
        DeclareConstant({}, c->Name, c->Value, c->Data);
    }
    // Records go ahead of their getters and setters, because NewRecordMethod looks the record up
    // by name in this adapter's own RecList. In the other order the copies would be bound to no
    // record.
    for (int i = 0; i < source.RecList.Count(); ++i) {
        const auto* r = static_cast<const TRAI2Record*>(source.RecList[i]);
        DeclareRecord({}, r->Name, r->RecordSize,
                      std::span<const TRAI2RecField>(r->Fields.data(), r->FieldCount), r->CreateProc,
                      r->DestroyProc, r->CopyProc, r->Data);
    }
    for (int i = 0; i < source.RecGetList.Count(); ++i) {
        const auto* m = static_cast<const TRAI2RecMethod*>(source.RecGetList[i]);
        DeclareRecordGetter(m->UnitName, m->Record ? m->Record->Name : std::string(), m->Name, m->Func,
                            m->ParamCount, m->ParamTypes, m->ResultType, m->Data);
    }
    for (int i = 0; i < source.RecSetList.Count(); ++i) {
        const auto* m = static_cast<const TRAI2RecMethod*>(source.RecSetList[i]);
        DeclareRecordSetter(m->UnitName, m->Record ? m->Record->Name : std::string(), m->Name, m->SetFunc,
                            m->ParamCount, m->ParamTypes, m->Data);
    }
    for (int i = 0; i < source.ExtFunList.Count(); ++i) {
        const auto* f = static_cast<const TRAI2ExtFun*>(source.ExtFunList[i]);
        DeclareDllFunction(f->FunDesc.UnitName, f->Name, f->ModuleHandle, f->DllName, f->ExportName,
                           f->ExportIndex, f->FunDesc.ParamCount, f->FunDesc.ParamTypes,
                           f->FunDesc.ResultType, f->Data);
    }
    for (int i = 0; i < source.EventList.Count(); ++i) {
        const auto* e = static_cast<const TRAI2EventDesc*>(source.EventList[i]);
        DeclareEventType(e->UnitName, e->Name, e->EventClass, e->Code, e->Data);
    }
    for (int i = 0; i < source.FunctionNamePropertyList.Count(); ++i) {
        const auto* p = static_cast<const TRAI2Class*>(source.FunctionNamePropertyList[i]);
        DeclareFunctionNameProperty(p->UnitName, p->ClassType, p->Name, p->Data);
    }
    for (const TRAI2GetValue& hook : source.GetHooks)
        AddGetHook(hook);
    for (const TRAI2SetValue& hook : source.SetHooks)
        AddSetHook(hook);
}

// ---- Look-up -----------------------------------------------------------------

void TRAI2Adapter::BeforeHostCall(TRAI2Expression*, TArgs&, void*) {}

TRAI2Method* TRAI2Adapter::FindMethod(const TRAI2IdentiferList& list, std::string_view name,
                                      const Variant& obj, TVarKind objTyp, bool classByInheritance)
{
    if (!FSorted)
        SortAll();
    int first;
    // From here on only the run of entries with this name matters; SelectMethod picks among them
    // by class.
    if (!list.FindIdentifier(name, first))
        return nullptr;
    // Recognized by the address of the list, so the caller must pass this adapter's own SetList or
    // ISetList; a copy would be searched for getters.
    const bool setter = &list == &SetList || &list == &ISetList;
    const bool onClass = objTyp == varClass;
    // An object matches entries of its class and all ancestors. A class reference matches only
    // class members, and only those declared for exactly that class unless the caller asks for
    // inheritance.
    return SelectMethod(list, first, RunEnd(list, first, name), ClassOf(obj, objTyp),
                        onClass && !classByInheritance, setter, onClass);
}

// Readies the arguments for the callback. Name and caller are set before BeforeHostCall so that it
// can see them, and the check comes last, so it also covers whatever BeforeHostCall changed in the
// arguments.
void TRAI2Adapter::PrepareCall(TRAI2Expression* expression, const TRAI2Method& method, TArgs& args)
{
    args.Identifier = method.Name;
    args.Caller = expression;
    BeforeHostCall(expression, args, method.Data);
    CheckArgs(args, method.ParamCount, method.ParamTypes, expression);
}

namespace {

TPropertyWriteScope WriteScope = nullptr;

template <class F>
void InWriteScope(F&& write)
{
    // The closure is passed by reference and lives on the caller's stack, so a scope function has
    // to run it before it returns and must not store it. With no scope set the write runs
    // directly.
    if (WriteScope)
        WriteScope(std::function<void()>(std::ref(write)));
    else
        write();
}

} // namespace

void TRAI2Adapter::CallMethod(TRAI2Expression* expression, const TRAI2Method& method, Variant& value,
                              TArgs& args)
{
    PrepareCall(expression, method, args);
    // A host object's method (or reader) runs as a write does: the errors
    // of the events it sets off go to the caller.
    if (args.ObjTyp == varObject || args.ObjTyp == varClass)
        InWriteScope([&] { method.Func(value, args); });
    else
        method.Func(value, args);
}

namespace {

// The object an object value names for a class-typed property; none for
// nil, an invalid pointer for a freed one.
rtl::TObject* PropertyObject(const Variant& value)
{
    if (value.Kind() != varObject) {
        VarAsType(value, varObject);  // only nil passes
        return nullptr;
    }
    if (value.Payload() == 0)
        return nullptr;
    rtl::TObject* obj = VariantToObject(value);
    if (!obj)
        RaiseInvalidPointer();
    return obj;
}

// A published property by its type kind; false for kinds not read this way.
bool ReadProperty(const rtl::TObject& obj, const rtl::TPropInfo& prop, Variant& value)
{
    using K = rtl::TTypeKind;
    // A false result means not handled and is no error: GetMember then tries the declared getters.
    // The same goes for the type kinds that reach the default case.
    if (!prop.Get)
        return false;
    rtl::TPropValue v;
    switch (prop.Kind) {
    case K::tkInteger:
    case K::tkEnumeration:
        prop.Get(&obj, v);
        value = Variant(static_cast<int32_t>(v.Ordinal));
        break;
    case K::tkChar:
    case K::tkWChar:
        prop.Get(&obj, v);
        value = Variant(std::string(1, static_cast<char>(v.Ordinal)));
        break;
    case K::tkFloat:
        prop.Get(&obj, v);
        value = Variant(v.Float);
        break;
    case K::tkString:
    case K::tkLString:
    case K::tkWString:
        prop.Get(&obj, v);
        value = Variant(std::move(v.Text));
        break;
    case K::tkSet:
        prop.Get(&obj, v);
        value = Variant::Set(static_cast<uint32_t>(v.Ordinal));
        break;
    case K::tkClass:
        prop.Get(&obj, v);
        ObjectToVariant(v.Object, value);
        break;
    default:
        return false;
    }
    // A Boolean property arrives as an enumeration, so the switch has made it an integer. The type
    // name turns it into a true Boolean value: ordinal 1 becomes True and 0 becomes False.
    if (prop.TypeName && rtl::SameText(prop.TypeName, "Boolean"))
        value = Variant(value.Payload() != 0);
    return true;
}

bool WriteProperty(rtl::TObject& obj, const rtl::TPropInfo& prop, const Variant& value)
{
    using K = rtl::TTypeKind;
    // As with ReadProperty, false hands the name on to the declared setters. It is returned only
    // while the object is still untouched.
    if (!prop.Set)
        return false;
    rtl::TPropValue v;
    switch (prop.Kind) {
    case K::tkInteger:
    case K::tkEnumeration:
        // Empty and Null are written as 0. A Boolean is brought to 1 or 0 whatever non-zero
        // payload it carries, and other values go through the integer conversion, which may raise
        // before the property is touched.
        v.Ordinal = value.IsEmpty() || value.IsNull() ? 0
                    : value.Kind() == varBoolean     ? (value.Payload() ? 1 : 0)
                                                     : VarToInteger(value);
        break;
    case K::tkChar:
    case K::tkWChar: {
        const std::string text = VarToString(value);
        // A character property takes the first byte of the text, and an empty text has none to
        // give. The unsigned cast keeps bytes above 127 positive: 0xE9 is stored as 233 and not as
        // -23.
        if (text.empty())
            RaiseRangeError();
        v.Ordinal = static_cast<unsigned char>(text[0]);
        break;
    }
    case K::tkFloat:
        v.Float = VarToDouble(value);
        break;
    case K::tkString:
    case K::tkLString:
    case K::tkWString:
        v.Text = VarToString(value);
        break;
    case K::tkSet:
        v.Ordinal = VariantToSet(value);
        break;
    case K::tkClass:
        v.Object = PropertyObject(value);
        break;
    default:
        return false;
    }
    prop.Set(&obj, v);
    return true;
}

// V cast to the class Cls: an object of it (or nil), or a class reference
// of it; anything else is an invalid cast, never an object made up.
Variant CastToClass(const Variant& v, rtl::TClass cls)
{
    switch (v.Kind()) {
    case varObject: {
        // nil fits every class and is returned unchanged. Any other object must still exist and
        // descend from the class, so a freed object raises a different error than one of the wrong
        // class.
        if (v.Payload() == 0)
            return v;
        const rtl::TObject* obj = VariantToObject(v);
        if (!obj)
            RaiseInvalidPointer();
        if (!obj->InheritsFrom(cls))
            RaiseInvalidCast();
        return v;
    }
    case varClass:
        if (v.Payload() != 0 && !rtl::TObject::ClassInheritsFrom(VariantToClass(v), cls))
            RaiseInvalidCast();
        return v;
    // The script word nil is a null pointer value, so casting it to a class has to be allowed
    // here. It comes back as a nil object; a pointer that is not null falls out of the switch and
    // raises.
    case varPointer:
        if (v.Payload() == 0)
            return Variant::Object(0);
        break;
    default:
        break;
    }
    RaiseInvalidCast();
}

// ---- record storage ----

const TRAI2RecField* FindField(const TRAI2Record& type, std::string_view name)
{
    for (int i = 0; i < type.FieldCount; ++i)
        if (rtl::SameText(type.Fields[i].Identifier, name))
            return &type.Fields[i];
    return nullptr;
}

char* FieldAddress(const TRAI2RecHolder& holder, const TRAI2RecField& field)
{
    if (!holder.Rec)
        RaiseScriptError(ieRecordRequired, -1);
    // The layout check passes over kinds that are not stored, so their offset may be anything.
    // Raising here keeps it from being used, and lets ReadField and WriteField do without a
    // default case.
    if (FieldSize(field.Typ) == 0)
        RaiseNotImplemented("record field '" + field.Identifier + "' of kind " +
                            rtl::IntToStr(KindNumber(field.Typ)));
    return static_cast<char*>(holder.Rec.get()) + field.Offset;
}

// The string was created in raw storage by placement new, and launder gives a pointer that may
// legally be used to reach it.
std::string& StringField(char* address) { return *std::launder(reinterpret_cast<std::string*>(address)); }

template <class T>
T LoadField(const char* address)
{
    // Copying the bytes avoids reading the raw block through a pointer of another type; StoreField
    // does the same in the other direction.
    T v;
    std::memcpy(&v, address, sizeof v);
    return v;
}

template <class T>
void StoreField(char* address, T v)
{
    std::memcpy(address, &v, sizeof v);
}

void ReadField(const TRAI2RecHolder& holder, const TRAI2RecField& field, Variant& value)
{
    char* p = FieldAddress(holder, field);
    switch (field.Typ) {
    case varSmallint: value = Variant::Smallint(LoadField<int16_t>(p)); break;
    case varInteger: value = Variant(LoadField<int32_t>(p)); break;
    case varBoolean: value = Variant(LoadField<int32_t>(p) != 0); break;
    case varDouble: value = Variant(LoadField<double>(p)); break;
    case varDate: value = Variant::Date(LoadField<double>(p)); break;
    case varString: value = Variant(StringField(p)); break;
    }
}

void WriteField(const TRAI2RecHolder& holder, const TRAI2RecField& field, const Variant& value)
{
    char* p = FieldAddress(holder, field);
    // Converted first: a value that does not convert leaves the field alone.
    const Variant v = ConvertToKind(value, field.Typ);
    switch (field.Typ) {
    case varSmallint: StoreField(p, static_cast<int16_t>(v.Payload())); break;
    case varInteger: StoreField(p, static_cast<int32_t>(v.Payload())); break;
    case varBoolean: StoreField(p, static_cast<int32_t>(v.Payload() ? 1 : 0)); break;
    case varDouble:
    case varDate: StoreField(p, v.FloatValue()); break;
    case varString: StringField(p) = v.Text(); break;
    }
}

// A zeroed block of the type's size whose string fields are empty strings;
// it takes them down again when the last value sharing it lets go.
std::shared_ptr<void> NewRecordBlock(const std::shared_ptr<const TRAI2Record>& type)
{
    const size_t unit = sizeof(std::max_align_t);
    // Rounds up to whole units so that the block is aligned for every field kind. With a unit of
    // 16 bytes a record of 20 takes (20 + 15) / 16 = 2 units, or 32 bytes. A record of size 0 is
    // counted as 1 byte and still gets one unit.
    const size_t units = (std::max<size_t>(type->RecordSize, 1) + unit - 1) / unit;
    auto* raw = new std::max_align_t[units];
    // Every byte, the padding of the element type included.
    std::memset(raw, 0, units * unit);
    char* base = reinterpret_cast<char*>(raw);
    // Zeroed bytes are not a valid std::string, so each one is constructed before anything reads
    // or assigns it.
    for (int i = 0; i < type->FieldCount; ++i)
        if (type->Fields[i].Typ == varString)
            new (base + type->Fields[i].Offset) std::string();
    // The deleter holds a share of the type because it needs the field list to find the strings.
    // The block can thus outlive the registry entry. Strings are destroyed first, then the memory
    // is released as the same array type it was allocated with.
    return std::shared_ptr<void>(raw, [type](void* block) {
        char* b = static_cast<char*>(block);
        for (int i = 0; i < type->FieldCount; ++i)
            if (type->Fields[i].Typ == varString)
                std::destroy_at(&StringField(b + type->Fields[i].Offset));
        delete[] static_cast<std::max_align_t*>(block);
    });
}

bool SameRecord(const TRAI2Record* entry, const TRAI2Record* type)
{
    // Comparing names as well lets a method still apply when the value is bound to another entry
    // of the same name, for example after the record was declared a second time.
    return entry && (entry == type || rtl::SameText(entry->Name, type->Name));
}

// Arguments of a direct call as 32-bit words, by declared kind.
int32_t DirectWord(const Variant& v, TVarKind kind, const std::string& name)
{
    switch (kind) {
    // Keeps the low 16 bits and widens them again with their sign: 70000 is passed as 70000 -
    // 65536 = 4464.
    case varSmallint: return static_cast<int16_t>(VarToInteger(v));
    case varInteger: return VarToInteger(v);
    case varBoolean: return VarToBoolean(v) ? 1 : 0;
    case varObject:
    case varPointer:
        // Objects and pointers pass their payload as it is, without a conversion that could refuse
        // them. Other kinds, such as a plain number, are converted to an integer.
        if (v.Kind() == varObject || v.Kind() == varPointer)
            return static_cast<int32_t>(v.Payload());
        return VarToInteger(v);
    default:
        RaiseScriptError(ieDirectArgumentType, -1, name);
    }
}

} // namespace

// Frees the object of an object value when the script owns it. Host
// objects, the interpreter's own (a handled exception, a unit entry, an
// event bridge) and class references are not the script's to free; a freed
// object's id is an invalid pointer; nil is nothing to free.
void FreeScriptObject(const Variant& obj, TVarKind objTyp)
{
    if (objTyp != varObject || obj.Kind() != varObject)
        RaiseScriptError(ieAccessDenied, -1, "Free");
    const auto id = static_cast<rtl::TObjectId>(obj.Payload());
    if (id == 0)
        return;
    rtl::TObjectOwner owner;
    // The owner is asked for by id and not through a pointer, so an object that is already gone is
    // noticed before anything touches it.
    if (!rtl::GetObjectOwner(id, owner))
        RaiseInvalidPointer();
    if (owner != rtl::TObjectOwner::Script)
        RaiseScriptError(ieAccessDenied, -1, "Free");
    rtl::FreeObject(rtl::FindObject(id));
}

// Chooses the path by the kind before the dot. Each path returns true once it has an answer;
// otherwise the name goes on to GetTail. An automation object is the exception, as its branch
// returns true and never reaches the hooks. An indexed read tries only the indexed getters of
// objects and classes before GetTail.
bool TRAI2Adapter::GetValue(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                            TArgs& args)
{
    if (!FSorted)
        SortAll();
    const bool onObject = args.ObjTyp == varObject || args.ObjTyp == varClass;
    if (args.Indexed) {
        if (onObject)
            if (TRAI2Method* m = FindMethod(IGetList, identifier, args.Obj, args.ObjTyp)) {
                CallMethod(expression, *m, value, args);
                // Set only when an indexed accessor has used the index. The plain reads below
                // leave it alone, so the caller can tell the two apart.
                args.ReturnIndexed = true;
                return true;
            }
    } else if (onObject) {
        if (GetMember(expression, identifier, value, args))
            return true;
        // An indexed property declared without an index reads as a plain one.
        if (TRAI2Method* m = FindMethod(IGetList, identifier, args.Obj, args.ObjTyp); m && m->ParamCount == 0) {
            CallMethod(expression, *m, value, args);
            return true;
        }
    } else if (args.ObjTyp == varRecord) {
        if (GetRecordMember(identifier, value, args))
            return true;
    } else if (args.ObjTyp == varDispatch) {
        // Set beforehand, so a member that delivers no result leaves Null and not the previous
        // content of the variable.
        value = Variant::Null();
        InvokeAutomation(expression, identifier, nullptr, args, value);
        return true;
    } else if (!args.HasObj() && GetBareName(expression, identifier, value, args)) {
        return true;
    }
    return GetTail(expression, identifier, value, args);
}

bool TRAI2Adapter::GetMember(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                             TArgs& args)
{
    // Ahead of any getter of that name, so that only what the script owns is freed.
    if (rtl::SameText(identifier, "Free")) {
        FreeScriptObject(args.Obj, args.ObjTyp);
        // The object is gone, so its id is not left in the arguments for later steps to use.
        args.Obj = Variant();
        value = Variant::Null();
        return true;
    }
    // Stays null for class references, which skips both the published properties and the direct
    // calls, since those need an instance.
    rtl::TObject* obj = args.ObjTyp == varObject ? VariantToObject(args.Obj) : nullptr;
    if (obj)
        if (const rtl::TPropInfo* prop = rtl::GetPropInfo(obj->ClassType(), identifier))
            if (ReadProperty(*obj, *prop, value))
                return true;
    // Reached when there is no published property of that name or its kind cannot be read, so a
    // declared getter can stand in for it. Direct methods come last.
    if (TRAI2Method* m = FindMethod(GetList, identifier, args.Obj, args.ObjTyp)) {
        CallMethod(expression, *m, value, args);
        return true;
    }
    return obj && GetDirect(expression, identifier, value, args);
}

bool TRAI2Adapter::GetDirect(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                             TArgs& args)
{
    rtl::TObject* obj = VariantToObject(args.Obj);
    for (int i = 0; i < DirectGetList.Count(); ++i) {
        auto* d = static_cast<const TRAI2DMethod*>(DirectGetList[i]);
        // The first entry that fits wins here, in the order of declaration. Unlike SelectMethod
        // this does not look for the most derived class, so an entry for a base class hides a
        // later one for its descendant.
        if (!rtl::SameText(d->Name, identifier) || !obj->InheritsFrom(d->ClassType))
            continue;
        PrepareCall(expression, *d, args);
        if (!(d->CallConvention & 1))
            RaiseScriptError(ieCallConvention, -1, d->Name);
        std::array<int32_t, MaxArgs> words{};
        // The by-reference flag is removed because DirectWord compares plain kinds. Words beyond
        // the given arguments stay zero.
        for (int a = 0; a < args.Count; ++a)
            words[a] = DirectWord(args.Values[a], d->ParamTypes[a] & ~varByRef, d->Name);
        // The result kind is checked before the call. A kind that cannot be returned therefore
        // raises without the method having run and changed something.
        switch (d->DirectResultType) {
        case varEmpty:
        case varSmallint:
        case varInteger:
        case varBoolean:
        case varObject:
        case varPointer:
            break;
        default:
            RaiseScriptError(ieDirectResultType, -1, d->Name);
        }
        if (!d->Code)
            RaiseNotImplemented(d->Name);
        int32_t result = 0;
        InWriteScope([&] { result = d->Code(obj, words.data(), args.Count); });
        switch (d->DirectResultType) {
        case varEmpty: value = Variant::Null(); break;
        // Only the low half of the word counts, read with its sign: 0xFFFF becomes -1.
        case varSmallint: value = Variant(static_cast<int32_t>(static_cast<int16_t>(result))); break;
        case varInteger: value = Variant(result); break;
        case varObject: value = Variant::Object(result); break;
        // Only the lowest byte decides, so 0x100 is False and 0x101 is True; the upper bytes are
        // not looked at.
        case varBoolean: value = Variant((result & 0xFF) != 0); break;
        default: break;  // a pointer result leaves Value as it was
        }
        return true;
    }
    return false;
}

const TRAI2Record* TRAI2Adapter::RecordTypeOf(const TRAI2RecHolder& holder) const
{
    // A bound type is preferred to the name, because the block was laid out by it. The plain
    // pointer is kept alive by the holder or by RecList, so it must not be used after the record
    // is unbound or the list is cleared.
    return holder.RecordDef ? holder.RecordDef.get() : FindRecordType(RecList, holder.RecordTypeName).get();
}

namespace {

// The first record getter (or setter) of that name for Type, prepared for
// its call; these calls do not go through BeforeHostCall.
const TRAI2RecMethod* RecordMethod(const TRAI2IdentiferList& list, const TRAI2Record* type,
                                   const std::string& identifier, bool setter, TArgs& args)
{
    for (int i = 0; i < list.Count(); ++i) {
        const auto* m = static_cast<const TRAI2RecMethod*>(list[i]);
        if ((setter ? m->SetFunc != nullptr : m->Func != nullptr) && SameRecord(m->Record.get(), type) &&
            rtl::SameText(m->Name, identifier)) {
            args.Identifier = m->Name;
            CheckArgs(args, m->ParamCount, m->ParamTypes);
            return m;
        }
    }
    return nullptr;
}

} // namespace

bool TRAI2Adapter::GetRecordMember(const std::string& identifier, Variant& value, TArgs& args)
{
    const auto holder = args.Obj.RecordRef();
    const TRAI2Record* type = holder ? RecordTypeOf(*holder) : nullptr;
    // A value without a holder or with an unknown type is not an error here; GetValue passes the
    // name on to GetTail and its hooks.
    if (!type)
        return false;
    // Fields are asked before getters, so a field hides a getter of the same name. The arguments
    // are checked only for getters, inside RecordMethod.
    if (const TRAI2RecField* field = FindField(*type, identifier))
        ReadField(*holder, *field, value);
    else if (const TRAI2RecMethod* m = RecordMethod(RecGetList, type, identifier, false, args))
        m->Func(value, args);
    else
        return false;
    return true;
}

bool TRAI2Adapter::SetRecordMember(const std::string& identifier, const Variant& value, TArgs& args)
{
    const auto holder = args.Obj.RecordRef();
    const TRAI2Record* type = holder ? RecordTypeOf(*holder) : nullptr;
    if (!type)
        return false;
    // Mirrors GetRecordMember. A field is written in the block itself, so all values that share
    // the block see the change.
    if (const TRAI2RecField* field = FindField(*type, identifier))
        WriteField(*holder, *field, value);
    else if (const TRAI2RecMethod* m = RecordMethod(RecSetList, type, identifier, true, args))
        m->SetFunc(value, args);
    else
        return false;
    return true;
}

void TRAI2Adapter::ClassCast(TRAI2Expression* expression, const TRAI2Class& cls, Variant& value, TArgs& args)
{
    BeforeHostCall(expression, args, cls.Data);
    value = CastToClass(args.Values[0], cls.ClassType);
}

// The order of the tests is the order of precedence: a class hides a constant of the same name,
// and a constant hides a function. BareFunction repeats this order and has to change with it.
// Three of the lists are bisected, so they must be sorted already, which GetValue does before
// coming here.
bool TRAI2Adapter::GetBareName(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                               TArgs& args)
{
    int i;
    if (ClassList.FindIdentifier(identifier, i)) {
        const auto* c = static_cast<const TRAI2Class*>(ClassList[i]);
        // The number of arguments decides the meaning: a class name alone gives the class
        // reference, with one argument it is a cast of that argument, and more raise.
        if (args.Count == 0)
            ClassToVariant(c->ClassType, value);
        else if (args.Count == 1)
            ClassCast(expression, *c, value, args);
        else
            RaiseScriptError(ieTooManyParams, -1);
        return true;
    }
    if (rtl::SameText(identifier, "nil")) {
        value = Variant::Pointer(0);
        return true;
    }
    if (rtl::SameText(identifier, "Null")) {
        value = Variant::Null();
        return true;
    }
    if (ConstList.FindIdentifier(identifier, i)) {
        const auto* c = static_cast<const TRAI2Const*>(ConstList[i]);
        BeforeHostCall(expression, args, c->Data);
        value = c->Value;
        return true;
    }
    // Entries of one name are not told apart by their arguments. The first that has a callback is
    // called, and a wrong number of arguments raises in CheckArgs without a later entry being
    // tried.
    if (FunList.FindIdentifier(identifier, i))
        for (const int last = RunEnd(FunList, i, identifier); i < last; ++i)
            if (const auto* m = static_cast<const TRAI2Method*>(FunList[i]); m->Func) {
                CallMethod(expression, *m, value, args);
                return true;
            }
    // ExtFunList is never sorted, so it is searched from the front.
    if (auto* f = static_cast<TRAI2ExtFun*>(ExtFunList.FindFirst(identifier))) {
        args.Identifier = f->Name;
        BeforeHostCall(expression, args, f->Data);
        CheckArgs(args, f->FunDesc.ParamCount, f->FunDesc.ParamTypes, expression);
        CallDllFunction(expression, *f, args, value);
        return true;
    }
    static const struct {
        const char* Name;
        TAutomationStart How;
    } starts[] = {{"CreateOleObject", TAutomationStart::Create},
                  {"GetActiveOleObject", TAutomationStart::GetActive},
                  {"GetOleObject", TAutomationStart::GetOrCreate}};
    for (const auto& s : starts)
        if (rtl::SameText(identifier, s.Name)) {
            // Ensures that there is exactly one argument before Values[0] is read.
            CheckArgs(args, 1, TParamKinds{varString}.ToArray());
            StartAutomation(expression, s.How, VarToString(args.Values[0]), value);
            return true;
        }
    // Type-cast names convert their one argument; with none or more the
    // name is left to the script's own variables and functions.
    if (args.Count == 1)
        if (const TVarKind kind = TypeNameToKind(identifier); kind != varEmpty) {
            // A cast to an object kind uses the root class, so each live object passes, nil
            // included. Other kinds are converted, which may raise.
            value = kind == varObject ? CastToClass(args.Values[0], rtl::TObject::StaticClass())
                                      : ConvertToKind(args.Values[0], kind);
            return true;
        }
    return false;
}

bool TRAI2Adapter::HostAnswersBareName(const std::string& identifier, int argCount)
{
    bool answered = false;
    // Goes through the names without calling anything, so asking has no effect on the host.
    BareFunction(identifier, argCount, answered);
    return answered;
}

// In the order GetBareName asks.
TRAI2Method* TRAI2Adapter::BareFunction(const std::string& identifier, int argCount, bool& answered)
{
    if (!FSorted)
        SortAll();
    // Assumed until the end, so each early return means that the host answers the name. A null
    // result with answered set to true stands for a class, constant, external function or other
    // built-in name, not for a callable entry.
    answered = true;
    int i;
    if (ClassList.FindIdentifier(identifier, i) || rtl::SameText(identifier, "nil") ||
        rtl::SameText(identifier, "Null") || ConstList.FindIdentifier(identifier, i))
        return nullptr;
    if (FunList.FindIdentifier(identifier, i))
        for (const int last = RunEnd(FunList, i, identifier); i < last; ++i)
            if (auto* m = static_cast<TRAI2Method*>(FunList[i]); m->Func)
                return m;
    if (ExtFunList.FindFirst(identifier))
        return nullptr;
    for (const char* start : {"CreateOleObject", "GetActiveOleObject", "GetOleObject"})
        if (rtl::SameText(identifier, start))
            return nullptr;
    // A type name counts only as a cast with one argument: Integer(x) is answered, while Integer
    // alone is not and stays free for a script variable or function.
    answered = argCount == 1 && TypeNameToKind(identifier) != varEmpty;
    return nullptr;
}

bool TRAI2Adapter::GetTail(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                           TArgs& args)
{
    (void)expression;
    if (!args.HasObj()) {
        // Script variables come after everything the host offers, so a host name hides a variable
        // of the same name.
        if (SrcVarList.GetVarValue(identifier, value))
            return true;
        // A unit by its name; a member of a value is never a unit.
        if (auto* unit = static_cast<TRAI2SrcUnit*>(SrcUnitList.FindFirst(identifier))) {
            CheckArgs(args, 0, {});
            // Marked as the interpreter's own, which makes FreeScriptObject refuse it; the unit
            // belongs to SrcUnitList.
            ObjectToVariant(unit, value, rtl::TObjectOwner::Interpreter);
            return true;
        }
    } else if (const auto* unit = dynamic_cast<const TRAI2SrcUnit*>(VariantToObject(args.Obj))) {
        // A member of a unit value is looked up among the variables under that unit's name. A
        // failed look-up still goes to the hooks.
        if (!unit->Name.empty() && SrcVarList.GetVarValue(identifier, value, unit->Name))
            return true;
    }
    // Each hook starts with done at false, and the first to set it ends the search. A hook must
    // not add another one to this adapter, because growing the vector may move the elements being
    // walked.
    for (const TRAI2GetValue& hook : GetHooks) {
        bool done = false;
        hook(this, identifier, value, args, done);
        if (done)
            return true;
    }
    return false;
}

// One scope serves all adapters, as the variable is not part of an object. Passing nullptr returns
// to direct calls.
void SetPropertyWriteScope(TPropertyWriteScope scope) { WriteScope = scope; }

bool TRAI2Adapter::SetValue(TRAI2Expression* expression, const std::string& identifier,
                            const Variant& value, TArgs& args)
{
    if (!FSorted)
        SortAll();
    if (args.ObjTyp == varObject) {
        // Published properties, then setters by inheritance; class
        // references write nothing.
        if (!args.Indexed)
            if (rtl::TObject* obj = VariantToObject(args.Obj))
                if (const rtl::TPropInfo* prop = rtl::GetPropInfo(obj->ClassType(), identifier)) {
                    // The scope returns nothing, so the outcome is carried out through this flag.
                    // When the property cannot be written this way, the search goes on with the
                    // declared setters.
                    bool written = false;
                    InWriteScope([&] { written = WriteProperty(*obj, *prop, value); });
                    if (written)
                        return true;
                }
        // An index selects the list of indexed setters, which skips published properties
        // altogether.
        if (TRAI2Method* m = FindMethod(args.Indexed ? ISetList : SetList, identifier, args.Obj, args.ObjTyp)) {
            PrepareCall(expression, *m, args);
            InWriteScope([&] { m->SetFunc(value, args); });
            if (args.Indexed)
                args.ReturnIndexed = true;
            return true;
        }
        // The counterpart of the same rule in GetValue: an indexed property declared with no
        // parameters can be written like a plain one.
        if (!args.Indexed)
            if (TRAI2Method* m = FindMethod(ISetList, identifier, args.Obj, args.ObjTyp); m && m->ParamCount == 0) {
                PrepareCall(expression, *m, args);
                InWriteScope([&] { m->SetFunc(value, args); });
                return true;
            }
    } else if (!args.Indexed && args.ObjTyp == varRecord) {
        if (SetRecordMember(identifier, value, args))
            return true;
    } else if (!args.Indexed && args.ObjTyp == varDispatch) {
        // A write yields no value for the script, but InvokeAutomation needs a place for a result.
        Variant ignored;
        InvokeAutomation(expression, identifier, &value, args, ignored);
        return true;
    }
    // Class references arrive here directly, as do indexed writes to records and automation
    // objects, since neither has a branch above.
    return SetTail(expression, identifier, value, args);
}

bool TRAI2Adapter::SetTail(TRAI2Expression*, const std::string& identifier, const Variant& value,
                           TArgs& args)
{
    // A variable is tried only for a bare name. When no variable takes the value, the hooks are
    // asked in turn, as in GetTail.
    if (!args.HasObj() && SrcVarList.SetVarValue(identifier, value))
        return true;
    for (const TRAI2SetValue& hook : SetHooks) {
        bool done = false;
        hook(this, identifier, value, args, done);
        if (done)
            return true;
    }
    return false;
}

TRAI2Method* TRAI2Adapter::DefaultIndexed(TRAI2Expression* expression, const TRAI2IdentiferList& list,
                                          const Variant& variable, TArgs& args)
{
    if (variable.Kind() != varObject)
        return nullptr;
    // Scans the full list because these entries have no name, and takes the one for the most
    // derived class. Comparing with DSetList tells whether a setter or a getter is wanted, so the
    // list must be the adapter's own.
    TRAI2Method* m = SelectMethod(list, 0, list.Count(), ClassOf(variable, varObject), false, &list == &DSetList,
                                  false);
    if (!m)
        return nullptr;
    // The arguments are changed only once a method has been found, so after a null result the
    // caller still has them as they were.
    args.Obj = variable;
    args.ObjTyp = varObject;
    PrepareCall(expression, *m, args);
    return m;
}

bool TRAI2Adapter::GetElement(TRAI2Expression* expression, const Variant& variable, Variant& value,
                              TArgs& args)
{
    // False means that no class of the object has a default indexed getter, or that the variable
    // holds no object; Value is then untouched.
    TRAI2Method* m = DefaultIndexed(expression, DGetList, variable, args);
    if (m)
        InWriteScope([&] { m->Func(value, args); });
    return m;
}

bool TRAI2Adapter::SetElement(TRAI2Expression* expression, const Variant& variable, const Variant& value,
                              TArgs& args)
{
    TRAI2Method* m = DefaultIndexed(expression, DSetList, variable, args);
    if (m)
        InWriteScope([&] { m->SetFunc(value, args); });
    return m;
}

bool TRAI2Adapter::ResolveRecordType(Variant& value)
{
    const auto holder = value.Kind() == varRecord ? value.RecordRef() : nullptr;
    if (!holder)
        return false;
    // A bound holder keeps the type its block was laid out by.
    if (holder->RecordDef)
        return true;
    // Binds a holder that so far knows its type only by name. An unknown name leaves it unbound,
    // so a later call can succeed once the record has been declared.
    holder->RecordDef = FindRecordType(RecList, holder->RecordTypeName);
    return holder->RecordDef != nullptr;
}

bool TRAI2Adapter::NewRecord(const std::string& name, Variant& value)
{
    const auto type = FindRecordType(RecList, name);
    if (!type)
        return false;
    std::shared_ptr<void> block;
    // A type with its own creation routine makes the block itself, and only its own destruction
    // routine may take it down. Otherwise the block is built from the field list.
    if (type->CreateProc) {
        void* made = nullptr;
        type->CreateProc(made);
        // Copied out so that the deleter does not depend on the registry entry. If the creation
        // routine leaves the pointer null, the deleter does nothing, and FieldAddress raises when
        // a field is used.
        const TRAI2RecDestroy destroy = type->DestroyProc;
        block = std::shared_ptr<void>(made, [destroy](void* b) {
            if (b && destroy)
                destroy(b);
        });
    } else {
        block = NewRecordBlock(type);
    }
    RecordToVariant(type->Name, std::move(block), value);
    // Bound at once to the entry the block was made from. Declaring another record of the same
    // name later does not change how this block is read.
    value.RecordRef()->RecordDef = type;
    return true;
}
TRAI2FunDesc* TRAI2Adapter::FindScriptFunction(const std::string& unitName, const std::string& name)
{
    // The given unit comes first, then all units. With Run declared in units A and B, asking from
    // A finds A's function, while asking from a unit C without one finds whichever Run was
    // declared last.
    auto* fun = static_cast<TRAI2SrcFun*>(SrcFunList.FindIdentifierBackwards(unitName, name));
    if (!fun && !unitName.empty())
        fun = static_cast<TRAI2SrcFun*>(SrcFunList.FindIdentifierBackwards({}, name));
    return fun ? &fun->FunDesc : nullptr;
}

TRAI2FunDesc* TRAI2Adapter::FindUnitFunction(const std::string& unitName, const std::string& name)
{
    // An empty unit name would match every unit in the backward search, so it is refused. Unlike
    // FindScriptFunction there is no second search in other units.
    if (unitName.empty())
        return nullptr;
    auto* fun = static_cast<TRAI2SrcFun*>(SrcFunList.FindIdentifierBackwards(unitName, name));
    return fun ? &fun->FunDesc : nullptr;
}

TRAI2Event* TRAI2Adapter::NewEvent(const std::string& unitName, const std::string& funName,
                                   const std::string& eventType, TRAI2Expression* owner, int32_t instance)
{
    const auto* e = static_cast<const TRAI2EventDesc*>(EventList.FindFirst(eventType));
    // Null means that the event type is not declared or has no creating function, so the caller
    // has to test the result.
    return e && e->Code ? e->Code(owner, instance, unitName, funName) : nullptr;
}

bool TRAI2Adapter::IsFunctionNameProperty(const rtl::TObject* obj, const std::string& name)
{
    if (!obj)
        return false;
    for (int i = 0; i < FunctionNamePropertyList.Count(); ++i) {
        const auto* p = static_cast<const TRAI2Class*>(FunctionNamePropertyList[i]);
        // A property registered for a base class also counts for objects of its descendants.
        if (rtl::SameText(p->Name, name) && obj->InheritsFrom(p->ClassType))
            return true;
    }
    return false;
}

void TRAI2Adapter::GetUnitSource(const std::string& unitName, std::string& source)
{
    const auto* unit = static_cast<const TRAI2SrcUnit*>(SrcUnitList.FindFirst(unitName));
    // An unknown unit and one without source both give an empty text; UnitExists tells them apart,
    // at least for the name.
    source = unit ? unit->Source : std::string();
}

bool TRAI2Adapter::UnitExists(const std::string& name)
{
    return SrcUnitList.FindFirst(name) || ExtUnitList.FindFirst(name);
}

void TRAI2Adapter::AddScriptClass(std::shared_ptr<TRAI2Identifer> entry) { SrcClassList.Add(std::move(entry)); }

TRAI2Identifer* TRAI2Adapter::FindScriptClass(const std::string& name)
{
    return SrcClassList.FindIdentifierBackwards({}, name);
}

void TRAI2Adapter::CallDllFunction(TRAI2Expression*, TRAI2ExtFun& fun, TArgs& args, Variant& value)
{
    CallExternalFunction(fun, args, value);
}

void TRAI2Adapter::InvokeAutomation(TRAI2Expression*, const std::string& member, const Variant* newValue,
                                    TArgs& args, Variant& result)
{
    // The presence of a new value decides between writing and reading. On a write the result is
    // left untouched.
    if (newValue)
        AutomationSetMember(member, *newValue, args);
    else
        AutomationGetMember(member, result, args);
}

void TRAI2Adapter::StartAutomation(TRAI2Expression*, TAutomationStart how, const std::string& className,
                                   Variant& value)
{
    switch (how) {
    case TAutomationStart::Create:
        value = Variant::Dispatch(CreateOleObject(className));
        break;
    case TAutomationStart::GetActive:
        value = Variant::Dispatch(GetActiveOleObject(className));
        break;
    case TAutomationStart::GetOrCreate:
        value = Variant::Dispatch(GetOleObject(className));
        break;
    }
}

TRAI2Adapter& SharedAdapter()
{
    // Built on the first call and kept until the program ends. What is declared through this
    // reference is seen by all who use it.
    static TRAI2Adapter adapter;
    return adapter;
}
