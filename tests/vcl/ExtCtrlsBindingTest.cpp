// The binding unit Extctrls: what it declares, in order and by kind; a
// table of scripts over shapes, images, bevels, panels, notebooks, headers,
// radio groups, splitters and timers; programs whose timers fire into the
// script (one freed by its own handler), whose radio groups and splitters
// the user works, and a look at a script-built window holding every
// control of this unit and of StdCtrls.
#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include "extension/RAI2All.h"
#include "rtl/Application.h"
#include "script/BindingTables.h"
#include "script/RAI2Program.h"
#include "script/RecordingAdapter.h"
#include "vcl/ExtCtrls.h"
#include "ScriptControls.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindExtCtrls.h"
#include "vcl/RAI2BindGraphics.h"
#include "vcl/RAI2BindStdCtrls.h"

namespace {

using controlstest::RunProgram;
using scripttest::FixtureLines;

// Wait(Ms): the message loop runs for Ms milliseconds.
void Wait(Variant&, TArgs& args)
{
    QDeadlineTimer deadline(bind::ArgInt(args, 0));
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
// ClickItem(RadioGroup, I): the user clicks the group's button I.
void ClickItem(Variant&, TArgs& args)
{
    vcl::TCustomRadioGroup& g = bind::ObjectRef<vcl::TCustomRadioGroup>(args, 0);
    QAbstractButton* b = g.ItemButton(bind::ArgInt(args, 1));
    if (!b)
        return;
    b->window()->show();
    // On the indicator: the button's click area ends with its text.
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
}
// Drag(Splitter, DX, DY): the user drags the splitter by DX, DY pixels.
void Drag(Variant&, TArgs& args)
{
    vcl::TControl& s = bind::ObjectRef<vcl::TControl>(args, 0);
    QWidget* w = s.Widget();
    w->window()->show();
    const QPoint from(1, 1), to(1 + bind::ArgInt(args, 1), 1 + bind::ArgInt(args, 2));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
}
// Pixel(Canvas, X, Y): the colour there.
void Pixel(Variant& r, TArgs& args)
{
    r = Variant(bind::ObjectRef<vcl::TCanvas>(args, 0).Pixel(bind::ArgInt(args, 1), bind::ArgInt(args, 2)));
}

TRAI2Adapter& ExtHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        RegisterControlsBindings(host);
        RegisterStdCtrlsBindings(host);
        RegisterExtctrlsBindings(host);
        host.DeclareFunction("", "Wait", Wait, 1, {varEmpty}, varEmpty);
        host.DeclareFunction("", "ClickItem", ClickItem, 2, {varEmpty, varEmpty}, varEmpty);
        host.DeclareFunction("", "Drag", Drag, 3, {varEmpty, varEmpty, varEmpty}, varEmpty);
        host.DeclareFunction("", "Pixel", Pixel, 3, {varEmpty, varEmpty, varEmpty}, varEmpty);
        controlstest::DeclareLookFunctions(host);
    }
    return host;
}

TEST(ExtCtrlsBindings, EveryDeclarationInItsOrderAndByKind)
{
    const std::vector<std::string> expected = FixtureLines("extctrls-order.txt");
    ASSERT_EQ(expected.size(), 87u) << "missing order fixture extctrls-order.txt";
    scripttest::TRecordingAdapter recorder;
    RegisterExtctrlsBindings(recorder);
    EXPECT_EQ(recorder.Tally, (std::map<std::string, int>{{"class", 13},
                                                          {"getter", 33},
                                                          {"setter", 20},
                                                          {"indexed-getter", 2},
                                                          {"indexed-setter", 2},
                                                          {"constant", 17}}));
    std::vector<std::string> seen;
    for (const std::string& s : recorder.Seen)
        seen.push_back("Extctrls " + s);
    EXPECT_EQ(seen, expected);
    for (const char* name : {"TShape", "TPaintBox", "TImage", "TBevel", "TTimer", "TPanel", "TPage", "TNotebook",
                             "THeader", "TRadioGroup", "TSplitter"})
        EXPECT_NE(rtl::GetClass(name), nullptr) << name;
}

// The client's start-up registration carries the unit, after StdCtrls.
TEST(ExtCtrlsBindings, TheSharedRegistryCarriesTheUnit)
{
    RegisterAllBindings();
    TRAI2Program p;
    p.SetSource("unit T;\nuses StdCtrls, ExtCtrls;\nfunction main: variant;\nvar R: TRadioGroup;\nbegin\n"
                "  R := TRadioGroup.Create(nil);\n  R.Items.Add('one');\n  R.Items.Add('two');\n"
                "  R.ItemIndex := 1;\n  Result := R.Items.Strings[R.ItemIndex] + ' ' + IntToStr(stCircle);\n"
                "  R.Free;\nend;\nend.\n");
    p.Execute();
    EXPECT_EQ(VarToString(p.ResultValue), "two 5");
}

TEST(ExtCtrlsBindings, ScriptTable) { scripttest::RunBindingTable("bind-extctrls.txt", ExtHost()); }

TEST(ExtCtrlsBindings, HandlersTable) { controlstest::RunProgramTable(ExtHost(), "bind-extctrls-handlers.txt"); }

