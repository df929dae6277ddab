// The registry of host names: every name a script reaches outside its own
// locals (host classes and their members, functions, constants, record
// types, DLL functions, event types) and what the interpreter declares while
// it reads units (source units, script functions, variables, script classes),
// with the argument block that carries every host call.
//
// Entries are compared without regard to ASCII case. The seven sorted lists
// are sorted lazily and stably, so entries of equal name keep their order of
// declaration, and a search finds the first of a run of equal names.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/System.h"
#include "script/RAI2Values.h"
#include "script/RAI2VarList.h"

class TRAI2Expression;
class TRAI2Event;

// Argument, parameter-kind and uses-list arrays hold this many entries.
constexpr int MaxArgs = 33;
using TNameArray = std::array<std::string, MaxArgs>;
using TValueArray = std::array<Variant, MaxArgs>;
using TKindArray = std::array<TVarKind, MaxArgs>;

// The argument block of one name access.
class TArgs : public rtl::TObject {
    RTL_CLASS(TArgs, rtl::TObject)
public:
    // Count 0, no Obj, HasVars, Indexed and ReturnIndexed false; names,
    // values and kinds stay.
    void Clear()
    {
        Count = 0;
        Obj = Variant();
        ObjTyp = varEmpty;
        HasVars = false;
        Indexed = false;
        ReturnIndexed = false;
    }
    bool HasObj() const { return ObjTyp != varEmpty; }

    // For argument i, the variable written as that argument alone, else empty.
    TNameArray VarNames;
    // A by-reference parameter received a variable (set by CheckArgs).
    bool HasVars = false;
    // The member being called and the program calling it, set before each
    // host callback (no program when the host calls the registry itself).
    std::string Identifier;
    TRAI2Expression* Caller = nullptr;
    int32_t Count = 0;
    TKindArray Types{};
    TValueArray Values;
    // For argument i, the identifier it begins with, else empty.
    TNameArray Names;
    bool HasResult = false;
    bool Assignment = false;
    // The value the member is looked up on (object, class, record, automation
    // object or source-unit entry) and its kind; kind 0 for a bare name.
    Variant Obj;
    TVarKind ObjTyp = varEmpty;
    bool Indexed = false;
    bool ReturnIndexed = false;
};

// Host callbacks: getters, methods and functions write Result; setters get
// the value assigned. Arguments are Args.Values[0 .. Count - 1]; a callback
// changes a by-reference argument in its slot.
using TRAI2GetFunc = void (*)(Variant& result, TArgs& args);
using TRAI2SetFunc = void (*)(const Variant& value, TArgs& args);
// A callback that only reads its arguments, in the form that reads
// argument i at *Values[i] (the block's count and kinds checked already).
using TRAI2ValuesFunc = void (*)(Variant& result, const Variant* const* values);

// Name handlers of the host and of the registry's hooks. A handler that
// resolves the name sets Done; Done starts false.
using TRAI2GetValue = std::function<void(rtl::TObject* sender, const std::string& identifier,
                                         Variant& value, TArgs& args, bool& done)>;
using TRAI2SetValue = std::function<void(rtl::TObject* sender, const std::string& identifier,
                                         const Variant& value, TArgs& args, bool& done)>;

// Up to 33 parameter kinds, in order; a longer list raises the range error
// when it is declared.
class TParamKinds {
public:
    TParamKinds() = default;
    TParamKinds(std::initializer_list<TVarKind> kinds) { Assign(kinds.begin(), kinds.size()); }
    TParamKinds(std::span<const TVarKind> kinds) { Assign(kinds.data(), kinds.size()); }
    TParamKinds(const TKindArray& kinds) { Assign(kinds.data(), kinds.size()); }

    // The kinds in a 33-entry array, 0 beyond those given.
    TKindArray ToArray() const;
    size_t Size() const { return FCount; }

private:
    void Assign(const TVarKind* kinds, size_t count);
    std::array<TVarKind, MaxArgs + 1> FKinds{};
    size_t FCount = 0;
};

// ---- Entries ---------------------------------------------------------------

