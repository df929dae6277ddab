/*
 * Builds interpreter errors from a table of numbered texts and raises them. The ERAI2Error
 * constructor looks its text up by code, fills in the two arguments and keeps the result as
 * BaseMessage; Locate later wraps that text once with unit and line. The raise helpers at the end
 * throw either such an error or one of the runtime's own exceptions, which are given no code or
 * position here.
 */
#include "script/RAI2Errors.h"

#include <utility>

#include "rtl/SysUtils.h"

namespace {

struct ResText {
    int Id;
    const char* Text;
};

constexpr int R(int code) { return ScriptErrorBase + code; }

// Sorted by id.
constexpr ResText ResTexts[] = {
    {R(0), "Ok"},
    {R(1), "Unknown error"},
    {R(2), "Internal interpreter error: %s"},
    {R(3), "User break"},
    {R(4), "Re-raising an exception only allowed in exception handler"},
    {R(5), "Error in unit '%s' on line %d : %s"},
    {R(6), "External in unit '%s' on line %d : %s"},
    {R(7), "Access denied to '%s'"},
    {R(31), "Record '%s' not defined"},
    {R(52), "Stack overflow"},
    {R(53), "Type mistmatch"},
    {R(55), "Function 'main' undefined"},
    {R(56), "Unit '%s' not found"},
    {R(57), "Event '%s' not registered"},
    {R(58), "Dfm '%s' not found"},
    {R(101), "Error in remark"},
    {R(103), "%s expected but %s found"},
    {R(104), "Undeclared identifer '%s'"},
    {R(105), "Type of expression must be boolean"},
    {R(106), "Class type required"},
    {R(107), "';' not allowed before else"},
    {R(108), "Type of expression must be integer"},
    {R(109), "Record, object or class type required"},
    {R(110), "Missing operator or semicolon"},
    {R(111), "Identifer redeclared: '%s'"},
    {R(112), "Constant '%s' cannot be assigned"},
    {R(171), "Array index out of bounds"},
    {R(172), "Too many array bounds"},
    {R(173), "Not enough array bounds"},
    {R(174), "Invalid array dimension"},
    {R(175), "Invalid array range"},
    {R(176), "Array type required"},
    {R(181), "Too many actual parameters"},
    {R(182), "Not enough parameters"},
    {R(183), "Incompatible types: '%s' and '%s'"},
    {R(184), "Error loading library '%s'"},
    {R(185), "Invalid type of argument in call to function '%s'"},
    {R(186), "Invalid type of result in call to function '%s'"},
    {R(187), "Can't get proc address for function '%s'"},
    {R(188), "Invalid type of argument in call to function '%s'"},
    {R(189), "Invalid type of result in call to function '%s'"},
    {R(190), "Invalid call convention for function '%s'"},
    {R(201), "Calling '%s' failed: '%s'"},
    {R(301), "Expression"},
    {R(302), "Identifer"},
    {R(303), "Declaration"},
    {R(304), "end of file"},
    {R(305), "class declaration"},
    {R(401), "Implementation of unit not found"},
};

// Puts Args into the "%s"/"%d" placeholders of Text in order; never fails,
// so building an error can never raise another one.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> args)
{
    // Inserted text is not scanned again, so a "%s" inside an argument stays as it is. "%d" is
    // filled just like "%s": numbers arrive already written as text.
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
            // A placeholder with no argument left vanishes and surplus arguments are ignored. The
            // constructor relies on this, as it passes two arguments even for texts with one
            // placeholder or none.
            if (next != args.end())
                out += *next++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string LoadResText(int id)
{
    // Ids include the base, so code 52 is looked up as 20532; a bare code finds nothing and gives
    // an empty text.
    for (const ResText& r : ResTexts)
        if (r.Id == id)
            return r.Text;
    return {};
}

// The base class is built before the members, so the placeholders are filled from arg1 and arg2
// before these are moved away. BaseMessage then copies the finished Message.
ERAI2Error::ERAI2Error(int code, int position, std::string arg1, std::string arg2)
    : rtl::Exception(FillPlaceholders(LoadResText(ScriptErrorBase + code), {arg1, arg2})),
      Code(code), Position(position), Arg1(std::move(arg1)), Arg2(std::move(arg2)),
      BaseMessage(Message)
{
}

void ERAI2Error::Locate(std::string unitName, int line)
{
    if (Located)
        return;
    UnitName = std::move(unitName);
    Line = line;
    Message = FillPlaceholders(LoadResText(ScriptErrorBase + ieErrorInUnit),
                               {UnitName, rtl::IntToStr(line), BaseMessage});
    Located = true;
}

void RaiseScriptError(int code, int position, std::string arg1, std::string arg2)
{
    throw ERAI2Error(code, position, std::move(arg1), std::move(arg2));
}

void RaiseNotImplemented(std::string_view what)
{
    throw ERAI2Error(ieInternal, -1, std::string(what) + " not implemented");
}

void RaiseRangeError() { throw rtl::ERangeError("range check error"); }
void RaiseInvalidPointer() { throw rtl::EInvalidPointer("Invalid pointer operation"); }
void RaiseInvalidCast() { throw rtl::EInvalidCast("Invalid class typecast"); }
