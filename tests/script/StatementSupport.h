// Running whole scripts in tests and in the fuzz target: a registry with a
// real printing function, the runtime's exception classes and a host routine
// that raises, a statement budget through OnStatement, and the functions
// behind the main block declared by the unit reader.
#pragma once

#include <fstream>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Program.h"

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

// A program that runs a corpus script: its main block first, then the
// functions it calls, which the unit reader declares.
class TCorpusProgram : public TRAI2Program {
public:
    using TRAI2Program::TRAI2Program;

    // Declares every function behind the main block of the current source
    // in Unit. A declaration that does not read stops the scan: the run
    // reports what is wrong when it gets there.
    void DeclareFunctionsOf(const std::string& unit)
    {
        CurrentUnit = unit;
        try {
            ReadToken();
            while (TokenKind() != tokEnd) {
                if (TokenKind() == tokProcedure || TokenKind() == tokFunction)
                    ReadFunctionDeclaration();
                else
                    ReadToken();
            }
        } catch (const rtl::Exception&) {
        }
        SetReadPosition(0);
    }
};

// Stops a run after Limit statements by raising from OnStatement.
inline void SetStatementBudget(TRAI2Program& f, long limit)
{
    auto left = std::make_shared<long>(limit);
    f.OnStatement = [left](rtl::TObject*) {
        if (--*left < 0)
            throw rtl::EAbort("Statement budget spent");
    };
}

// Runs Source as the main block of unit Unit, with its functions declared.
// Errors leave located in the unit.
inline void RunScript(TCorpusProgram& f, const std::string& source, const std::string& unit = "Corpus")
{
    f.SetSource(source);
    // The statement level's reset: variables a test declared stay.
    f.TRAI2Function::Reset();
    f.OwnAdapter().SrcFunList.Clear();
    f.OwnAdapter().SrcUnitList.Clear();
    f.OwnAdapter().DeclareSourceUnit(unit, source, {});
    f.DeclareFunctionsOf(unit);
    f.ReadToken();
    try {
        f.RunFunction(nullptr);
    } catch (std::exception& e) {
        f.AttachErrorPosition(e, unit);
        throw;
    }
}

struct ScriptCase {
    std::string Name;
    int Line = 0;
    std::string Source;
    std::string Output;
    std::string Error;
};

// The corpus: "=== name", the script, then "--- output" with the lines Print
// wrote and optionally "--- error" with the class and text of the exception
// that ends the run.
inline std::vector<ScriptCase> ReadCorpus(const std::string& path)
{
    std::ifstream in(path);
    std::vector<ScriptCase> cases;
    std::string* part = nullptr;
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (line.rfind("=== ", 0) == 0) {
            cases.push_back({line.substr(4), lineNo, {}, {}, {}});
            part = &cases.back().Source;
        } else if (!cases.empty() && line == "--- output") {
            part = &cases.back().Output;
        } else if (!cases.empty() && line == "--- error") {
            part = &cases.back().Error;
        } else if (part) {
            *part += line + "\n";
        }
    }
    // The blank lines between cases belong to none.
    for (ScriptCase& c : cases)
        for (std::string* text : {&c.Source, &c.Output, &c.Error})
            while (text->size() >= 2 && text->compare(text->size() - 2, 2, "\n\n") == 0)
                text->pop_back();
    return cases;
}

// What running a script gives: its printed lines, then its error.
inline std::pair<std::string, std::string> RunCase(TCorpusProgram& f, const std::string& source)
{
    Printed().clear();
    std::string error;
    try {
        RunScript(f, source);
    } catch (const rtl::Exception& e) {
        error = e.ClassName() + ": " + e.Message + "\n";
    }
    return {Printed(), error};
}

} // namespace scripttest
