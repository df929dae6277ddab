// Fuzzes the expression evaluator: every input is evaluated as one expression
// over a few host functions, constants and variables (a by-reference
// function, an array, a string), plainly and as a typed condition. Bad input
// may only raise the runtime's exceptions, with positions inside the source,
// and leaves the evaluator usable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/RAI2Arrays.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Expression.h"
#include "script/RAI2Operators.h"

namespace {

void Max(Variant& result, TArgs& args)
{
    result = VarCompare(args.Values[0], args.Values[1]) >= 0 ? args.Values[0] : args.Values[1];
}
void ArgCount(Variant& result, TArgs& args) { result = Variant(args.Count); }
void Incr(Variant& result, TArgs& args)
{
    args.Values[0] = VarAdd(args.Values[0], Variant(1));
    result = args.Values[0];
}
void Items(Variant& result, TArgs& args) { result = args.Values[0]; }

const TRAI2FunctionRow Functions[] = {
    {"max", Max, 2, {varVariant, varVariant}, varVariant},
    {"argcount", ArgCount, -1, {}, varInteger},
    {"incr", Incr, 1, {varInteger | varByRef}, varInteger},
    {"first", Items, 1, {varVariant}, varVariant},
};

TRAI2Adapter& Host()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        host.DeclareFunctions("", Functions);
        host.DeclareConstant("", "c", Variant(2));
        host.DeclareConstant("", "name", Variant("kelvarn"));
    }
    return host;
}

void Declare(TRAI2Expression& e)
{
    TRAI2Adapter& own = e.OwnAdapter();
    own.DeclareVariable("", "a", "integer", varInteger, Variant(1));
    own.DeclareVariable("", "s", "string", varString, Variant("hello"));
    own.DeclareVariable("", "f", "double", varDouble, Variant(1.5));
    own.DeclareVariable("", "t", "boolean", varBoolean, Variant(true));
    own.DeclareVariable("", "arr", "", varScriptArray, Variant::Array(NewArray(1, 10, varInteger)));
}

void CheckError(const ERAI2Error& e, size_t size)
{
    if (e.Position < -1 || e.Position > static_cast<int>(size) || e.Message.empty())
        std::abort();
}

// One evaluation; only the runtime's own exceptions may leave it.
void Evaluate(TRAI2Expression& e, int mode, size_t size)
{
    try {
        if (mode == 0) {
            e.Execute();
        } else {
            e.Reset();
            e.ReadToken();
            Variant v;
            e.EvaluateTyped(mode == 1 ? varBoolean : varInteger, v);
            if (v.Kind() != (mode == 1 ? varBoolean : varInteger))
                std::abort();
        }
    } catch (const ERAI2Error& err) {
        CheckError(err, size);
    } catch (const rtl::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    TRAI2Expression e(nullptr, &Host());
    Declare(e);
    e.SetSource(source);
    Evaluate(e, mode, source.size());
    if (!e.AllowAssignTarget)
        std::abort();
    // Whatever happened, the evaluator still works.
    e.SetSource("a + 1");
    e.Execute();
    if (VarToInteger(e.ResultValue) < 2)
        std::abort();
    return 0;
}
