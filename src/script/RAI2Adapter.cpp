#include "script/RAI2Adapter.h"

#include <algorithm>

#include "rtl/SysUtils.h"
#include "script/RAI2Automation.h"
#include "script/RAI2Dll.h"
#include "script/RAI2Errors.h"

void TArgs::Clear()
{
    Count = 0;
    Obj = Variant();
    ObjTyp = varEmpty;
    HasVars = false;
    Indexed = false;
    ReturnIndexed = false;
}

void TParamKinds::Assign(const TVarKind* kinds, size_t count)
{
    FCount = count;
    std::copy_n(kinds, std::min(count, FKinds.size()), FKinds.begin());
}

TKindArray TParamKinds::ToArray() const
{
    if (FCount > MaxArgs)
        RaiseRangeError();
    TKindArray kinds{};
    std::copy_n(FKinds.begin(), FCount, kinds.begin());
    return kinds;
}

// ---- TRAI2IdentiferList ------------------------------------------------------

void TRAI2IdentiferList::SortIdentifiers()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
        return rtl::CompareText(a->Name, b->Name) < 0;
    });
}

bool TRAI2IdentiferList::FindIdentifier(std::string_view identifier, int& index) const
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), identifier,
                                     [](const auto& entry, std::string_view name) {
                                         return rtl::CompareText(entry->Name, name) < 0;
                                     });
    index = static_cast<int>(it - FItems.begin());
    return it != FItems.end() && rtl::SameText((*it)->Name, identifier);
}

TRAI2Identifer* TRAI2IdentiferList::FindFirst(std::string_view identifier) const
{
    for (const auto& entry : FItems)
        if (rtl::SameText(entry->Name, identifier))
            return entry.get();
    return nullptr;
}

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

void CheckArgs(TArgs& args, int paramCount, const TKindArray& paramTypes)
{
    if (paramCount == -1)
        return;
    if (args.Count > paramCount)
        RaiseScriptError(ieTooManyParams, -1);
    if (args.Count < paramCount)
        RaiseScriptError(ieNotEnoughParams, -1);
    args.HasVars = false;
    args.Types = paramTypes;
    for (int i = 0; i < args.Count; ++i)
        if (!args.VarNames[i].empty() && (args.Types[i] & varByRef))
            args.HasVars = true;
}

// ---- Declaration -------------------------------------------------------------

