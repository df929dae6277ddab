// The binding unit StdCtrls: what it declares, in order and by kind; a
// table of scripts over item and line lists, edits, buttons and list boxes;
// programs whose handlers draw and measure owner-drawn items (with message
// pumping held off), answer scroll codes and free their controls; and a
// look at a script-built window holding every control of the unit.
#include <map>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "extension/RAI2All.h"
#include "rtl/Application.h"
#include "rtl/MessageHold.h"
#include "script/BindingTables.h"
#include "script/RAI2Program.h"
#include "script/RecordingAdapter.h"
#include "ScriptControls.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindGraphics.h"
#include "vcl/RAI2BindStdCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

using controlstest::RunProgram;
using scripttest::FixtureLines;

void ProcessMessages(Variant&, TArgs&) { rtl::Application.ProcessMessages(); }
// Held: whether message pumping is held off where the script asks.
void Held(Variant& r, TArgs&) { r = Variant(rtl::MessagesHeld()); }
// Action(ScrollBar, N): what the user's scroll action N of QAbstractSlider does.
void Action(Variant&, TArgs& args)
{
    vcl::TScrollBar& s = bind::ObjectRef<vcl::TScrollBar>(args, 0);
    s.Bar()->triggerAction(QAbstractSlider::SliderAction(bind::ArgInt(args, 1)));
}
// UserClick(Control): the user clicks the control's window near its top left
// corner (on a list box's first item).
void UserClick(Variant&, TArgs& args)
{
    QWidget* w = bind::ObjectRef<vcl::TControl>(args, 0).Widget();
    w->window()->show();
    (void)w->window()->grab();  // painted as on the screen: views lay their items out late
    // A scrolled view takes its clicks in its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        w = area->viewport();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(6, std::min(w->height() / 2, 6)));
    QCoreApplication::processEvents();
}
// Release(ScrollBar): the user lets go of the scroll box.
void Release(Variant&, TArgs& args)
{
    vcl::TScrollBar& s = bind::ObjectRef<vcl::TScrollBar>(args, 0);
    s.Bar()->setSliderDown(true);
    s.Bar()->setSliderDown(false);
}

TRAI2Adapter& StdHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        RegisterControlsBindings(host);
        RegisterStdCtrlsBindings(host);
        host.DeclareFunction("", "ProcessMessages", ProcessMessages, 0, {}, varEmpty);
        host.DeclareFunction("", "Held", Held, 0, {}, varEmpty);
        host.DeclareFunction("", "Action", Action, 2, {varEmpty, varEmpty}, varEmpty);
        host.DeclareFunction("", "Release", Release, 1, {varEmpty}, varEmpty);
        host.DeclareFunction("", "UserClick", UserClick, 1, {varEmpty}, varEmpty);
        controlstest::DeclareLookFunctions(host);
    }
    return host;
}

TEST(StdCtrlsBindings, EveryDeclarationInItsOrderAndByKind)
{
    const std::vector<std::string> expected = FixtureLines("stdctrls-order.txt");
    ASSERT_EQ(expected.size(), 126u) << "missing order fixture stdctrls-order.txt";
    scripttest::TRecordingAdapter recorder;
    RegisterStdCtrlsBindings(recorder);
    EXPECT_EQ(recorder.Tally, (std::map<std::string, int>{
                                  {"class", 18}, {"getter", 52}, {"setter", 15}, {"constant", 38}, {"event", 3}}));
    std::vector<std::string> seen;
    for (const std::string& s : recorder.Seen)
        seen.push_back("StdCtrls " + s);
    EXPECT_EQ(seen, expected);
    for (const char* name : {"TGroupBox", "TLabel", "TCustomEdit", "TMemo", "TComboBox", "TButton", "TCheckBox",
                             "TRadioButton", "TListBox", "TScrollBar", "TStaticText"})
        EXPECT_NE(rtl::GetClass(name), nullptr) << name;
}

