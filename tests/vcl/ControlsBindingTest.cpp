// The binding unit Controls: what it declares, in order and by kind, and a
// table of scripts over controls, cursors, hints and image lists.
#include <map>

#include <gtest/gtest.h>

#include "script/BindingTables.h"
#include "script/RecordingAdapter.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindGraphics.h"

namespace {

TRAI2Adapter& ControlsTableHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        RegisterControlsBindings(host);
    }
    return host;
}

TEST(ControlsBindings, EveryDeclarationInItsOrderAndByKind)
{
    const std::vector<std::string> expected = scripttest::FixtureLines("controls-order.txt");
    ASSERT_EQ(expected.size(), 290u) << "missing order fixture controls-order.txt";
    scripttest::TRecordingAdapter recorder;
    RegisterControlsBindings(recorder);
    EXPECT_EQ(recorder.Tally, (std::map<std::string, int>{{"class", 7},
                                                          {"constant", 75},
                                                          {"event", 8},
                                                          {"function", 16},
                                                          {"getter", 140},
                                                          {"indexed-getter", 1},
                                                          {"setter", 43}}));
    std::vector<std::string> seen;
    for (const std::string& s : recorder.Seen)
        seen.push_back("Controls " + s);
    EXPECT_EQ(seen, expected);
}

TEST(ControlsBindings, ScriptTable) { scripttest::RunBindingTable("bind-controls.txt", ControlsTableHost()); }

} // namespace
