// The start-up registration of the binding units into the shared registry.
#include "extension/RAI2All.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Program.h"
#include "support/RecordingMessageBox.h"

namespace {

// Records the declarations that open each unit's part.
class TUnitOrderAdapter : public TRAI2Adapter {
public:
    std::vector<std::string> Seen;
    void DeclareExternalUnit(const std::string& name, void* data) override
    {
        Seen.push_back("unit " + name);
        TRAI2Adapter::DeclareExternalUnit(name, data);
    }
    void DeclareClass(const std::string& unitName, rtl::TClass cls, const std::string& name, void* data) override
    {
        Seen.push_back("class " + name);
        TRAI2Adapter::DeclareClass(unitName, cls, name, data);
    }
};

size_t IndexOf(const std::vector<std::string>& seen, const std::string& what)
{
    return size_t(std::find(seen.begin(), seen.end(), what) - seen.begin());
}

TEST(RegisterAllBindings, DeclaresSystemThenWindowsThenSysUtils)
{
    TUnitOrderAdapter a;
    RegisterBindings(a);
    const size_t system = IndexOf(a.Seen, "class TObject");
    const size_t windows = IndexOf(a.Seen, "unit Windows");
    const size_t sysUtils = IndexOf(a.Seen, "class Exception");
    ASSERT_LT(sysUtils, a.Seen.size());
    EXPECT_LT(system, windows);
    EXPECT_LT(windows, sysUtils);
    EXPECT_EQ(system, 0u);
}

TEST(RegisterAllBindings, FillsTheSharedRegistryOnceForEveryProgram)
{
    TRAI2Adapter fresh;
    RegisterBindings(fresh);
    RegisterAllBindings();
    const int functions = SharedAdapter().FunList.Count();
    const int records = SharedAdapter().RecList.Count();
    RegisterAllBindings();
    EXPECT_EQ(SharedAdapter().FunList.Count(), functions);
    EXPECT_EQ(SharedAdapter().FunList.Count(), fresh.FunList.Count());
    EXPECT_EQ(SharedAdapter().RecList.Count(), records);
    EXPECT_EQ(SharedAdapter().ExtFunList.Count(), fresh.ExtFunList.Count());

    // A program with no registry of its own reaches all three units.
    kvtest::RecordingMessageBox box;
    TRAI2Program p;
    p.SetSource("unit T;\nfunction main: variant;\nvar R: TRect; F: TSearchRec;\nbegin\n"
                "  R := Bounds(1, 2, 3, 4);\n"
                "  Result := IntToStr(R.BottomRight.Y) + Chr(65) + IntToStr(FindFirst('*.none', 0, F))"
                " + IntToStr(MessageBox(0, 'x', 'y', MB_YESNO));\nend;\nend.\n");
    p.Execute();
    EXPECT_EQ(VarToString(p.ResultValue), "6A26");
    ASSERT_EQ(box.Calls.size(), 1u);
    EXPECT_EQ(box.Calls[0].Flags, 4u);
}

// Every library unit can be named in "uses" without a source from the host,
// also those whose bindings declare no unit of their own.
TEST(RegisterAllBindings, ScriptsUseTheLibraryUnitsWithoutAnySource)
{
    TRAI2Adapter host;
    RegisterBindings(host);
    const char* sources[] = {
        "unit T;\nuses Classes, SysUtils, inifiles;\nfunction main: variant;\nvar L: TStringList;\nbegin\n"
        "  L := TStringList.Create;\n  L.Add('x');\n  Result := IntToStr(L.Count);\n  L.Free;\nend;\nend.\n",
        "unit T;\nuses System, Windows, SysUtils, Classes, Graphics, Controls, IH_Controls, StdCtrls, ComCtrls,\n"
        "  Extctrls, Forms, Dialogs, Menus, inifiles;\nfunction main: variant;\nbegin\n  Result := '1';\nend;\nend.\n",
    };
    for (const char* source : sources) {
        TRAI2Program p(nullptr, &host);
        bool asked = false;
        p.OnGetUnitSource = [&](const std::string&, std::string&, bool&) { asked = true; };
        p.SetSource(source);
        p.Execute();
        EXPECT_FALSE(asked);
        EXPECT_EQ(VarToString(p.ResultValue), "1");
    }
    // A unit that is none of them still has to come from the host.
    TRAI2Program p(nullptr, &host);
    p.SetSource("unit T;\nuses Mystery;\nbegin\nend.\n");
    EXPECT_THROW(p.Execute(), ERAI2Error);
}

} // namespace