// The client's start-up registration carries the unit.
TEST(StdCtrlsBindings, TheSharedRegistryCarriesTheUnit)
{
    RegisterAllBindings();
    TRAI2Program p;
    p.SetSource("unit T;\nuses StdCtrls;\nfunction main: variant;\nvar L: TListBox;\nbegin\n"
                "  L := TListBox.Create(nil);\n  L.Items.Add('one');\n"
                "  Result := L.Items.Strings[0] + ' ' + IntToStr(csOwnerDrawVariable + scEndScroll);\n"
                "  L.Free;\nend;\nend.\n");
    p.Execute();
    EXPECT_EQ(VarToString(p.ResultValue), "one 12");
}

TEST(StdCtrlsBindings, ScriptTable) { scripttest::RunBindingTable("bind-stdctrls.txt", StdHost()); }

TEST(StdCtrlsBindings, HandlersTable) { controlstest::RunProgramTable(StdHost(), "bind-stdctrls-handlers.txt"); }

// A window a script builds with every control of the unit (stdctrls.png
// in the temporary folder shows it).
TEST(StdCtrlsBindings, AWindowOfEveryControl)
{
    const auto [output, error] = RunProgram(StdHost(), R"(program P;
var W: TWinControl; G: TGroupBox; L: TLabel; E: TEdit; M: TMemo; C: TComboBox; B: TButton;
    X: TCheckBox; R1, R2: TRadioButton; LB: TListBox; S: TScrollBar; T: TStaticText;
begin
  W := TWinControl.Create(nil);
  W.SetBounds(0, 0, 420, 330);
  W.Caption := 'Standard controls';
  L := TLabel.Create(W); L.Parent := W; L.SetBounds(10, 12, 60, 16); L.Caption := '&Name:';
  E := TEdit.Create(W); E.Parent := W; E.SetBounds(80, 8, 150, 24); E.Text := 'Kelvarn';
  M := TMemo.Create(W); M.Parent := W; M.SetBounds(10, 40, 220, 80);
  M.Lines.Add('first line'); M.Lines.Add('second line');
  C := TComboBox.Create(W); C.Parent := W; C.SetBounds(10, 128, 220, 24);
  C.Items.Add('red'); C.Items.Add('green'); C.ItemIndex := 1;
  B := TButton.Create(W); B.Parent := W; B.SetBounds(240, 8, 170, 28); B.Caption := 'OK';
  X := TCheckBox.Create(W); X.Parent := W; X.SetBounds(240, 44, 170, 22); X.Caption := 'Log to file'; X.Checked := True;
  G := TGroupBox.Create(W); G.Parent := W; G.SetBounds(240, 72, 170, 80); G.Caption := 'Mode';
  R1 := TRadioButton.Create(W); R1.Parent := G; R1.SetBounds(10, 22, 150, 22); R1.Caption := 'Quiet';
  R2 := TRadioButton.Create(W); R2.Parent := G; R2.SetBounds(10, 48, 150, 22); R2.Caption := 'Verbose';
  R2.Checked := True;
  LB := TListBox.Create(W); LB.Parent := W; LB.SetBounds(10, 160, 220, 100);
  LB.Items.Add('#kelvarn'); LB.Items.Add('#qt'); LB.Items.Add('#debian'); LB.ItemIndex := 0;
  S := TScrollBar.Create(W); S.Parent := W; S.SetBounds(10, 270, 400, 18); S.SetParams(30, 0, 100);
  T := TStaticText.Create(W); T.Parent := W; T.SetBounds(240, 160, 170, 40); T.Caption := 'Static text';
  T.BorderStyle := sbsSunken;
  Snap(W, 'stdctrls.png');
  Print(M.Lines.Count);
  Print(C.Text);
  W.Free;
end.)");
    EXPECT_EQ(error, "");
    EXPECT_EQ(output, "2\ngreen\n");
}

} // namespace