// A shape paints its kind with its pen and brush: a red circle leaves the
// corners to the face colour.
TEST(ExtCtrlsBindings, AShapePaintsItsKind)
{
    vcl::TShape shape;
    shape.SetBounds(0, 0, 40, 20);
    shape.SetShape(vcl::stCircle);
    shape.Brush().SetColor(platform::clRed);
    const QImage image = shape.Widget()->grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(8, 10), QColor(Qt::red));  // left of the circle's box
}

// A window a script builds with every control of StdCtrls and Extctrls
// (allcontrols.png in the temporary folder shows it).
TEST(ExtCtrlsBindings, AWindowOfEveryControl)
{
    const auto [output, error] = RunProgram(ExtHost(), R"(program P;
var W, Top: TPanel; G: TGroupBox; L: TLabel; E: TEdit; M: TMemo; C: TComboBox; B: TButton;
    X: TCheckBox; R: TRadioButton; LB: TListBox; S: TScrollBar; T: TStaticText;
    Sh: TShape; PB: TPaintBox; Im: TImage; Bv: TBevel; Tm: TTimer; N: TNotebook; H: THeader;
    RG: TRadioGroup; Sp: TSplitter; Left: TPanel;


begin
  W := TPanel.Create(nil);
  W.SetBounds(0, 0, 640, 420);
  W.Caption := '';
  W.BevelOuter := bvNone;
  Left := TPanel.Create(W); Left.Parent := W; Left.Align := alLeft; Left.Width := 150; Left.Caption := 'Left panel';
  Left.BevelInner := bvLowered;
  Sp := TSplitter.Create(W); Sp.Parent := W; Sp.Left := 150; Sp.Align := alLeft; Sp.Beveled := True;
  Top := TPanel.Create(W); Top.Parent := W; Top.SetBounds(160, 0, 480, 420);
  Top.Caption := ''; Top.BevelOuter := bvNone;
  L := TLabel.Create(W); L.Parent := Top; L.SetBounds(8, 12, 50, 16); L.Caption := '&Nick:';
  E := TEdit.Create(W); E.Parent := Top; E.SetBounds(60, 8, 130, 24); E.Text := 'kelvarn';
  B := TButton.Create(W); B.Parent := Top; B.SetBounds(200, 8, 80, 26); B.Caption := 'Connect';
  X := TCheckBox.Create(W); X.Parent := Top; X.SetBounds(290, 10, 90, 22); X.Caption := 'Invisible'; X.Checked := True;
  R := TRadioButton.Create(W); R.Parent := Top; R.SetBounds(380, 10, 90, 22); R.Caption := 'Away'; R.Checked := True;
  M := TMemo.Create(W); M.Parent := Top; M.SetBounds(8, 40, 180, 60); M.Lines.Add('A memo'); M.Lines.Add('of two lines');
  C := TComboBox.Create(W); C.Parent := Top; C.SetBounds(200, 40, 130, 24); C.Items.Add('irc.libera.chat');
  C.ItemIndex := 0;
  LB := TListBox.Create(W); LB.Parent := Top; LB.SetBounds(340, 40, 130, 60); LB.Items.CommaText := '#a,#b,#c';
  G := TGroupBox.Create(W); G.Parent := Top; G.SetBounds(200, 70, 130, 40); G.Caption := 'Group box';
  T := TStaticText.Create(W); T.Parent := Top; T.SetBounds(8, 108, 180, 20); T.Caption := 'Static text';
  T.BorderStyle := sbsSunken;
  S := TScrollBar.Create(W); S.Parent := Top; S.SetBounds(200, 116, 270, 16); S.SetParams(40, 0, 100);
  Sh := TShape.Create(W); Sh.Parent := Top; Sh.SetBounds(8, 140, 60, 40); Sh.Shape := stRoundRect;
  Sh.Brush.Color := $FF8000;
  PB := TPaintBox.Create(W); PB.Parent := Top; PB.SetBounds(76, 140, 60, 40); PB.Color := $00C0FF;
  Im := TImage.Create(W); Im.Parent := Top; Im.SetBounds(144, 140, 48, 40);
  Im.Canvas.Brush.Color := $0000FF; Im.Canvas.FillRect(Rect(0, 0, 48, 40));
  Im.Canvas.Brush.Color := $FFFFFF; Im.Canvas.FillRect(Rect(8, 8, 40, 32));
  Bv := TBevel.Create(W); Bv.Parent := Top; Bv.SetBounds(200, 140, 120, 40); Bv.Shape := bsFrame;
  H := THeader.Create(W); H.Parent := Top; H.SetBounds(8, 190, 462, 22); H.Sections.CommaText := 'Nick,Host,Idle';
  H.SectionWidth(1) := 200;
  N := TNotebook.Create(W); N.Parent := Top; N.SetBounds(8, 220, 220, 120);
  N.Pages.Add('Second');
  N.ActivePage := 'Second';
  RG := TRadioGroup.Create(W); RG.Parent := N.Pages.Objects[1]; RG.SetBounds(0, 0, 220, 120);
  RG.Caption := 'Radio group on a page'; RG.Items.CommaText := 'One,Two,Three'; RG.ItemIndex := 1;
  Tm := TTimer.Create(W); Tm.Enabled := False;
  Snap(W, 'allcontrols.png');
  Print(N.PageIndex);
  Print(RG.Items.Count);
  W.Free;
end.)");
    EXPECT_EQ(error, "");
    EXPECT_EQ(output, "1\n3\n");
}

} // namespace
