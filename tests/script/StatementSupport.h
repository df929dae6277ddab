// Running whole scripts in tests and in the fuzz target: a registry with a
// real printing function, the runtime's exception classes and a host routine
// that raises, a statement budget through OnStatement, and function headers
// declared from the source.
#pragma once

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Function.h"

namespace scripttest {

// What Print wrote, one line per call.
inline std::string& Printed()
{
    static std::string out;
    return out;
}

inline void Print(Variant&, TArgs& args) { Printed() += VarToString(args.Values[0]) + "\n"; }
inline void HostStrToInt(Variant& result, TArgs& args)
{
    result = Variant(rtl::StrToInt(VarToString(args.Values[0])));
}

// A plain object that is no exception.
class TThing : public rtl::TObject {
    RTL_CLASS(TThing, rtl::TObject)
};

template <class E>
rtl::TObject* MakeException(const std::string& message)
{
    return new E(message);
}

// Class.Create(Message) for each exception class; Thing.Create.
inline void Create(Variant& result, TArgs& args)
{
    const rtl::TClass cls = VariantToClass(args.Obj);
    const std::string message = args.Count > 0 ? VarToString(args.Values[0]) : std::string();
    rtl::TObject* obj = nullptr;
    if (cls == rtl::EConvertError::StaticClass())
        obj = MakeException<rtl::EConvertError>(message);
    else if (cls == rtl::EAbort::StaticClass())
        obj = MakeException<rtl::EAbort>(message);
    else if (cls == rtl::EListError::StaticClass())
        obj = MakeException<rtl::EListError>(message);
    else if (cls == rtl::Exception::StaticClass())
        obj = MakeException<rtl::Exception>(message);
    else
        obj = new TThing;
    ObjectToVariant(obj, result, rtl::TObjectOwner::Script);
}

inline void Message(Variant& result, TArgs& args)
{
    result = Variant(static_cast<rtl::Exception*>(VariantToObject(args.Obj))->Message);
}
inline void ClassNameOf(Variant& result, TArgs& args)
{
    result = Variant(VariantToObject(args.Obj)->ClassName());
}
inline void IsLive(Variant& result, TArgs& args) { result = Variant(VariantToObject(args.Values[0]) != nullptr); }

// The registry every test script sees, used as the shared one.
inline TRAI2Adapter& Host()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        host.DeclareFunction("", "Print", Print, 1, {varVariant}, varEmpty);
        host.DeclareFunction("", "StrToInt", HostStrToInt, 1, {varString}, varInteger);
        host.DeclareFunction("", "Assigned", IsLive, 1, {varVariant}, varBoolean);
        const rtl::TClass classes[] = {rtl::Exception::StaticClass(), rtl::EConvertError::StaticClass(),
                                       rtl::EAbort::StaticClass(), rtl::EListError::StaticClass(),
                                       TThing::StaticClass()};
        for (rtl::TClass cls : classes) {
            host.DeclareClass("", cls, cls->Name);
            host.DeclareGetter(cls, "Create", Create, -1, {}, varObject);
        }
        host.DeclareClass("", ERAI2Error::StaticClass(), "ERAI2Error");
        host.DeclareGetter(rtl::Exception::StaticClass(), "Message", Message, 0, {}, varString);
        host.DeclareGetter(rtl::TObject::StaticClass(), "ClassName", ClassNameOf, 0, {}, varString);
        host.DeclareConstant("", "MaxInt", Variant(INT32_MAX));
    }
    return host;
}

// Declares every "function" or "procedure" header that begins a line as a
// script function of Unit whose body follows it.
inline void DeclareFunctions(TRAI2Adapter& adapter, const std::string& unit, const std::string& source)
{
    static const std::regex header(
        R"(^(function|procedure)[ \t]+(\w+)[ \t]*(\(([^)]*)\))?[ \t]*(:[ \t]*(\w+))?[ \t]*;)",
        std::regex::icase | std::regex::multiline);
    for (auto it = std::sregex_iterator(source.begin(), source.end(), header); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        std::vector<std::string> names;
        std::vector<TVarKind> kinds;
        std::stringstream groups(m[4].str());
        for (std::string group; std::getline(groups, group, ';');) {
            const size_t colon = group.find(':');
            if (colon == std::string::npos)
                continue;
            std::string list = rtl::Trim(group.substr(0, colon));
            bool byRef = false;
            if (rtl::SameText(list.substr(0, 4), "var ")) {
                byRef = true;
                list = list.substr(4);
            }
            const TVarKind kind = TypeNameToKind(rtl::Trim(group.substr(colon + 1))) | (byRef ? varByRef : 0);
            std::stringstream each(list);
            for (std::string name; std::getline(each, name, ',');) {
                names.push_back(rtl::Trim(name));
                kinds.push_back(kind);
            }
        }
        TVarKind result = varEmpty;
        if (rtl::SameText(m[1].str(), "function")) {
            result = TypeNameToKind(m[6].str());
            if (result == varEmpty)
                result = varVariant;
        }
        const auto posBeg = static_cast<int32_t>(m.position(0) + m.length(0));
        adapter.DeclareScriptFunction(unit, m[2].str(), posBeg, posBeg, static_cast<int>(names.size()),
                                      TParamKinds(std::span<const TVarKind>(kinds)), names, result);
    }
}

// Stops a run after Limit statements by raising from OnStatement.
inline void SetStatementBudget(TRAI2Function& f, long limit)
{
    auto left = std::make_shared<long>(limit);
    f.OnStatement = [left](rtl::TObject*) {
        if (--*left < 0)
            throw rtl::EAbort("Statement budget spent");
    };
}

// Runs Source as the main block of unit Unit, with its functions declared.
// Errors leave located in the unit.
inline void RunScript(TRAI2Function& f, const std::string& source, const std::string& unit = "Corpus")
{
    f.SetSource(source);
    f.Reset();
    f.OwnAdapter().SrcFunList.Clear();
    f.OwnAdapter().SrcUnitList.Clear();
    f.OwnAdapter().DeclareSourceUnit(unit, source, {});
    DeclareFunctions(f.OwnAdapter(), unit, source);
    f.CurrentUnit = unit;
    f.ReadToken();
    try {
        f.RunFunction(nullptr);
    } catch (std::exception& e) {
        f.AttachErrorPosition(e, unit);
        throw;
    }
}

} // namespace scripttest