// Entries are plain records; a source unit is also a live object, since
// scripts reach it as an object value.
struct TRAI2Identifer {
    virtual ~TRAI2Identifer() = default;
    std::string UnitName;
    std::string Name;
    void* Data = nullptr;  // handed to BeforeHostCall; never read here
};

struct TRAI2Method : public TRAI2Identifer {
    rtl::TClass ClassType = nullptr;  // none for functions
    // A class member (constructor, class function) is reached through a
    // class reference of exactly ClassType and through objects; any other
    // member through objects only.
    bool ClassMember = false;
    int8_t ParamCount = 0;            // -1: any number, unchecked
    TKindArray ParamTypes{};
    TVarKind ResultType = varEmpty;
    TRAI2GetFunc Func = nullptr;     // getters, functions
    TRAI2SetFunc SetFunc = nullptr;  // setters
    const char* Signature = nullptr; // of the row it came from; see TRAI2FunctionRow
    // Func only reads its arguments' values (it changes no entry of the
    // block and keeps nothing of it); SetsResult: and it writes the result
    // whenever it returns. Known of the callbacks MarkArgumentReader names.
    bool ReadsArgs = false;
    bool SetsResult = false;
    // Of such a Func, the same routine reading its arguments where they stand.
    TRAI2ValuesFunc ValuesFunc = nullptr;
    // Func runs no script code and lets no message run, so nothing a name
    // finds changes in its call. Known of the callbacks MarkContained names.
    bool Contained = false;
};

// Names Func as a callback that only reads its arguments' values, and, with
// SetsResult, always writes its result when it returns. Functions declared
// with it afterwards are marked so.
void MarkArgumentReader(TRAI2GetFunc func, bool setsResult, TRAI2ValuesFunc values = nullptr);
// Whether Func was named so, whether it sets its result, and its form that
// reads values where they stand (none when it has none).
bool IsArgumentReader(TRAI2GetFunc func, bool& setsResult, TRAI2ValuesFunc& values);
// Names Func as a callback that runs no script code and lets no message run
// (a routine of text, numbers or dates alone). Functions declared with it
// afterwards are marked so.
void MarkContained(TRAI2GetFunc func);

// A host method called directly: the object, then the script's arguments as
// 32-bit words (integers, Booleans 0 or 1, object ids); the result in a
// 32-bit word.
using TRAI2DirectCode = int32_t (*)(rtl::TObject* self, const int32_t* args, int count);

struct TRAI2DMethod : public TRAI2Method {
    TRAI2DirectCode Code = nullptr;
    TVarKind DirectResultType = varEmpty;
    uint8_t CallConvention = 0;  // bit 0: the host's own method convention
};

struct TRAI2Class : public TRAI2Identifer {
    rtl::TClass ClassType = nullptr;
};

struct TRAI2Const : public TRAI2Identifer {
    Variant Value;
};

// CreateProc sets its argument to a new record block, DestroyProc frees one,
// CopyProc copies one into another. A type without CreateProc gets blocks of
// RecordSize zero bytes whose string fields hold constructed empty strings;
// a CreateProc block is freed by DestroyProc, or left to the host without one.
using TRAI2RecCreate = void (*)(void*& block);
using TRAI2RecDestroy = void (*)(void* block);
using TRAI2RecCopy = void (*)(void* dest, const void* source);

constexpr int MaxRecordFields = 33;

// Record fields are typed storage in the block: kind 2 an int16_t, 3 an
// int32_t, 11 an int32_t 0 or 1, 5 and 7 a double, 256 a std::string, each at
// its offset, aligned for its type. Fields of other kinds are declared but
// refused when a script reads or writes them.
struct TRAI2Record : public TRAI2Identifer {
    int32_t RecordSize = 0;
    int32_t FieldCount = 0;
    std::array<TRAI2RecField, MaxRecordFields> Fields;
    TRAI2RecCreate CreateProc = nullptr;
    TRAI2RecDestroy DestroyProc = nullptr;
    TRAI2RecCopy CopyProc = nullptr;
};

struct TRAI2RecMethod : public TRAI2Identifer {
    std::shared_ptr<const TRAI2Record> Record;  // none when the type was not declared
    int8_t ParamCount = 0;
    TKindArray ParamTypes{};
    TVarKind ResultType = varEmpty;
    TRAI2GetFunc Func = nullptr;
    TRAI2SetFunc SetFunc = nullptr;
};

