// The root of the object model and the exception hierarchy.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace rtl {

class TObject;

// A small class descriptor: each class names itself and its parent.
struct TClassInfo {
    const char* Name;
    const TClassInfo* Parent;
};
using TClass = const TClassInfo*;

// Declares the descriptor of a class derived from TObject.
#define RTL_CLASS(Name, Parent)                                                  \
public:                                                                          \
    static ::rtl::TClass StaticClass()                                           \
    {                                                                            \
        static const ::rtl::TClassInfo info{#Name, Parent::StaticClass()};       \
        return &info;                                                            \
    }                                                                            \
    ::rtl::TClass ClassType() const override { return StaticClass(); }          \
                                                                                 \
private:

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject();

    static TClass StaticClass();
    virtual TClass ClassType() const;

    std::string ClassName() const { return ClassType()->Name; }
    TClass ClassParent() const { return ClassType()->Parent; }
    bool InheritsFrom(TClass cls) const;
    static bool ClassInheritsFrom(TClass cls, TClass ancestor);
};

class Exception : public TObject, public std::exception {
    RTL_CLASS(Exception, TObject)
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

#define RTL_EXCEPTION(Name, Parent)                                              \
    class Name : public Parent {                                                 \
        RTL_CLASS(Name, Parent)                                                  \
    public:                                                                      \
        using Parent::Parent;                                                    \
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
RTL_EXCEPTION(ERangeError, Exception)
RTL_EXCEPTION(EIntError, Exception)
RTL_EXCEPTION(EDivByZero, EIntError)

// An input/output failure with the system's error number.
class EInOutError : public Exception {
    RTL_CLASS(EInOutError, Exception)
public:
    EInOutError(std::string message, int errorCode = 0)
        : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};

// An operating-system failure with the system's error number.
class EOSError : public Exception {
    RTL_CLASS(EOSError, Exception)
public:
    EOSError(std::string message, int errorCode = 0)
        : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};

// Raises EOSError with the text of errno (or of the given code); with
// neither, "A call to an OS function failed".
[[noreturn]] void RaiseLastOSError(int errorCode = 0);

} // namespace rtl
