// Script-built forms and controls of every unit through the whole start-up
// registry: members of one unit serving classes of another, and what a user
// sees of such a form.
#include <QApplication>
#include <QDir>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "extension/RAI2All.h"
#include "script/RAI2Adapter.h"
#include "ScriptControls.h"

namespace {

// Runs Pascal programs against one adapter that holds the whole start-up registry, then compares
// their printed text and error text with expected values. The adapter is filled on the first call
// and shared by the tests after it, so a declaration added here reaches them too. Two programs
// build a full form, take pictures of it with Snap and print counts before freeing it; the other
// two work on a single control that has no owner or parent. The counts and texts are what the
// tests check, while the pictures are for a person to look at.
TRAI2Adapter& WholeRegistry()
{
    static TRAI2Adapter host;
    static bool made = false;
    // The adapter outlives the test that first asks for it, so the flag keeps a later call from
    // declaring everything a second time.
    if (!made) {
        made = true;
        RegisterBindings(host);
        controlstest::DeclareLookFunctions(host);
        // Print takes one variant and returns nothing, so the scripts can pass numbers, Booleans
        // and strings through the same call, one value at a time.
        host.DeclareFunction("", "Print", scripttest::Print, 1, {varVariant}, varEmpty);
    }
    return host;
}

// Looks for a form from the Qt side by its exact title, since the script's own variables can't be
// asked once its program has ended.
QWidget* TopForm(const char* caption)
{
    // Qt lists hidden top-level widgets as well, so without the visibility test a form that was
    // merely hidden would be found. When two visible windows share a title, the first in Qt's list
    // is returned.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == caption)
            return w;
    // Null means no visible window has this title; it does not tell a destroyed form from a hidden
    // one.
    return nullptr;
}

TEST(ScriptFormsLook, AFormWithAMenuAndEveryStandardAndExtraControl)
{
    // The splitter gets Left 150, the width of the left panel, before it is aligned, so that it
    // docks to the right of that panel; the client-aligned panel then takes the rest. The radio
    // group goes on page index 1, because a new notebook already has a page at index 0 before
    // 'Second' is added. Colours are written blue, green, red: $0000FF fills the image red, and
    // the white rectangle from (8, 8) to (40, 32) leaves an 8 pixel red border in the 48 by 40
    // picture.
    const auto [output, error] = controlstest::RunProgram(WholeRegistry(), R"(program P;
var F: TForm; MM: TMainMenu; Mi: TMenuItem; Right: TPanel; G: TGroupBox; L: TLabel; E: TEdit; M: TMemo;
    C: TComboBox; B: TButton; X: TCheckBox; R: TRadioButton; LB: TListBox; S: TScrollBar; T: TStaticText;
    Sh: TShape; PB: TPaintBox; Im: TImage; Bv: TBevel; Tm: TTimer; N: TNotebook; H: THeader;
    RG: TRadioGroup; Sp: TSplitter; Left: TPanel;
begin
  F := TForm.CreateNew(nil);
  F.Caption := 'Every control';
  F.SetBounds(0, 0, 660, 470);
  MM := TMainMenu.Create(F);
  Mi := NewItem('&File', 0, False, True, nil, 0, 'File1');
  MM.Items.Add(Mi);
  Mi.Add(NewItem('&Connect', TextToShortCut('Ctrl+K'), False, True, nil, 0, 'Connect1'));
  MM.Items.Add(NewItem('&Help', 0, False, True, nil, 0, 'Help1'));
  F.Menu := MM;
  Left := TPanel.Create(F); Left.Parent := F; Left.Align := alLeft; Left.Width := 150; Left.Caption := 'Left panel';
  Left.BevelInner := bvLowered;
  Sp := TSplitter.Create(F); Sp.Parent := F; Sp.Left := 150; Sp.Align := alLeft; Sp.Beveled := True;
  Right := TPanel.Create(F); Right.Parent := F; Right.Align := alClient;
  Right.Caption := ''; Right.BevelOuter := bvNone;
  L := TLabel.Create(F); L.Parent := Right; L.SetBounds(8, 12, 50, 16); L.Caption := '&Nick:';
  E := TEdit.Create(F); E.Parent := Right; E.SetBounds(60, 8, 130, 24); E.Text := 'kelvarn';
  B := TButton.Create(F); B.Parent := Right; B.SetBounds(200, 8, 80, 26); B.Caption := 'Connect';
  X := TCheckBox.Create(F); X.Parent := Right; X.SetBounds(290, 10, 90, 22); X.Caption := 'Invisible';
  X.Checked := True;
  R := TRadioButton.Create(F); R.Parent := Right; R.SetBounds(380, 10, 90, 22); R.Caption := 'Away';
  R.Checked := True;
  M := TMemo.Create(F); M.Parent := Right; M.SetBounds(8, 40, 180, 60); M.Lines.Add('A memo');
  M.Lines.Add('of two lines');
  C := TComboBox.Create(F); C.Parent := Right; C.SetBounds(200, 40, 130, 24); C.Items.Add('irc.libera.chat');
  C.ItemIndex := 0;
  LB := TListBox.Create(F); LB.Parent := Right; LB.SetBounds(340, 40, 130, 60); LB.Items.CommaText := '#a,#b,#c';
  G := TGroupBox.Create(F); G.Parent := Right; G.SetBounds(200, 70, 130, 40); G.Caption := 'Group box';
  T := TStaticText.Create(F); T.Parent := Right; T.SetBounds(8, 108, 180, 20); T.Caption := 'Static text';
  T.BorderStyle := sbsSunken;
  S := TScrollBar.Create(F); S.Parent := Right; S.SetBounds(200, 116, 270, 16); S.SetParams(40, 0, 100);
  Sh := TShape.Create(F); Sh.Parent := Right; Sh.SetBounds(8, 140, 60, 40); Sh.Shape := stRoundRect;
  Sh.Brush.Color := $FF8000;
  PB := TPaintBox.Create(F); PB.Parent := Right; PB.SetBounds(76, 140, 60, 40); PB.Color := $00C0FF;
  Im := TImage.Create(F); Im.Parent := Right; Im.SetBounds(144, 140, 48, 40);
  Im.Canvas.Brush.Color := $0000FF; Im.Canvas.FillRect(Rect(0, 0, 48, 40));
  Im.Canvas.Brush.Color := $FFFFFF; Im.Canvas.FillRect(Rect(8, 8, 40, 32));
  Bv := TBevel.Create(F); Bv.Parent := Right; Bv.SetBounds(200, 140, 120, 40); Bv.Shape := bsFrame;
  H := THeader.Create(F); H.Parent := Right; H.SetBounds(8, 190, 462, 22); H.Sections.CommaText := 'Nick,Host,Idle';
  H.SectionWidth(1) := 200;
  N := TNotebook.Create(F); N.Parent := Right; N.SetBounds(8, 220, 220, 120);
  N.Pages.Add('Second');
  N.ActivePage := 'Second';
  RG := TRadioGroup.Create(F); RG.Parent := N.Pages.Objects[1]; RG.SetBounds(0, 0, 220, 120);
  RG.Caption := 'Radio group on a page'; RG.Items.CommaText := 'One,Two,Three'; RG.ItemIndex := 1;
  Tm := TTimer.Create(F); Tm.Enabled := False;
  Snap(F, 'kelvarn-form-every-control.png');
  Print(F.ComponentCount);
  Print(Screen.FormCount > 0);
  F.Free;
end.)");
    EXPECT_EQ(error, "");
    // The 23 are the components created with F as owner: the main menu, the timer and 21 controls,
    // nested ones included, since ownership and not Parent decides the count. The items made by
    // NewItem are given no owner and don't add to it. A control added to the script with F as
    // owner raises this number.
    EXPECT_EQ(output, "23\nTrue\n");
    // The title must stay the same as the script's F.Caption, or this check would pass even with
    // the form still showing.
    EXPECT_EQ(TopForm("Every control"), nullptr);
}

TEST(ScriptFormsLook, AFormOfCommonControls)
{
    // S is used for both tab sheets in turn, so controls created after its second assignment land
    // on the second page. The sheets are owned by the page control and join it through
    // PageControl. Each page is made active before its picture, as a tab control shows one page at
    // a time.
    const auto [output, error] = controlstest::RunProgram(WholeRegistry(), R"(program P;
var F: TForm; PC: TPageControl; S: TTabSheet; HC: THeaderControl; TV: TTreeView; SB: TStatusBar; Nd: TTreeNode;
    LV: TListView; Col: TListColumn; It: TListItem; RE: TRichEdit; TB: TTrackBar; PG: TProgressBar;
    UD: TUpDown; HK: THotKey; ED: TEdit; K: Integer;
begin
  F := TForm.CreateNew(nil);
  F.Caption := 'Common controls';
  F.SetBounds(0, 0, 640, 440);
  SB := TStatusBar.Create(F); SB.Parent := F;
  SB.Panels.Add.Text := 'Connected'; SB.Panels.Items[0].Width := 140;
  SB.Panels.Add.Text := '3 channels';
  PC := TPageControl.Create(F); PC.Parent := F; PC.Align := alClient;
  S := TTabSheet.Create(PC); S.Caption := 'Channels'; S.PageControl := PC;
  HC := THeaderControl.Create(F); HC.Parent := S; HC.Align := alTop;
  HC.Sections.Add.Text := 'Server'; HC.Sections.Items[0].Width := 160;
  HC.Sections.Add.Text := 'Users';
  TV := TTreeView.Create(F); TV.Parent := S; TV.Align := alLeft; TV.Width := 200;
  Nd := TV.Items.Add(nil, 'irc.example.net'); TV.Items.AddChild(Nd, '#kelvarn'); TV.Items.AddChild(Nd, '#help');
  Nd.Expanded := True;
  LV := TListView.Create(F); LV.Parent := S; LV.Align := alClient; LV.ViewStyle := vsReport;
  LV.GridLines := True;
  Col := LV.Columns.Add; Col.Caption := 'Nick'; Col.Width := 120;
  Col := LV.Columns.Add; Col.Caption := 'Idle'; Col.Width := 80;
  for K := 1 to 8 do
  begin
    It := LV.Items.Add;
    It.Caption := 'nick' + IntToStr(K);
  end;
  S := TTabSheet.Create(PC); S.Caption := 'Text and small controls'; S.PageControl := PC;
  RE := TRichEdit.Create(F); RE.Parent := S; RE.SetBounds(8, 8, 300, 150);
  RE.Lines.Add('A rich edit on the second page.');
  TB := TTrackBar.Create(F); TB.Parent := S; TB.SetBounds(8, 170, 300, 40); TB.Max := 20; TB.Position := 12;
  PG := TProgressBar.Create(F); PG.Parent := S; PG.SetBounds(8, 220, 300, 18); PG.Position := 65;
  HK := THotKey.Create(F); HK.Parent := S; HK.SetBounds(320, 8, 150, 25); HK.HotKey := $4000 + 75;
  ED := TEdit.Create(F); ED.Parent := S; ED.SetBounds(320, 44, 60, 24); ED.Text := '5';
  UD := TUpDown.Create(F); UD.Parent := S; UD.Associate := ED; UD.Position := 5;
  PC.ActivePage := PC.Pages(0);
  Snap(F, 'kelvarn-form-common-controls-1.png');
  PC.ActivePage := PC.Pages(1);
  Snap(F, 'kelvarn-form-common-controls-2.png');
  Print(PC.PageCount);
  Print(LV.Items.Count);
  F.Free;
end.)");
    EXPECT_EQ(error, "");
    // Two tab sheets were attached to the page control, and the loop from 1 to 8 added eight list
    // items.
    EXPECT_EQ(output, "2\n8\n");
}

// A rich edit is a memo: the edit and memo members of one unit serve it,
// over its own rich text.
TEST(ScriptFormsLook, ARichEditTakesTheMembersOfEditsAndMemos)
{
    // The control is created with a nil owner, so nothing else would free it and the script must
    // call Free itself.
    const auto [output, error] = controlstest::RunProgram(WholeRegistry(), R"(program P;
var R: TRichEdit;
begin
  R := TRichEdit.Create(nil);
  R.Lines.Add('first line');
  R.Lines.Add('second');
  Print(R.Lines.Count);
  R.SelStart := 0;
  R.SelLength := 6;
  Print(R.SelText);
  R.ClearSelection;
  Print(R.Text);
  R.SelectAll;
  Print(R.SelLength);
  R.Modified := False;
  R.SelText := 'typed';
  Print(R.Modified);
  R.Free;
end.)");
    EXPECT_EQ(error, "");
    // Selecting 6 characters from position 0 takes 'first ' with its space, and clearing them
    // leaves 'line' and 'second'. Text joins these with a two-character line break, yet SelLength
    // counts the break as one: 4 + 1 + 6 = 11. Modified is reset just before SelText is assigned,
    // so the final True comes from that assignment and not from the earlier edits.
    EXPECT_EQ(output, "2\nfirst \nline\r\nsecond\n11\nTrue\n");
}

// A list item's sub-items, declared as an indexed property without an
// index, read and write as a plain property.
TEST(ScriptFormsLook, AListItemsSubItemsReadAndWriteWithoutAnIndex)
{
    const auto [output, error] = controlstest::RunProgram(WholeRegistry(), R"(program P;
var L: TListView; I: TListItem; S: TStringList;
begin
  L := TListView.Create(nil);
  I := L.Items.Add;
  I.Caption := 'nick';
  I.SubItems.Add('#kelvarn');
  I.SubItems.Add('12s');
  Print(I.SubItems.Count);
  Print(I.SubItems.Strings[1]);
  S := TStringList.Create;
  S.CommaText := 'a,b,c';
  I.SubItems := S;
  Print(I.SubItems.CommaText);
  S.Free;
  L.Free;
end.)");
    EXPECT_EQ(error, "");
    // Strings counts from zero, so index 1 is the second sub-item, '12s'. Assigning the string
    // list replaces both earlier sub-items instead of appending to them, which leaves a,b,c.
    EXPECT_EQ(output, "2\n12s\na,b,c\n");
}

} // namespace