class TRAI2SrcUnit : public TRAI2Identifer, public rtl::TObject {
    RTL_CLASS(TRAI2SrcUnit, rtl::TObject)
public:
    std::string Source;
    TNameArray UsesList;
};

class TRAI2FunDesc : public rtl::TObject {
    RTL_CLASS(TRAI2FunDesc, rtl::TObject)
public:
    std::string UnitName;
    std::string Name;
    int32_t ParamCount = 0;
    TKindArray ParamTypes{};
    TNameArray ParamNames;
    TVarKind ResultType = varEmpty;
    int32_t PosBeg = 0;
    int32_t PosEnd = 0;
};

struct TRAI2SrcFun : public TRAI2Identifer {
    TRAI2FunDesc FunDesc;
};

struct TRAI2ExtFun : public TRAI2SrcFun {
    int32_t ModuleHandle = 0;
    std::string DllName;
    std::string ExportName;
    int32_t ExportIndex = -1;  // -1: by name
};

// Makes a bridge of an event type's class for (Owner, Instance, UnitName,
// FunName); the bridge's own handler serves the host's event.
using TRAI2EventCode = TRAI2Event* (*)(TRAI2Expression* owner, int32_t instance,
                                       const std::string& unitName, const std::string& funName);

struct TRAI2EventDesc : public TRAI2Identifer {
    rtl::TClass EventClass = nullptr;
    TRAI2EventCode Code = nullptr;
};

// Counts every change of any registry's entries and hooks (sorting aside),
// so that a name resolved earlier can tell cheaply that its answer holds.
inline std::atomic<uint64_t> RegistryGenerationCounter{1};
inline uint64_t RegistryGeneration() { return RegistryGenerationCounter.load(std::memory_order_relaxed); }
inline void BumpRegistryGeneration() { RegistryGenerationCounter.fetch_add(1, std::memory_order_relaxed); }

// An owning list of entries, ordered by name once sorted. Duplicates marks
// the lists whose runs of equal names are searched from their first entry.
class TRAI2IdentiferList {
public:
    explicit TRAI2IdentiferList(bool duplicates = false) : Duplicates(duplicates) {}
    // Entries going with the list, or replaced whole, count as a change as well.
    ~TRAI2IdentiferList() { BumpRegistryGeneration(); }
    TRAI2IdentiferList(const TRAI2IdentiferList&) = default;
    TRAI2IdentiferList(TRAI2IdentiferList&&) = default;
    TRAI2IdentiferList& operator=(const TRAI2IdentiferList& other)
    {
        Duplicates = other.Duplicates;
        FItems = other.FItems;
        BumpRegistryGeneration();
        return *this;
    }
    TRAI2IdentiferList& operator=(TRAI2IdentiferList&& other) noexcept
    {
        Duplicates = other.Duplicates;
        FItems = std::move(other.FItems);
        BumpRegistryGeneration();
        return *this;
    }

