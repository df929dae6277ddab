// The root of the object model and the exception hierarchy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace rtl {

class TObject;

// Type kinds of published properties.
enum class TTypeKind : uint8_t {
    tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass,
    tkMethod, tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord,
    tkInterface, tkInt64
};

// A property value on its way in or out: the field of the property's kind is
// used (ordinals and set bits in Ordinal; class and method kinds in Object).
struct TPropValue {
    int64_t Ordinal = 0;
    double Float = 0;
    std::string Text;
    TObject* Object = nullptr;
};
using TPropGetter = void (*)(const TObject* self, TPropValue& value);
using TPropSetter = void (*)(TObject* self, const TPropValue& value);

// One published property: its name, kind, type name ("Boolean", "TFont", ...)
// and accessors; a missing accessor makes it read-only or write-only. One
// not Stored is left out of component streams (a value another one holds).
struct TPropInfo {
    const char* Name;
    TTypeKind Kind;
    const char* TypeName;
    TPropGetter Get = nullptr;
    TPropSetter Set = nullptr;
    bool Stored = true;
};
using TPropertyTable = std::span<const TPropInfo>;

// A small class descriptor: each class names itself and its parent, and gives
// its instance size and its own published properties (not the parent's).
struct TClassInfo {
    const char* Name;
    const TClassInfo* Parent;
    std::size_t InstanceSize = 0;
    TPropertyTable Properties = {};
};
using TClass = const TClassInfo*;

#define RTL_CLASS_WITH(Name, Parent, Props)                                      \
public:                                                                          \
    static ::rtl::TClass StaticClass()                                           \
    {                                                                            \
        static const ::rtl::TClassInfo info{#Name, Parent::StaticClass(),        \
                                            sizeof(Name), Props};                \
        return &info;                                                            \
    }                                                                            \
    ::rtl::TClass ClassType() const override { return StaticClass(); }          \
                                                                                 \
private:

// Declares the descriptor of a class derived from TObject.
#define RTL_CLASS(Name, Parent) RTL_CLASS_WITH(Name, Parent, ::rtl::TPropertyTable{})
// The same for a class that publishes properties: it declares
// `static ::rtl::TPropertyTable PublishedProperties();` itself.
#define RTL_CLASS_PUBLISHED(Name, Parent) RTL_CLASS_WITH(Name, Parent, Name::PublishedProperties())

// The published property Name (ASCII case ignored) of Cls or its nearest
// ancestor that has one; nullptr when none does.
const TPropInfo* GetPropInfo(TClass cls, std::string_view name);

// Who answers for a live object: the client, a script, or the interpreter.
enum class TObjectOwner : uint8_t { Host, Script, Interpreter };
using TObjectId = int32_t;

class TObject {
public:
    TObject() = default;
    // A copy is a new object: it does not take the original's live id.
    TObject(const TObject&) {}
    TObject& operator=(const TObject&) { return *this; }
    virtual ~TObject();

    static TClass StaticClass();
    virtual TClass ClassType() const;

    std::string ClassName() const { return ClassType()->Name; }
    TClass ClassParent() const { return ClassType()->Parent; }
    bool InheritsFrom(TClass cls) const;
    static bool ClassInheritsFrom(TClass cls, TClass ancestor);

private:
    friend TObjectId RegisterObject(TObject* obj, TObjectOwner owner);
    TObjectId FLiveId = 0;
};

// The table of live objects that scripts and plug-ins name by id. Ids are
// positive and never reused; destroying an object drops its id, so a stale id
// finds nothing. Main thread only; objects never registered never touch it.
//
// The id of Obj, registering it with Owner on first use (a registered object
// keeps its id and owner). 0 for nullptr.
TObjectId RegisterObject(TObject* obj, TObjectOwner owner = TObjectOwner::Host);
// The live object of Id, or nullptr.
TObject* FindObject(TObjectId id);
// The id of a registered live object, found without touching Obj (which
// may be gone); 0 when Obj is not, or no longer, registered.
TObjectId FindLiveId(const TObject* obj);
// The owner of a live Id; false when the id finds nothing.
bool GetObjectOwner(TObjectId id, TObjectOwner& owner);
// Hands a live object to another owner; false when the id finds nothing.
bool SetObjectOwner(TObjectId id, TObjectOwner owner);
std::size_t LiveObjectCount();

// Class references by number: each descriptor gets a positive id on first
// use, stable for the run. 0 stands for no class.
int32_t ClassToId(TClass cls);
TClass IdToClass(int32_t id);

// An object counted by its interface references; RefCount starts at 0.
class TInterfacedObject : public TObject {
    RTL_CLASS(TInterfacedObject, TObject)
public:
    int32_t RefCount() const { return FRefCount; }
    int32_t _AddRef() { return ++FRefCount; }
    int32_t _Release() { return --FRefCount; }

private:
    int32_t FRefCount = 0;
};

