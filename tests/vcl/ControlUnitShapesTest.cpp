// The shapes of what the control units declare: the parameter count and
// kinds of every member and function that takes arguments (index
// parameters of writers 1, var parameters 4000, all others 0; results 0),
// and each constant's value and kind (ComCtrls, StdCtrls and Extctrls
// byte-sized, Dialogs whole numbers). A member declared without
// parameters is left out, so one declared with some shows up as a line
// the fixture lacks.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/BindingTables.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "vcl/RAI2BindComCtrls.h"
#include "vcl/RAI2BindDialogs.h"
#include "vcl/RAI2BindExtCtrls.h"
#include "vcl/RAI2BindMenus.h"
#include "vcl/RAI2BindStdCtrls.h"

namespace {

// Runs the register function of five control units against an adapter that writes every parameter
// shape and constant down as a line of text, then compares all lines with a fixture. Members go
// through Member, which drops those with nothing to tell, while functions and constants go to Add
// directly; Shape turns counts and kinds into text. Each unit gets a recorder of its own, and the
// lines are joined in the order of the unit table, so that order and the fixture's must agree.
class TShapeRecorder : public TRAI2Adapter {
public:
    explicit TShapeRecorder(std::string unit) : Unit(std::move(unit)) {}
    std::vector<std::string> Seen;

    void DeclareGetter(rtl::TClass cls, const std::string& name, TRAI2GetFunc, int count, const TParamKinds& kinds,
                       TVarKind result, void*) override
    {
        Member("getter", cls, name, count, kinds, result);
    }
    // A setter has no result, so varEmpty is passed on and only its parameter count decides
    // whether Member keeps it.
    void DeclareSetter(rtl::TClass cls, const std::string& name, TRAI2SetFunc, int count, const TParamKinds& kinds,
                       void*) override
    {
        Member("setter", cls, name, count, kinds, varEmpty);
    }
    void DeclareIndexedGetter(rtl::TClass cls, const std::string& name, TRAI2GetFunc, int count,
                              const TParamKinds& kinds, TVarKind result, void*) override
    {
        Member("indexed-getter", cls, name, count, kinds, result);
    }
    void DeclareIndexedSetter(rtl::TClass cls, const std::string& name, TRAI2SetFunc, int count,
                              const TParamKinds& kinds, void*) override
    {
        Member("indexed-setter", cls, name, count, kinds, varEmpty);
    }
    // Functions bypass Member, so one without parameters is recorded too, with "0 ()" as its
    // shape.
    void DeclareFunction(const std::string&, const std::string& name, TRAI2GetFunc, int count,
                         const TParamKinds& kinds, TVarKind result, void*) override
    {
        Add("function " + name + Shape(count, kinds, result));
    }
    void DeclareConstant(const std::string&, const std::string& name, const Variant& value, void*) override
    {
        char kind[16];
        // The kind is written in hex: a byte-sized constant, varByte or 17, ends in "kind 11".
        std::snprintf(kind, sizeof kind, "%x", unsigned(value.Kind()));
        Add("constant " + name + " " + VarToString(value) + " kind " + kind);
    }

private:
    std::string Unit;

    // Two parameters of kinds 1 and 0 with an empty result give " 2 (1 0) 0".
    static std::string Shape(int count, const TParamKinds& kinds, TVarKind result)
    {
        std::string s = " " + std::to_string(count) + " (";
        // Only the first count codes are read, so count must not exceed the length of this array.
        const auto codes = kinds.ToArray();
        for (int i = 0; i < count; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "%s%x", i ? " " : "", unsigned(codes[size_t(i)]));
            s += code;
        }
        char r[16];
        std::snprintf(r, sizeof r, ") %x", unsigned(result));
        return s + r;
    }
    void Member(const char* kind, rtl::TClass cls, const std::string& name, int count, const TParamKinds& kinds,
                TVarKind result)
    {
        // A getter without parameters still counts when it declares a result kind.
        if (count != 0 || result != varEmpty)
            Add(std::string(kind) + " " + cls->Name + "." + name + Shape(count, kinds, result));
    }
    void Add(const std::string& line) { Seen.push_back(Unit + " " + line); }
};

TEST(ControlUnitShapes, ParametersResultsAndConstantValues)
{
    const std::vector<std::string> expected = scripttest::FixtureLines("control-unit-shapes.txt");
    // Stops here when the fixture can't be read, instead of printing a huge difference below.
    ASSERT_GT(expected.size(), 400u) << "missing fixture control-unit-shapes.txt";
    const struct {
        const char* Unit;
        void (*Register)(TRAI2Adapter&);
    } units[] = {
        {"ComCtrls", RegisterComCtrlsBindings}, {"StdCtrls", RegisterStdCtrlsBindings},
        {"Extctrls", RegisterExtctrlsBindings}, {"Menus", RegisterMenusBindings},
        {"Dialogs", RegisterDialogsBindings},
    };
    std::vector<std::string> seen;
    for (const auto& u : units) {
        TShapeRecorder recorder(u.Unit);
        u.Register(recorder);
        seen.insert(seen.end(), recorder.Seen.begin(), recorder.Seen.end());
    }
    // Compares whole lists, so a swapped, doubled or lacking line fails as well as a changed one.
    EXPECT_EQ(seen, expected);
}

} // namespace