    void Add(std::shared_ptr<TRAI2Identifer> entry)
    {
        FItems.push_back(std::move(entry));
        BumpRegistryGeneration();
    }
    void Clear()
    {
        FItems.clear();
        BumpRegistryGeneration();
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    TRAI2Identifer* operator[](int index) const { return FItems[index].get(); }
    const std::shared_ptr<TRAI2Identifer>& Item(int index) const { return FItems[index]; }

    // Stable: entries of equal name keep their order.
    void SortIdentifiers();
    // Bisection over the sorted list: true and the lowest index of the run of
    // equal names, or false and the insertion position.
    bool FindIdentifier(std::string_view identifier, int& index) const;
    // The first entry of that name in list order (no sort needed).
    TRAI2Identifer* FindFirst(std::string_view identifier) const;
    // From the last entry back: that name in UnitName (any unit when empty).
    TRAI2Identifer* FindIdentifierBackwards(std::string_view unitName, std::string_view identifier) const;

    bool Duplicates;

private:
    std::vector<std::shared_ptr<TRAI2Identifer>> FItems;
};

// ---- Binding tables ----------------------------------------------------------

// One row of a table a binding unit declares in one call. Signature names
// the parameters for the reader of the reference, "Key, Name -> string":
// one name a parameter, a type only where the kind is 0 (what the callback
// converts it to), and the kind of the result after "->". It documents and
// never changes a call; the entry keeps it.
struct TRAI2FunctionRow {
    const char* Name;
    TRAI2GetFunc Func;
    int ParamCount;
    TParamKinds ParamTypes;
    TVarKind ResultType;
    const char* Signature = nullptr;
};

struct TRAI2ConstantRow {
    const char* Name;
    Variant Value;
};

enum class TRAI2MethodKind {
    Getter, Setter, IndexedGetter, IndexedSetter, ClassGetter, DefaultIndexedGetter, DefaultIndexedSetter
};

// A member of a class: getters, class getters, indexed and default-indexed
// getters take Func, the setters SetFunc; default-indexed rows have no name.
struct TRAI2MethodRow {
    TRAI2MethodKind Kind;
    const char* Name;
    TRAI2GetFunc Func;
    TRAI2SetFunc SetFunc;
    int ParamCount;
    TParamKinds ParamTypes;
    TVarKind ResultType;
    const char* Signature = nullptr;  // as in TRAI2FunctionRow
};

// ---- The registry ------------------------------------------------------------

// Raises 181 or 182 when Count is not ParamCount (unless -1), copies the
// declared kinds into Types, and sets HasVars when some argument with a
// variable name is declared by reference. Such a variable that is a
// constant where Caller reads it raises 112 before anything is called.
void CheckArgs(TArgs& args, int paramCount, const TKindArray& paramTypes,
               TRAI2Expression* caller = nullptr);

// Frees the object of an object value (ObjTyp 16) when the script owns it;
// nil does nothing, a freed object raises the invalid pointer error, any
// other object or value "Access denied to 'Free'".
void FreeScriptObject(const Variant& obj, TVarKind objTyp);

class TRAI2Adapter : public rtl::TObject {
    RTL_CLASS(TRAI2Adapter, rtl::TObject)
public:
    explicit TRAI2Adapter(rtl::TObject* owner = nullptr);
    ~TRAI2Adapter() override;
    TRAI2Adapter(const TRAI2Adapter&) = delete;
    TRAI2Adapter& operator=(const TRAI2Adapter&) = delete;

    rtl::TObject* Owner() const { return FOwner; }
    bool Sorted() const { return FSorted; }

    // Source units, script functions, variables and script classes.
    virtual void ClearSource();
    // Every host-side list.
    virtual void ClearHost();
    // Constants, classes, functions, getters, setters, indexed getters and
    // indexed setters by name; then Sorted.
    virtual void SortAll();
    virtual void Clear();
    // Declares every host-side entry of Source again into this registry, list
    // by list; script-side entries are not copied. Assigning itself does
    // nothing.
    virtual void Assign(const TRAI2Adapter& source);

