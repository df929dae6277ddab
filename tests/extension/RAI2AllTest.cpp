// The start-up registration of the binding units into the shared registry.
#include "extension/RAI2All.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QProcess>

#include <gtest/gtest.h>

#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Program.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"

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

// One part of the order fixture: a binding set, or the class registry.
struct OrderPart {
    std::string Name;
    size_t Count = 0;
    std::vector<std::string> Lines;
};

std::vector<OrderPart> ReadOrderFixture(const std::string& path)
{
    std::ifstream in(path);
    std::vector<OrderPart> parts;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("== ", 0) == 0) {
            std::istringstream header(line.substr(3));
            OrderPart part;
            header >> part.Name >> part.Count;
            parts.push_back(part);
        } else if (!parts.empty()) {
            parts.back().Lines.push_back(line);
        }
    }
    return parts;
}

// Where Seen first leaves Parts, or empty when it follows them to the end.
std::string FirstDifference(const std::vector<OrderPart>& parts, const std::vector<std::string>& seen)
{
    size_t at = 0;
    for (const OrderPart& part : parts)
        for (size_t i = 0; i < part.Lines.size(); ++i, ++at) {
            const std::string where = "line " + std::to_string(at + 1) + " of the run, " + std::to_string(i + 1) +
                                      " of " + std::to_string(part.Lines.size()) + " in " + part.Name;
            if (at >= seen.size())
                return where + ": the run ends before '" + part.Lines[i] + "'";
            if (seen[at] != part.Lines[i])
                return where + ": expected '" + part.Lines[i] + "', the run has '" + seen[at] + "'";
        }
    if (at < seen.size())
        return "line " + std::to_string(at + 1) + " of the run: '" + seen[at] + "' after the last expected";
    return {};
}

// The run of the start-up registration in a process of its own, where the
// class registry holds only what the sets gave it: every declaration's kind
// and name in order, and the registry's 71 entries in order, as the fixture
// lists them set by set.
TEST(RegisterAllBindings, TheWholeOrderInAFreshProcessIsTheFixtures)
{
    std::vector<OrderPart> parts = ReadOrderFixture(KV_FIXTURES_DIR "/script/all-bindings-order.txt");
    ASSERT_EQ(parts.size(), 20u) << "missing or damaged fixture all-bindings-order.txt";
    for (const OrderPart& part : parts)
        EXPECT_EQ(part.Lines.size(), part.Count) << "the fixture's count of " << part.Name;
    const OrderPart registry = parts.back();
    parts.pop_back();
    ASSERT_EQ(registry.Name, "registry");
    EXPECT_EQ(registry.Count, 71u);
    EXPECT_EQ(parts[5].Name, "RegisterIRCScriptConstants");

    QProcess run;
    run.start(KV_ALL_BINDINGS_RECORDER, {});
    ASSERT_TRUE(run.waitForFinished(kvtest::kWaitCap)) << "the recorder " KV_ALL_BINDINGS_RECORDER " did not run: "
                                            << run.errorString().toStdString();
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    std::vector<std::string> declared, registered;
    std::istringstream out(run.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(out, line);)
        if (line.rfind("registry ", 0) == 0)
            registered.push_back(line.substr(9));
        else
            declared.push_back(line);

    EXPECT_EQ(FirstDifference(parts, declared), "");
    EXPECT_EQ(FirstDifference({registry}, registered), "");
}

} // namespace