namespace {

void CheckParamCount(int paramCount)
{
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

rtl::TClass ClassOf(const Variant& obj, TVarKind objTyp)
{
    if (objTyp == varObject) {
        const rtl::TObject* o = VariantToObject(obj);
        return o ? o->ClassType() : nullptr;
    }
    return objTyp == varClass ? VariantToClass(obj) : nullptr;
}

// Among entries [first, last) of List, the method for Cls of the most derived
// class that matches: exactly when Exact, else by inheritance. The first
// entry wins among equals. Setters need SetFunc, the others Func.
TRAI2Method* SelectMethod(const TRAI2IdentiferList& list, int first, int last, rtl::TClass cls,
                          bool exact, bool setter)
{
    TRAI2Method* best = nullptr;
    int bestDepth = -1;
    if (!cls)
        return nullptr;
    for (int i = first; i < last; ++i) {
        auto* m = static_cast<TRAI2Method*>(list[i]);
        if (setter ? !m->SetFunc : !m->Func)
            continue;
        if (exact ? m->ClassType != cls : !rtl::TObject::ClassInheritsFrom(cls, m->ClassType))
            continue;
        const int depth = ClassDepth(m->ClassType);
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
    int last = first;
    while (last < list.Count() && rtl::SameText(list[last]->Name, name))
        ++last;
    return last;
}

} // namespace

TRAI2Adapter::TRAI2Adapter(rtl::TObject* owner) : FOwner(owner) {}

TRAI2Adapter::~TRAI2Adapter() { TRAI2Adapter::Clear(); }

void TRAI2Adapter::ClearSource()
{
    SrcUnitList.Clear();
    SrcFunList.Clear();
    SrcVarList.Clear();
    SrcClassList.Clear();
}

void TRAI2Adapter::ClearHost()
{
    for (TRAI2IdentiferList* list : {&ExtUnitList, &GetList, &SetList, &IGetList, &ISetList, &DGetList,
                                     &DSetList, &DirectGetList, &ClassList, &ConstList, &FunList,
                                     &RecList, &RecGetList, &RecSetList, &ExtFunList, &EventList,
                                     &FunctionNamePropertyList})
        list->Clear();
    GetHooks.clear();
    SetHooks.clear();
}

void TRAI2Adapter::SortAll()
{
    for (TRAI2IdentiferList* list : {&ConstList, &ClassList, &FunList, &GetList, &SetList, &IGetList, &ISetList})
        list->SortIdentifiers();
    FSorted = true;
}

void TRAI2Adapter::Clear()
{
    ClearSource();
    ClearHost();
}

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
    TRAI2Method* m = entry.get();
    list.Add(std::move(entry));
    return m;
}

void TRAI2Adapter::DeclareSourceUnit(const std::string& name, const std::string& source,
                                     const std::string& usesList, void* data)
{
    auto* unit = static_cast<TRAI2SrcUnit*>(SrcUnitList.FindFirst(name));
    if (unit && !unit->Source.empty())
        return;
    TNameArray uses;
    size_t start = 0;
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
    FSorted = false;
}

void TRAI2Adapter::DeclareGetter(rtl::TClass classType, const std::string& name, TRAI2GetFunc func,
                                 int paramCount, const TParamKinds& paramTypes, TVarKind resultType,
                                 void* data)
{
    NewMethod(GetList, std::make_shared<TRAI2Method>(), classType, name, paramCount, paramTypes,
              resultType, data)->Func = func;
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
    NewMethod(DGetList, std::make_shared<TRAI2Method>(), classType, {}, paramCount, paramTypes,
              resultType, data)->Func = func;
}

void TRAI2Adapter::DeclareDefaultIndexedSetter(rtl::TClass classType, TRAI2SetFunc func, int paramCount,
                                               const TParamKinds& paramTypes, void* data)
{
    NewMethod(DSetList, std::make_shared<TRAI2Method>(), classType, {}, paramCount, paramTypes,
              varEmpty, data)->SetFunc = func;
}

void TRAI2Adapter::DeclareFunction(const std::string&, const std::string& name, TRAI2GetFunc func,
                                   int paramCount, const TParamKinds& paramTypes, TVarKind resultType,
                                   void* data)
{
    NewMethod(FunList, std::make_shared<TRAI2Method>(), nullptr, name, paramCount, paramTypes,
              resultType, data)->Func = func;
    FSorted = false;
}

void TRAI2Adapter::DeclareDirectGetter(rtl::TClass classType, const std::string& name,
                                       TRAI2DirectCode code, int paramCount,
                                       const TParamKinds& paramTypes, TVarKind resultType,
                                       uint8_t callConvention, void* data)
{
    auto entry = std::make_shared<TRAI2DMethod>();
    entry->Code = code;
    entry->DirectResultType = resultType;
    entry->CallConvention = callConvention;
    NewMethod(DirectGetList, std::move(entry), classType, name, paramCount, paramTypes, varEmpty, data);
}

void TRAI2Adapter::DeclareRecord(const std::string&, const std::string& name, int32_t recordSize,
                                 std::span<const TRAI2RecField> fields, TRAI2RecCreate createProc,
                                 TRAI2RecDestroy destroyProc, TRAI2RecCopy copyProc, void* data)
{
    if (fields.size() > MaxRecordFields)
        RaiseRangeError();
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

void TRAI2Adapter::AddGetHook(TRAI2GetValue hook) { GetHooks.push_back(std::move(hook)); }
void TRAI2Adapter::AddSetHook(TRAI2SetValue hook) { SetHooks.push_back(std::move(hook)); }

void TRAI2Adapter::DeclareFunctions(const std::string& unitName, std::span<const TRAI2FunctionRow> rows)
{
    for (const TRAI2FunctionRow& r : rows)
        DeclareFunction(unitName, r.Name, r.Func, r.ParamCount, r.ParamTypes, r.ResultType);
}

void TRAI2Adapter::DeclareConstants(const std::string& unitName, std::span<const TRAI2ConstantRow> rows)
{
    for (const TRAI2ConstantRow& r : rows)
        DeclareConstant(unitName, r.Name, r.Value);
}

void TRAI2Adapter::DeclareMethods(rtl::TClass classType, std::span<const TRAI2MethodRow> rows)
{
    for (const TRAI2MethodRow& r : rows) {
        switch (r.Kind) {
        case TRAI2MethodKind::Getter:
            DeclareGetter(classType, r.Name, r.Func, r.ParamCount, r.ParamTypes, r.ResultType);
            break;
        case TRAI2MethodKind::Setter:
            DeclareSetter(classType, r.Name, r.SetFunc, r.ParamCount, r.ParamTypes);
            break;
        case TRAI2MethodKind::IndexedGetter:
            DeclareIndexedGetter(classType, r.Name, r.Func, r.ParamCount, r.ParamTypes, r.ResultType);
            break;
        case TRAI2MethodKind::IndexedSetter:
            DeclareIndexedSetter(classType, r.Name, r.SetFunc, r.ParamCount, r.ParamTypes);
            break;
        }
    }
}

void TRAI2Adapter::Assign(const TRAI2Adapter& source)
{
    if (&source == this)
        return;
    const auto methods = [](const TRAI2IdentiferList& list, auto declare) {
        for (int i = 0; i < list.Count(); ++i)
            declare(*static_cast<const TRAI2Method*>(list[i]));
    };
    methods(source.GetList, [&](const TRAI2Method& m) {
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
    if (!list.FindIdentifier(name, first))
        return nullptr;
    const bool setter = &list == &SetList || &list == &ISetList;
    return SelectMethod(list, first, RunEnd(list, first, name), ClassOf(obj, objTyp),
                        objTyp == varClass && !classByInheritance, setter);
}

void TRAI2Adapter::PrepareCall(TRAI2Expression* expression, const TRAI2Method& method, TArgs& args)
{
    args.Identifier = method.Name;
    BeforeHostCall(expression, args, method.Data);
    CheckArgs(args, method.ParamCount, method.ParamTypes);
}

void TRAI2Adapter::CallMethod(TRAI2Expression* expression, const TRAI2Method& method, Variant& value,
                              TArgs& args)
{
    PrepareCall(expression, method, args);
    method.Func(value, args);
}

namespace {

// Frees the object of an object value when the script owns it. A caught
// exception lives in the exception's own storage and leaves with it; a
// host object is never the script's to free.
void FreeObject(const Variant& obj)
{
    if (obj.Kind() != varObject)
        return;
    const auto id = static_cast<rtl::TObjectId>(obj.Payload());
    rtl::TObjectOwner owner;
    if (!rtl::GetObjectOwner(id, owner) || owner == rtl::TObjectOwner::Interpreter)
        return;
    if (owner != rtl::TObjectOwner::Script)
        RaiseScriptError(ieAccessDenied, -1, "Free");
    delete rtl::FindObject(id);
}

} // namespace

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
                args.ReturnIndexed = true;
                return true;
            }
    } else if (onObject) {
        if (TRAI2Method* m = FindMethod(GetList, identifier, args.Obj, args.ObjTyp)) {
            CallMethod(expression, *m, value, args);
            return true;
        }
        if (rtl::SameText(identifier, "Free")) {
            FreeObject(args.Obj);
            args.Obj = Variant();
            value = Variant::Null();
            return true;
        }
    } else if (args.ObjTyp == varDispatch) {
        AutomationGetMember(identifier, value, args);
        return true;
    } else if (!args.HasObj() && GetBareName(expression, identifier, value, args)) {
        return true;
    }
    return GetTail(expression, identifier, value, args);
}

bool TRAI2Adapter::GetBareName(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                               TArgs& args)
{
    if (rtl::SameText(identifier, "nil")) {
        value = Variant::Pointer(0);
        return true;
    }
    if (rtl::SameText(identifier, "Null")) {
        value = Variant::Null();
        return true;
    }
    int i;
    if (ClassList.FindIdentifier(identifier, i)) {
        const auto* c = static_cast<const TRAI2Class*>(ClassList[i]);
        if (args.Count == 0) {
            ClassToVariant(c->ClassType, value);
        } else if (args.Count == 1) {
            BeforeHostCall(expression, args, c->Data);
            const Variant& v = args.Values[0];
            value = v.Kind() == varClass ? v : v.Relabelled(varObject);
        } else {
            RaiseScriptError(ieTooManyParams, -1);
        }
        return true;
    }
    if (ConstList.FindIdentifier(identifier, i)) {
        const auto* c = static_cast<const TRAI2Const*>(ConstList[i]);
        BeforeHostCall(expression, args, c->Data);
        value = c->Value;
        return true;
    }
    if (FunList.FindIdentifier(identifier, i))
        for (const int last = RunEnd(FunList, i, identifier); i < last; ++i)
            if (const auto* m = static_cast<const TRAI2Method*>(FunList[i]); m->Func) {
                CallMethod(expression, *m, value, args);
                return true;
            }
    if (auto* f = static_cast<TRAI2ExtFun*>(ExtFunList.FindFirst(identifier))) {
        args.Identifier = f->Name;
        BeforeHostCall(expression, args, f->Data);
        CheckArgs(args, f->FunDesc.ParamCount, f->FunDesc.ParamTypes);
        CallDllFunction(expression, *f, args, value);
        return true;
    }
    if (AutomationConstructor(identifier, value, args))
        return true;
    return false;
}

bool TRAI2Adapter::GetTail(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                           TArgs& args)
{
    if (!args.HasObj()) {
        if (SrcVarList.GetVarValue(identifier, value))
            return true;
    } else if (const auto* unit = dynamic_cast<const TRAI2SrcUnit*>(VariantToObject(args.Obj))) {
        if (!unit->Name.empty() && SrcVarList.GetVarValue(identifier, value, unit->Name))
            return true;
    }
    if (auto* unit = static_cast<TRAI2SrcUnit*>(SrcUnitList.FindFirst(identifier))) {
        CheckArgs(args, 0, {});
        ObjectToVariant(unit, value, rtl::TObjectOwner::Interpreter);
        return true;
    }
    for (const TRAI2GetValue& hook : GetHooks) {
        bool done = false;
        hook(this, identifier, value, args, done);
        if (done)
            return true;
    }
    return false;
}

bool TRAI2Adapter::SetValue(TRAI2Expression* expression, const std::string& identifier,
                            const Variant& value, TArgs& args)
{
    if (!FSorted)
        SortAll();
    if (args.ObjTyp == varDispatch && !args.Indexed) {
        AutomationSetMember(identifier, value, args);
        return true;
    }
    // Setters match objects by inheritance; class references write nothing.
    if (args.ObjTyp == varObject) {
        if (TRAI2Method* m = FindMethod(args.Indexed ? ISetList : SetList, identifier, args.Obj, args.ObjTyp)) {
            PrepareCall(expression, *m, args);
            m->SetFunc(value, args);
            if (args.Indexed)
                args.ReturnIndexed = true;
            return true;
        }
    }
    return SetTail(expression, identifier, value, args);
}

bool TRAI2Adapter::SetTail(TRAI2Expression*, const std::string& identifier, const Variant& value,
                           TArgs& args)
{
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
    TRAI2Method* m = SelectMethod(list, 0, list.Count(), ClassOf(variable, varObject), false, &list == &DSetList);
    if (!m)
        return nullptr;
    args.Obj = variable;
    args.ObjTyp = varObject;
    PrepareCall(expression, *m, args);
    return m;
}

bool TRAI2Adapter::GetElement(TRAI2Expression* expression, const Variant& variable, Variant& value,
                              TArgs& args)
{
    TRAI2Method* m = DefaultIndexed(expression, DGetList, variable, args);
    if (m)
        m->Func(value, args);
    return m;
}

bool TRAI2Adapter::SetElement(TRAI2Expression* expression, const Variant& variable, const Variant& value,
                              TArgs& args)
{
    TRAI2Method* m = DefaultIndexed(expression, DSetList, variable, args);
    if (m)
        m->SetFunc(value, args);
    return m;
}

bool TRAI2Adapter::ResolveRecordType(Variant& value)
{
    const auto holder = value.Kind() == varRecord ? value.RecordRef() : nullptr;
    if (!holder)
        return false;
    holder->RecordDef = FindRecordType(RecList, holder->RecordTypeName);
    return holder->RecordDef != nullptr;
}

TRAI2FunDesc* TRAI2Adapter::FindScriptFunction(const std::string& unitName, const std::string& name)
{
    auto* fun = static_cast<TRAI2SrcFun*>(SrcFunList.FindIdentifierBackwards(unitName, name));
    if (!fun && !unitName.empty())
        fun = static_cast<TRAI2SrcFun*>(SrcFunList.FindIdentifierBackwards({}, name));
    return fun ? &fun->FunDesc : nullptr;
}

TRAI2FunDesc* TRAI2Adapter::FindUnitFunction(const std::string& unitName, const std::string& name)
{
    if (unitName.empty())
        return nullptr;
    auto* fun = static_cast<TRAI2SrcFun*>(SrcFunList.FindIdentifierBackwards(unitName, name));
    return fun ? &fun->FunDesc : nullptr;
}

TRAI2Event* TRAI2Adapter::NewEvent(const std::string& unitName, const std::string& funName,
                                   const std::string& eventType, TRAI2Expression* owner, int32_t instance)
{
    const auto* e = static_cast<const TRAI2EventDesc*>(EventList.FindFirst(eventType));
    return e && e->Code ? e->Code(owner, instance, unitName, funName) : nullptr;
}

bool TRAI2Adapter::IsFunctionNameProperty(const rtl::TObject* obj, const std::string& name)
{
    if (!obj)
        return false;
    for (int i = 0; i < FunctionNamePropertyList.Count(); ++i) {
        const auto* p = static_cast<const TRAI2Class*>(FunctionNamePropertyList[i]);
        if (rtl::SameText(p->Name, name) && obj->InheritsFrom(p->ClassType))
            return true;
    }
    return false;
}

void TRAI2Adapter::GetUnitSource(const std::string& unitName, std::string& source)
{
    const auto* unit = static_cast<const TRAI2SrcUnit*>(SrcUnitList.FindFirst(unitName));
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

TRAI2Adapter& SharedAdapter()
{
    static TRAI2Adapter adapter;
    return adapter;
}
