/*
 * Gives scripts the client's tokenizer and scan routines in forms they can call: the token
 * functions turn an out parameter into a returned string, and the scan calls unpack their
 * arguments and hand the start position back.
 */
#include "extension/kelvIRCScriptText.h"

#include "script/RAI2Bind.h"
#include "utils/ScriptText.h"
#include "utils/Token.h"

namespace kelvscript {

namespace {

constexpr int32_t ScriptValueSize = 16;

template <int32_t (*Scan)(std::string_view, std::string_view, int32_t&)>
void ScanMoving(Variant& result, TArgs& args)
{
    const std::string s = bind::ArgText(args, 0), pattern = bind::ArgText(args, 1);
    int32_t start = bind::ArgInt(args, 2);
    result = Variant(Scan(s, pattern, start));
    // Written back whatever the scan returned, so the script's variable takes the value Scan left
    // in start, match or not.
    args.Values[2] = Variant(start);
}

} // namespace

std::string GetFirstToken(const std::string& Line)
{
    std::string token;
    FirstToken(Line, token);
    return token;
}

std::string GetNextToken()
{
    std::string token;
    NextToken(token);
    return token;
}

std::string GetRemainingTokens()
{
    std::string rest;
    RestOfLine(rest);
    return rest;
}

void ScanWCall(Variant& Result, TArgs& Args) { ScanMoving<scripttext::ScanW>(Result, Args); }
void ScanRXCall(Variant& Result, TArgs& Args) { ScanMoving<scripttext::ScanRX>(Result, Args); }
void SizeOfCall(Variant& Result, TArgs&) { Result = Variant(ScriptValueSize); }

} // namespace kelvscript