    // The first source given for a unit stays; UsesList is split at ",".
    virtual void DeclareSourceUnit(const std::string& name, const std::string& source,
                                   const std::string& usesList, void* data = nullptr);
    virtual void DeclareExternalUnit(const std::string& name, void* data = nullptr);
    virtual void DeclareClass(const std::string& unitName, rtl::TClass classType,
                              const std::string& name, void* data = nullptr);
    // A getter named "Create" is a constructor, a class member; any other
    // is an instance member (further constructors: DeclareClassGetter).
    virtual void DeclareGetter(rtl::TClass classType, const std::string& name, TRAI2GetFunc func,
                               int paramCount, const TParamKinds& paramTypes, TVarKind resultType,
                               void* data = nullptr);
    // A class member: reached through the class reference of exactly
    // ClassType (Args.Obj a class value) and through objects of it.
    virtual void DeclareClassGetter(rtl::TClass classType, const std::string& name, TRAI2GetFunc func,
                                    int paramCount, const TParamKinds& paramTypes, TVarKind resultType,
                                    void* data = nullptr);
    virtual void DeclareSetter(rtl::TClass classType, const std::string& name, TRAI2SetFunc func,
                               int paramCount, const TParamKinds& paramTypes, void* data = nullptr);
    virtual void DeclareIndexedGetter(rtl::TClass classType, const std::string& name,
                                      TRAI2GetFunc func, int paramCount,
                                      const TParamKinds& paramTypes, TVarKind resultType,
                                      void* data = nullptr);
    virtual void DeclareIndexedSetter(rtl::TClass classType, const std::string& name,
                                      TRAI2SetFunc func, int paramCount,
                                      const TParamKinds& paramTypes, void* data = nullptr);
    virtual void DeclareDefaultIndexedGetter(rtl::TClass classType, TRAI2GetFunc func, int paramCount,
                                             const TParamKinds& paramTypes, TVarKind resultType,
                                             void* data = nullptr);
    virtual void DeclareDefaultIndexedSetter(rtl::TClass classType, TRAI2SetFunc func, int paramCount,
                                             const TParamKinds& paramTypes, void* data = nullptr);
    virtual void DeclareFunction(const std::string& unitName, const std::string& name,
                                 TRAI2GetFunc func, int paramCount, const TParamKinds& paramTypes,
                                 TVarKind resultType, void* data = nullptr);
    virtual void DeclareDirectGetter(rtl::TClass classType, const std::string& name,
                                     TRAI2DirectCode code, int paramCount,
                                     const TParamKinds& paramTypes, TVarKind resultType,
                                     uint8_t callConvention, void* data = nullptr);
    virtual void DeclareRecord(const std::string& unitName, const std::string& name,
                               int32_t recordSize, std::span<const TRAI2RecField> fields,
                               TRAI2RecCreate createProc, TRAI2RecDestroy destroyProc,
                               TRAI2RecCopy copyProc, void* data = nullptr);
    // The record type is looked up now; an undeclared one leaves the entry
    // without record, never matched.
    virtual void DeclareRecordGetter(const std::string& unitName, const std::string& recordName,
                                     const std::string& name, TRAI2GetFunc func, int paramCount,
                                     const TParamKinds& paramTypes, TVarKind resultType,
                                     void* data = nullptr);
    virtual void DeclareRecordSetter(const std::string& unitName, const std::string& recordName,
                                     const std::string& name, TRAI2SetFunc func, int paramCount,
                                     const TParamKinds& paramTypes, void* data = nullptr);
    virtual void DeclareConstant(const std::string& unitName, const std::string& name,
                                 const Variant& value, void* data = nullptr);
    virtual void DeclareDllFunction(const std::string& unitName, const std::string& name,
                                    int32_t moduleHandle, const std::string& dllName,
                                    const std::string& exportName, int32_t exportIndex,
                                    int paramCount, const TParamKinds& paramTypes,
                                    TVarKind resultType, void* data = nullptr);
    virtual void DeclareScriptFunction(const std::string& unitName, const std::string& name,
                                       int32_t posBeg, int32_t posEnd, int paramCount,
                                       const TParamKinds& paramTypes,
                                       std::span<const std::string> paramNames,
                                       TVarKind resultType, void* data = nullptr);
    virtual void DeclareEventType(const std::string& unitName, const std::string& name,
                                  rtl::TClass eventClass, TRAI2EventCode code,
                                  void* data = nullptr);
    virtual void DeclareFunctionNameProperty(const std::string& unitName, rtl::TClass classType,
                                             const std::string& name, void* data = nullptr);
    // Raises 111 when the unit already has a variable of that name.
    virtual void DeclareVariable(const std::string& unitName, const std::string& name,
                                 const std::string& typeName, TVarKind kind, const Variant& value);
    virtual void AddGetHook(TRAI2GetValue hook);
    virtual void AddSetHook(TRAI2SetValue hook);

