// The binding unit Controls: what it declares, in order and by kind, and a
// table of scripts over controls, cursors, hints and image lists.
#include <map>

#include <gtest/gtest.h>

#include "script/BindingTables.h"
#include "script/RecordingAdapter.h"
#include "vcl/Controls.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindGraphics.h"

namespace {

// Checks the Controls unit from three sides: its declarations against an order fixture, its
// behaviour through a table of scripts, and masked image drawing through the C++ classes directly.
// The script table runs on one host that is built on first use and then kept, while the
// declaration test hands the same register function a recorder.
TRAI2Adapter& ControlsTableHost()
{
    static TRAI2Adapter host;
    // An empty function list marks the first call; without this check a later call would declare
    // everything again.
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
    // The count equals the sum of the tally below: 7 + 75 + 8 + 16 + 140 + 1 + 43 = 290.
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
    // The fixture's lines start with the unit name, which the recorder's lines lack.
    for (const std::string& s : recorder.Seen)
        seen.push_back("Controls " + s);
    EXPECT_EQ(seen, expected);
}

TEST(ControlsBindings, ScriptTable) { scripttest::RunBindingTable("bind-controls.txt", ControlsTableHost()); }

// Images cut from a bitmap draw with their masks: a masked colour leaves
// what lies beneath.
TEST(ControlsBindings, ImageListsDrawTheirImagesWithTheirMasks)
{
    vcl::TBitmap source;
    source.SetSize(8, 4);
    source.Canvas().Brush().SetColor(platform::clWhite);
    source.Canvas().FillRect({0, 0, 8, 4});
    source.Canvas().Brush().SetColor(platform::clRed);
    source.Canvas().FillRect({0, 0, 4, 4});
    // Right and bottom edges are exclusive, so this paints the single pixel (5, 1).
    source.Canvas().FillRect({5, 1, 6, 2});
    vcl::TCustomImageList list(4, 4);
    // The 8 pixel wide bitmap is cut into two 4 by 4 images; the result is the index of the first.
    EXPECT_EQ(list.AddMasked(&source, platform::clWhite), 0);
    ASSERT_EQ(list.Count(), 2);
    vcl::TBitmap target;
    target.SetSize(8, 4);
    target.Canvas().Brush().SetColor(platform::clBlue);
    target.Canvas().FillRect({0, 0, 8, 4});
    list.Draw(target.Canvas(), 0, 0, 0);
    list.Draw(target.Canvas(), 4, 0, 1);
    list.Draw(target.Canvas(), 0, 0, 7);  // no such image: nothing
    EXPECT_EQ(target.Canvas().Pixel(1, 1), platform::clRed);
    EXPECT_EQ(target.Canvas().Pixel(5, 1), platform::clRed);
    // This is pixel (2, 2) of the second image, white in the source and so masked out.
    EXPECT_EQ(target.Canvas().Pixel(6, 2), platform::clBlue);
    // With two images the last valid index is 1; Delete throws where Draw ignores a bad index.
    EXPECT_THROW(list.Delete(2), vcl::EInvalidOperation);
}

} // namespace
