// Interpreter errors: the exception every script failure raises, its table
// of numbered texts and the helpers that raise it.
#pragma once

#include <string>
#include <string_view>

#include "rtl/System.h"

// Texts are looked up by 20480 + code.
constexpr int ScriptErrorBase = 20480;

// Error codes.
enum : int {
    ieOk = 0,
    ieUnknown = 1,
    ieInternal = 2,
    ieUserBreak = 3,
    ieRaiseOutsideHandler = 4,
    ieErrorInUnit = 5,
    ieExternalInUnit = 6,
    ieAccessDenied = 7,
    ieRecordNotDefined = 31,
    ieStackOverflow = 52,
    ieTypeMismatch = 53,
    ieMainUndefined = 55,
    ieUnitNotFound = 56,
    ieEventNotRegistered = 57,
    ieDfmNotFound = 58,
    ieRemark = 101,
    ieExpected = 103,
    ieUndeclaredIdentifier = 104,
    ieBooleanRequired = 105,
    ieClassRequired = 106,
    ieSemicolonBeforeElse = 107,
    ieIntegerRequired = 108,
    ieRecordRequired = 109,
    ieMissingOperator = 110,
    ieRedeclared = 111,
    ieConstantAssigned = 112,
    ieArrayIndexOutOfBounds = 171,
    ieTooManyArrayBounds = 172,
    ieNotEnoughArrayBounds = 173,
    ieArrayDimension = 174,
    ieArrayRange = 175,
    ieArrayRequired = 176,
    ieTooManyParams = 181,
    ieNotEnoughParams = 182,
    ieIncompatibleTypes = 183,
    ieLoadLibrary = 184,
    ieDllArgumentType = 185,
    ieDllResultType = 186,
    ieProcAddress = 187,
    ieDirectArgumentType = 188,
    ieDirectResultType = 189,
    ieCallConvention = 190,
    ieCallFailed = 201,
    // Texts used as arguments of ieExpected.
    irExpression = 301,
    irIdentifier = 302,
    irDeclaration = 303,
    irEndOfFile = 304,
    irClassDeclaration = 305,
    irImplementationNotFound = 401,
};

class ERAI2Error : public rtl::Exception {
    RTL_CLASS(ERAI2Error, rtl::Exception)
public:
    // The message is the text of Code with Arg1 and Arg2 put in its
    // placeholders, in order.
    ERAI2Error(int code, int position, std::string arg1 = {}, std::string arg2 = {});
    RTL_RAISE_COPY

    // Adds the unit and the 1-based line to the message (once).
    void Locate(std::string unitName, int line);

    bool Located = false;
    int Code;
    int Position;  // offset in the source, -1 unknown
    std::string Arg1;
    std::string Arg2;
    std::string UnitName;
    int Line = -1;
    std::string BaseMessage;  // the message before unit and line were added
};

// Raised before a statement of a program asked to stop (TRAI2Unit::Abort);
// raised again before every later statement until the outermost call ends.
class ERAI2Aborted : public rtl::Exception {
    RTL_CLASS(ERAI2Aborted, rtl::Exception)
public:
    ERAI2Aborted() : rtl::Exception("Script stopped") {}
    RTL_RAISE_COPY
};

// The text of string resource Id; empty for an unknown number.
std::string LoadResText(int id);

[[noreturn]] void RaiseScriptError(int code, int position, std::string arg1 = {},
                                   std::string arg2 = {});
// Error 2 with What + " not implemented", position -1.
[[noreturn]] void RaiseNotImplemented(std::string_view what);
// The runtime's range error ("range check error"): an index outside its
// bounds or more entries than a fixed array holds.
[[noreturn]] void RaiseRangeError();
// The runtime's "Invalid pointer operation": an object used after it was freed.
[[noreturn]] void RaiseInvalidPointer();
// The runtime's "Invalid class typecast".
[[noreturn]] void RaiseInvalidCast();