    // The spellings the binding units use.
    void DeclareGet(rtl::TClass classType, const std::string& name, TRAI2GetFunc func, int paramCount,
                    const TParamKinds& paramTypes, TVarKind resultType, void* data = nullptr)
    {
        DeclareGetter(classType, name, func, paramCount, paramTypes, resultType, data);
    }
    void DeclareSet(rtl::TClass classType, const std::string& name, TRAI2SetFunc func, int paramCount,
                    const TParamKinds& paramTypes, void* data = nullptr)
    {
        DeclareSetter(classType, name, func, paramCount, paramTypes, data);
    }
    void DeclareIndexedGet(rtl::TClass classType, const std::string& name, TRAI2GetFunc func,
                           int paramCount, const TParamKinds& paramTypes, TVarKind resultType,
                           void* data = nullptr)
    {
        DeclareIndexedGetter(classType, name, func, paramCount, paramTypes, resultType, data);
    }
    void DeclareIndexedSet(rtl::TClass classType, const std::string& name, TRAI2SetFunc func,
                           int paramCount, const TParamKinds& paramTypes, void* data = nullptr)
    {
        DeclareIndexedSetter(classType, name, func, paramCount, paramTypes, data);
    }
    void DeclareDefaultIndexedGet(rtl::TClass classType, TRAI2GetFunc func, int paramCount,
                                  const TParamKinds& paramTypes, TVarKind resultType,
                                  void* data = nullptr)
    {
        DeclareDefaultIndexedGetter(classType, func, paramCount, paramTypes, resultType, data);
    }
    void DeclareDefaultIndexedSet(rtl::TClass classType, TRAI2SetFunc func, int paramCount,
                                  const TParamKinds& paramTypes, void* data = nullptr)
    {
        DeclareDefaultIndexedSetter(classType, func, paramCount, paramTypes, data);
    }

    // Binding tables, one row a declaration, declared in row order.
    void DeclareFunctions(const std::string& unitName, std::span<const TRAI2FunctionRow> rows);
    void DeclareConstants(const std::string& unitName, std::span<const TRAI2ConstantRow> rows);
    void DeclareMethods(rtl::TClass classType, std::span<const TRAI2MethodRow> rows);

    // ---- Look-up ----
    // Called before every host callback, constant and class cast.
    virtual void BeforeHostCall(TRAI2Expression* expression, TArgs& args, void* data);
    // True when the name was resolved and Value set.
    virtual bool GetValue(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                          TArgs& args);
    // True when the name was resolved and written.
    virtual bool SetValue(TRAI2Expression* expression, const std::string& identifier,
                          const Variant& value, TArgs& args);
    // Variable[Args] on an object through the default-indexed getters/setters.
    virtual bool GetElement(TRAI2Expression* expression, const Variant& variable, Variant& value,
                            TArgs& args);
    virtual bool SetElement(TRAI2Expression* expression, const Variant& variable,
                            const Variant& value, TArgs& args);
    // Binds a record value's holder to the record type of its name.
    virtual bool ResolveRecordType(Variant& value);
    // Value := a new record value of the record type Name, bound to it;
    // false when no record type has that name.
    virtual bool NewRecord(const std::string& name, Variant& value);
    // Whether a bare name with ArgCount arguments is answered here ahead of
    // the variables (a class, nil, Null, a constant, a function, a DLL
    // function, an automation start, a type cast); answers nothing itself.
    bool HostAnswersBareName(const std::string& identifier, int argCount);
    // The host function such a bare name calls, when a function is what
    // answers it here; Answered tells whether anything here answers it.
    TRAI2Method* BareFunction(const std::string& identifier, int argCount, bool& answered);
    // Calls a function BareFunction gave, as GetValue would.
    void CallHostFunction(TRAI2Expression* expression, const TRAI2Method& function, Variant& value, TArgs& args)
    {
        CallMethod(expression, function, value, args);
    }
    // The newest script function of that name in UnitName, else in any unit.
    virtual TRAI2FunDesc* FindScriptFunction(const std::string& unitName, const std::string& name);
    // The newest script function of that name in UnitName only.
    TRAI2FunDesc* FindUnitFunction(const std::string& unitName, const std::string& name);
    // A new bridge of the event type of that name (the caller owns it), or
    // nullptr when no event type has that name.
    virtual TRAI2Event* NewEvent(const std::string& unitName, const std::string& funName,
                                 const std::string& eventType, TRAI2Expression* owner, int32_t instance);
    // A function-name property of that name whose class Obj inherits from.
    virtual bool IsFunctionNameProperty(const rtl::TObject* obj, const std::string& name);
    virtual void GetUnitSource(const std::string& unitName, std::string& source);
    virtual bool UnitExists(const std::string& name);
    virtual void AddScriptClass(std::shared_ptr<TRAI2Identifer> entry);
    virtual TRAI2Identifer* FindScriptClass(const std::string& name);