// The program's command line: ParamStr(0) is the program, 1 .. ParamCount
// its arguments; "" outside.
int32_t ParamCount();
std::string ParamStr(int32_t index);

class Exception : public TObject, public std::exception {
    RTL_CLASS(Exception, TObject)
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    // Throws a copy of this exception as its own class, so that a handler
    // catches it by that class (an object made elsewhere and raised later).
    // Classes that leave it out are thrown as their nearest ancestor that has it.
    [[noreturn]] virtual void RaiseCopy() const { throw *this; }

    std::string Message;
    // The help topic a handler may show with the message; 0 for none.
    int HelpContext = 0;
};

// The override of RaiseCopy every exception class declares.
#define RTL_RAISE_COPY                                                           \
    [[noreturn]] void RaiseCopy() const override { throw *this; }

#define RTL_EXCEPTION(Name, Parent)                                              \
    class Name : public Parent {                                                 \
        RTL_CLASS(Name, Parent)                                                  \
    public:                                                                      \
        using Parent::Parent;                                                    \
        RTL_RAISE_COPY                                                           \
    };

RTL_EXCEPTION(EAbort, Exception)
RTL_EXCEPTION(EConvertError, Exception)
RTL_EXCEPTION(EListError, Exception)
RTL_EXCEPTION(EStringListError, EListError)
RTL_EXCEPTION(EStreamError, Exception)
RTL_EXCEPTION(EFCreateError, EStreamError)
RTL_EXCEPTION(EFOpenError, EStreamError)
RTL_EXCEPTION(EReadError, EStreamError)
RTL_EXCEPTION(EWriteError, EStreamError)
// Failures the processor or the system reports.
RTL_EXCEPTION(EExternal, Exception)
RTL_EXCEPTION(EIntError, EExternal)
RTL_EXCEPTION(ERangeError, EIntError)
RTL_EXCEPTION(EDivByZero, EIntError)
RTL_EXCEPTION(EIntOverflow, EIntError)
RTL_EXCEPTION(EMathError, EExternal)
RTL_EXCEPTION(EInvalidOp, EMathError)
RTL_EXCEPTION(EZeroDivide, EMathError)
RTL_EXCEPTION(EOverflow, EMathError)
RTL_EXCEPTION(EUnderflow, EMathError)
RTL_EXCEPTION(EAccessViolation, EExternal)
RTL_EXCEPTION(EPrivilege, EExternal)
RTL_EXCEPTION(EStackOverflow, EExternal)
RTL_EXCEPTION(EControlC, EExternal)
RTL_EXCEPTION(EExternalException, EExternal)
RTL_EXCEPTION(EHeapException, Exception)
RTL_EXCEPTION(EOutOfMemory, EHeapException)
// "Invalid pointer operation": an object used after it was freed.
RTL_EXCEPTION(EInvalidPointer, EHeapException)
// "Invalid class typecast": a value cast to a class it is not of.
RTL_EXCEPTION(EInvalidCast, Exception)
RTL_EXCEPTION(EPropReadOnly, Exception)
RTL_EXCEPTION(EPropWriteOnly, Exception)
RTL_EXCEPTION(EAssertionFailed, Exception)
RTL_EXCEPTION(EAbstractError, Exception)
RTL_EXCEPTION(EIntfCastError, Exception)
RTL_EXCEPTION(EInvalidContainer, Exception)
RTL_EXCEPTION(EInvalidInsert, Exception)
RTL_EXCEPTION(EPackageError, Exception)
RTL_EXCEPTION(EOutOfResources, Exception)
// Failures of the script value operations.
RTL_EXCEPTION(EVariantError, Exception)
RTL_EXCEPTION(EVariantTypeCastError, EVariantError)
RTL_EXCEPTION(EVariantOverflowError, EVariantError)
RTL_EXCEPTION(EVariantInvalidOpError, EVariantError)

// An input/output failure with the system's error number.
class EInOutError : public Exception {
    RTL_CLASS(EInOutError, Exception)
public:
    EInOutError(std::string message, int errorCode = 0)
        : Exception(std::move(message)), ErrorCode(errorCode) {}
    RTL_RAISE_COPY
    int ErrorCode;
};

// An operating-system failure with the system's error number.
class EOSError : public Exception {
    RTL_CLASS(EOSError, Exception)
public:
    EOSError(std::string message, int errorCode = 0)
        : Exception(std::move(message)), ErrorCode(errorCode) {}
    RTL_RAISE_COPY
    int ErrorCode;
};

// The failure of a system call that the program reports by its number.
class EWin32Error : public EOSError {
    RTL_CLASS(EWin32Error, EOSError)
public:
    using EOSError::EOSError;
    RTL_RAISE_COPY
};

// Raises EOSError with the text of errno (or of the given code); with
// neither, "A call to an OS function failed".
[[noreturn]] void RaiseLastOSError(int errorCode = 0);

} // namespace rtl