    // The method for Obj in a sorted list: among the run of that name the
    // entry of the most derived class Obj matches (by inheritance for an
    // object; exactly for a class reference unless inheritance is asked);
    // nullptr when none matches. Sorts first when needed.
    TRAI2Method* FindMethod(const TRAI2IdentiferList& list, std::string_view name, const Variant& obj,
                            TVarKind objTyp, bool classByInheritance = false);

    // Lists, in declaration order (sorted ones in name order once sorted).
    TRAI2IdentiferList SrcUnitList, ExtUnitList;
    TRAI2IdentiferList GetList{true}, SetList{true}, IGetList{true}, ISetList{true};
    TRAI2IdentiferList DGetList, DSetList, DirectGetList;
    TRAI2IdentiferList ClassList, ConstList, FunList;
    TRAI2IdentiferList RecList, RecGetList, RecSetList;
    std::vector<TRAI2GetValue> GetHooks;
    std::vector<TRAI2SetValue> SetHooks;
    TRAI2IdentiferList SrcFunList, ExtFunList, EventList, FunctionNamePropertyList;
    TRAI2VarList SrcVarList;
    TRAI2IdentiferList SrcClassList;

    // How an automation object is reached by name.
    enum class TAutomationStart { Create, GetActive, GetOrCreate };

protected:
    // Calls the DLL function of an external declaration; the platform's
    // call interface provides it.
    virtual void CallDllFunction(TRAI2Expression* expression, TRAI2ExtFun& fun, TArgs& args,
                                 Variant& value);
    // A member of the automation object Args.Obj: a read (NewValue none,
    // Result wanted when Args.HasResult) or a property put of *NewValue, with
    // the arguments of Args. Failures of the call raise error 201. The
    // platform's automation layer provides it.
    virtual void InvokeAutomation(TRAI2Expression* expression, const std::string& member,
                                  const Variant* newValue, TArgs& args, Variant& result);
    // Value := the automation object (kind 9) of ClassName, made or found as
    // How says. The platform's automation layer provides it.
    virtual void StartAutomation(TRAI2Expression* expression, TAutomationStart how,
                                 const std::string& className, Variant& value);

private:
    TRAI2Method* NewMethod(TRAI2IdentiferList& list, std::shared_ptr<TRAI2Method> entry,
                           rtl::TClass classType, const std::string& name, int paramCount,
                           const TParamKinds& paramTypes, TVarKind resultType, void* data);
    bool GetBareName(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                     TArgs& args);
    bool GetTail(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                 TArgs& args);
    // Members of an object or a class reference; false when none answers.
    bool GetMember(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                   TArgs& args);
    bool GetDirect(TRAI2Expression* expression, const std::string& identifier, Variant& value,
                   TArgs& args);
    // Fields, then record getters or setters of a record value.
    bool GetRecordMember(const std::string& identifier, Variant& value, TArgs& args);
    bool SetRecordMember(const std::string& identifier, const Variant& value, TArgs& args);
    // The record type a holder is bound to, else the one of its name here.
    const TRAI2Record* RecordTypeOf(const TRAI2RecHolder& holder) const;
    // Casts of a bare name with one argument: to a declared class, or to a
    // kind of a type name.
    void ClassCast(TRAI2Expression* expression, const TRAI2Class& cls, Variant& value, TArgs& args);
    bool SetTail(TRAI2Expression* expression, const std::string& identifier, const Variant& value,
                 TArgs& args);
    // Identifier, BeforeHostCall and CheckArgs before a host callback.
    void PrepareCall(TRAI2Expression* expression, const TRAI2Method& method, TArgs& args);
    void CallMethod(TRAI2Expression* expression, const TRAI2Method& method, Variant& value,
                    TArgs& args);
    // The default-indexed entry for an object value, prepared for its call.
    TRAI2Method* DefaultIndexed(TRAI2Expression* expression, const TRAI2IdentiferList& list,
                                const Variant& variable, TArgs& args);

    rtl::TObject* FOwner;
    bool FSorted = false;
};

// The one registry every program consults after its own; the binding units
// declare into it at start-up.
TRAI2Adapter& SharedAdapter();
