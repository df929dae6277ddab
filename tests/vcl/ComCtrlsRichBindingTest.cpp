// The second half of the script unit ComCtrls: what it declares, in order
// and by kind, and its class-registry entries; a table of scripts over track
// and progress bars, rich edits, up-downs, list views and animations; rich
// text that keeps its attributes through a save and a load; printing to a
// PDF file; and a look at a script-built window of these controls.
#include <map>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeySequenceEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "ScriptControls.h"
#include "rtl/Application.h"
#include "script/BindingTables.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Program.h"
#include "script/RecordingAdapter.h"
#include "vcl/ComCtrlsRich.h"
#include "vcl/Controls.h"
#include "vcl/RAI2BindComCtrlsRich.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindGraphics.h"

namespace {

using scripttest::FixtureLines;

std::map<std::string, rtl::TObjectId>& Exposed()
{
    static std::map<std::string, rtl::TObjectId> exposed;
    return exposed;
}

// A two-frame animated GIF of 2 x 1 pixels, written once for the run.
std::string GifFile()
{
    static QTemporaryDir dir;
    const QString path = dir.filePath("two-frames.gif");
    if (!QFile::exists(path)) {
        static const unsigned char frame[] = {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                                              0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x0A,
                                              0x00};
        QByteArray gif("GIF89a\x02\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 19);
        gif.append(reinterpret_cast<const char*>(frame), sizeof frame);
        gif.append(reinterpret_cast<const char*>(frame), sizeof frame);
        gif.append(';');
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(gif);
    }
    return path.toStdString();
}

// What the script's window would offer a user; these stand in for the
// user's own hands: selecting text and pressing an up-down's buttons.
TRAI2Adapter& ComCtrlsHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        RegisterControlsBindings(host);
        RegisterComCtrlsRichListClasses(host);
        RegisterComCtrlsRichListEventTypes(host);
        // Select(RichEdit, Start, Length).
        host.DeclareFunction(
            "", "Select",
            [](Variant&, TArgs& a) {
                auto& edit = bind::ObjectRef<vcl::TCustomRichEdit>(a, 0);
                edit.SetSelStart(bind::ArgInt(a, 1));
                edit.SetSelLength(bind::ArgInt(a, 2));
            },
            3, {varEmpty, varEmpty, varEmpty}, varEmpty);
        host.DeclareFunction(
            "", "SelText", [](Variant& r, TArgs& a) { r = Variant(bind::ObjectRef<vcl::TCustomRichEdit>(a, 0).SelText()); },
            1, {varEmpty}, varEmpty);
        // Press(UpDown, Button).
        host.DeclareFunction(
            "", "Press",
            [](Variant&, TArgs& a) {
                bind::ObjectRef<vcl::TCustomUpDown>(a, 0).Click(vcl::TUDBtnType(bind::ArgInt(a, 1)));
            },
            2, {varEmpty, varEmpty}, varEmpty);
        host.DeclareFunction(
            "", "Position", [](Variant& r, TArgs& a) { r = Variant(int32_t(bind::ObjectRef<vcl::TCustomUpDown>(a, 0).Position())); },
            1, {varEmpty}, varEmpty);
        // Bits(S): a set value's bits as an integer.
        host.DeclareFunction(
            "", "Bits", [](Variant& r, TArgs& a) { r = Variant(int32_t(VariantToSet(a.Values[0]))); }, 1, {varEmpty},
            varEmpty);
        // Expose(Name, Object): the test finds the object by that name.
        host.DeclareFunction(
            "", "Expose",
            [](Variant&, TArgs& a) {
                const rtl::TObjectId id = rtl::FindLiveId(VariantToObject(a.Values[1]));
                rtl::SetObjectOwner(id, rtl::TObjectOwner::Host);
                Exposed()[bind::ArgText(a, 0)] = id;
            },
            2, {varEmpty, varEmpty}, varEmpty);
        // Sub(Item, Text): adds a sub-item.
        host.DeclareFunction(
            "", "Sub", [](Variant&, TArgs& a) { bind::ObjectRef<vcl::TListItem>(a, 0).SubItems().Add(bind::ArgText(a, 1)); },
            2, {varEmpty, varEmpty}, varEmpty);
        // Protect(RichEdit, Start, Length): selects that stretch and marks it
        // protected in one call (what Select and SelAttributes.Protected do).
        host.DeclareFunction(
            "", "Protect",
            [](Variant&, TArgs& a) {
                auto& edit = bind::ObjectRef<vcl::TCustomRichEdit>(a, 0);
                edit.SetSelStart(bind::ArgInt(a, 1));
                edit.SetSelLength(bind::ArgInt(a, 2));
                edit.SelAttributes().SetProtected(true);
            },
            3, {varEmpty, varEmpty, varEmpty}, varEmpty);
        // TypeKeys(RichEdit, Text): keys typed into the rich edit.
        host.DeclareFunction(
            "", "TypeKeys",
            [](Variant&, TArgs& a) {
                auto& edit = bind::ObjectRef<vcl::TCustomRichEdit>(a, 0);
                QTest::keyClicks(edit.Editor(), QString::fromStdString(bind::ArgText(a, 1)));
            },
            2, {varEmpty, varEmpty}, varEmpty);
        // EditTo(ListView, Text): types Text into the open caption editor and presses Enter.
        host.DeclareFunction(
            "", "EditTo",
            [](Variant& r, TArgs& a) {
                auto& view = bind::ObjectRef<vcl::TCustomListView>(a, 0);
                const auto editors = view.CurrentView()->viewport()->findChildren<QLineEdit*>();
                r = Variant(!editors.isEmpty());
                if (editors.isEmpty())
                    return;
                editors.first()->setText(QString::fromStdString(bind::ArgText(a, 1)));
                QTest::keyClick(editors.first(), Qt::Key_Return);
                QApplication::processEvents();  // the delegate commits by a queued call
            },
            2, {varEmpty, varEmpty}, varEmpty);
        // ClickColumn(ListView, Index): a click on the header of that column.
        host.DeclareFunction(
            "", "ClickColumn",
            [](Variant&, TArgs& a) {
                auto& view = bind::ObjectRef<vcl::TCustomListView>(a, 0);
                QHeaderView* header = view.ReportView()->horizontalHeader();
                const int at = header->sectionViewportPosition(bind::ArgInt(a, 1)) + 4;
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(at, 4));
            },
            2, {varEmpty, varEmpty}, varEmpty);
        // CopyOut(RichEdit): the user's copy of the selection; ClipText and
        // SetClipText: the desktop clipboard's text.
        host.DeclareFunction(
            "", "CopyOut", [](Variant&, TArgs& a) { bind::ObjectRef<vcl::TCustomRichEdit>(a, 0).Editor()->copy(); }, 1,
            {varEmpty}, varEmpty);
        host.DeclareFunction(
            "", "ClipText", [](Variant& r, TArgs&) { r = Variant(QApplication::clipboard()->text().toStdString()); },
            0, {}, varEmpty);
        host.DeclareFunction(
            "", "SetClipText",
            [](Variant&, TArgs& a) { QApplication::clipboard()->setText(QString::fromStdString(bind::ArgText(a, 0))); },
            1, {varEmpty}, varEmpty);
        host.DeclareFunction(
            "", "GifFile", [](Variant& r, TArgs&) { r = Variant(GifFile()); }, 0, {}, varEmpty);
        host.DeclareFunction(
            "", "ProcessMessages", [](Variant&, TArgs&) { rtl::Application.ProcessMessages(); }, 0, {}, varEmpty);
    }
    return host;
}

TEST(ComCtrlsRichBindings, EveryDeclarationInItsOrderAndByKind)
{
    const std::vector<std::string> expected = FixtureLines("comctrls-rich-order.txt");
    ASSERT_EQ(expected.size(), 272u) << "missing order fixture comctrls-rich-order.txt";
    scripttest::TRecordingAdapter recorder;
    RegisterComCtrlsRichListClasses(recorder);
    RegisterComCtrlsRichListEventTypes(recorder);
    EXPECT_EQ(recorder.Tally, (std::map<std::string, int>{{"class", 17},
                                                          {"constant", 78},
                                                          {"event", 12},
                                                          {"getter", 118},
                                                          {"indexed-getter", 3},
                                                          {"indexed-setter", 3},
                                                          {"setter", 41}}));
    std::vector<std::string> seen;
    for (const std::string& s : recorder.Seen)
        seen.push_back("ComCtrls " + s);
    EXPECT_EQ(seen, expected);
}

// The registry knows the thirteen classes by name, and a form file can make
// each control class by its name.
TEST(ComCtrlsRichBindings, ClassRegistryEntries)
{
    const std::vector<std::string> expected = FixtureLines("comctrls-rich-registry.txt");
    ASSERT_EQ(expected.size(), 13u) << "missing fixture comctrls-rich-registry.txt";
    RegisterComCtrlsRichListRegistry();
    for (const std::string& name : expected) {
        const rtl::TClass cls = rtl::GetClass(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(std::string(cls->Name), name);
    }
    for (const char* name : {"TTrackBar", "TProgressBar", "TRichEdit", "TUpDown", "THotKey", "TListView", "TAnimate"}) {
        std::unique_ptr<rtl::TPersistent> made(rtl::CreateInstance(rtl::FindClass(name)));
        EXPECT_EQ(made->ClassName(), name);
    }
}

const controlstest::RunOptions RichRun{.Budget = 2000000, .Head = {}, .ErrorLine = true};

// Runs a program (its routines ahead of its main block); its output and
// error. Objects freed meanwhile are gone when it returns.
std::pair<std::string, std::string> RunProgram(const std::string& source)
{
    return controlstest::RunProgram(ComCtrlsHost(), source, RichRun);
}

std::string RunScript(const std::string& source, std::string* output = nullptr)
{
    const auto [out, error] = RunProgram(source);
    if (output)
        *output = out;
    return error;
}

// Scripts over the controls, as programs whose handlers come first.
TEST(ComCtrlsRichBindings, ScriptTable)
{
    controlstest::RunProgramTable(ComCtrlsHost(), "bind-comctrls-rich.txt", RichRun, 8);
}

// Bold, italic, colour, size, font and alignment are stored as HTML and come
// back from the file; with PlainText the file holds the bare text.
TEST(ComCtrlsRichBindings, AttributesSurviveASaveAndALoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string rich = dir.filePath("rich.txt").toStdString();
    const std::string plain = dir.filePath("plain.txt").toStdString();
    vcl::TRichEdit source;
    source.Lines().Add("plain then bold");
    source.Lines().Add("centred red");
    source.SetSelStart(11);
    source.SetSelLength(4);
    source.SelAttributes().SetStyle((1u << vcl::fsBold) | (1u << vcl::fsItalic));
    source.SelAttributes().SetSize(17);
    source.SelAttributes().SetName("DejaVu Serif");
    source.SetSelStart(16);
    source.SetSelLength(11);
    source.SelAttributes().SetColor(0x0000FF);
    source.Paragraph().SetAlignment(2);
    source.Lines().SaveToFile(rich);
    source.SetPlainText(true);
    source.Lines().SaveToFile(plain);

    vcl::TRichEdit loaded;
    loaded.Lines().LoadFromFile(rich);
    ASSERT_EQ(loaded.Lines().Count(), 2);
    EXPECT_EQ(loaded.Lines().Get(0), "plain then bold");
    const struct {
        int start, length;
        uint32_t style;
        int size;
        uint32_t color;
        uint8_t alignment;
    } spans[] = {
        {0, 5, 0, 0, 0, 0},
        {11, 4, (1u << vcl::fsBold) | (1u << vcl::fsItalic), 17, 0, 0},
        {16, 11, 0, 0, 0x0000FF, 2},
    };
    for (const auto& s : spans) {
        loaded.SetSelStart(s.start);
        loaded.SetSelLength(s.length);
        EXPECT_EQ(loaded.SelAttributes().Style(), s.style) << s.start;
        if (s.size) {
            EXPECT_EQ(loaded.SelAttributes().Size(), s.size) << s.start;
            EXPECT_EQ(loaded.SelAttributes().Name(), "DejaVu Serif");
        }
        if (s.color) {
            EXPECT_EQ(uint32_t(loaded.SelAttributes().Color()), s.color);
        }
        EXPECT_EQ(loaded.Paragraph().Alignment(), s.alignment) << s.start;
        EXPECT_EQ(loaded.SelAttributes().ConsistentAttributes(), 0xFFu) << s.start;
    }
    // A selection across plain and bold text is not consistent in boldness.
    loaded.SetSelStart(6);
    loaded.SetSelLength(9);
    EXPECT_FALSE(loaded.SelAttributes().ConsistentAttributes() & (1u << vcl::caBold));

    QFile file(QString::fromStdString(plain));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "plain then bold\r\ncentred red\r\n");
    vcl::TRichEdit bare;
    bare.SetPlainText(true);
    bare.Lines().LoadFromFile(plain);
    EXPECT_EQ(bare.Lines().Text(), "plain then bold\r\ncentred red\r\n");
    bare.SetSelStart(11);
    bare.SetSelLength(4);
    EXPECT_EQ(bare.SelAttributes().Style(), 0u);
}

// Print writes the document as a PDF file titled with the caption.
TEST(ComCtrlsRichBindings, PrintWritesAPdf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string before = vcl::PrintFileName();
    vcl::SetPrintFileName(dir.filePath("printed.pdf").toStdString());
    std::string out;
    EXPECT_EQ(RunScript("program P;\nvar R: TRichEdit;\nbegin\n  R := TRichEdit.Create(nil);\n  R.Lines.Add('to paper');\n"
                        "  R.Print('A caption');\n  R.Free;\nend.\n",
                        &out),
              "");
    vcl::SetPrintFileName(before);
    QFile pdf(dir.filePath("printed.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.contains("/Title"));
    EXPECT_GT(bytes.size(), 500);
}

// A script builds a window of a report-style list view, a rich edit and the
// small controls; the window is looked at.
TEST(ComCtrlsRichBindings, ScriptBuiltWindowLooksRight)
{
    std::string out;
    const std::string error = RunScript(R"(program P;
var W: TWinControl; L: TListView; R: TRichEdit; T: TTrackBar;
  P: TProgressBar; U: TUpDown; H: THotKey; C: TListColumn; I: TListItem; N: Integer;
begin
  W := TWinControl.Create(nil);
  W.SetBounds(100, 100, 520, 360);
  W.Caption := 'Common controls';
  L := TListView.Create(W);
  L.Parent := W;
  L.SetBounds(8, 8, 300, 200);
  L.ViewStyle := vsReport;
  L.GridLines := True;
  L.RowSelect := True;
  C := L.Columns.Add; C.Caption := 'Nick'; C.Width := 110;
  C := L.Columns.Add; C.Caption := 'Channel'; C.Width := 90;
  C := L.Columns.Add; C.Caption := 'Idle'; C.Width := 70;
  for N := 1 to 12 do
  begin
    I := L.Items.Add;
    I.Caption := 'nick' + IntToStr(N);
    Sub(I, '#kelvarn');
    Sub(I, IntToStr(N * 7) + 's');
  end;
  L.Items.Item[2].Selected := True;
  R := TRichEdit.Create(W);
  R.Parent := W;
  R.SetBounds(316, 8, 196, 200);
  R.Lines.Add('Rich text with bold and colour.');
  R.Lines.Add('A second paragraph, centred.');
  Select(R, 15, 4);
  R.SelAttributes.Style := [fsBold];
  Select(R, 24, 6);
  R.SelAttributes.Color := $0000FF;
  Select(R, 35, 3);
  R.Paragraph.Alignment := 2;
  T := TTrackBar.Create(W);
  T.Parent := W;
  T.SetBounds(8, 216, 300, 40);
  T.Max := 20; T.Position := 12; T.Frequency := 2;
  P := TProgressBar.Create(W);
  P.Parent := W;
  P.SetBounds(8, 264, 300, 18);
  P.Position := 65;
  H := THotKey.Create(W);
  H.Parent := W;
  H.SetBounds(316, 216, 150, 25);
  H.HotKey := $4000 + 75;
  U := TUpDown.Create(W);
  U.Parent := W;
  U.SetBounds(470, 216, 17, 25);
  U.Position := 3;
  W.Show;
  Expose('window', W);
end.)",
                                        &out);
    ASSERT_EQ(error, "");
    auto* window = dynamic_cast<vcl::TWinControl*>(rtl::FindObject(Exposed()["window"]));
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QImage shot = window->Widget()->grab().toImage();
    const QString path = QDir::temp().filePath("kelvarn-comctrls-rich.png");
    EXPECT_TRUE(shot.save(path));
    EXPECT_EQ(shot.width(), 520);
    // The report shows its header texts and a grid; the selected row is highlighted.
    auto* list = dynamic_cast<vcl::TCustomListView*>(window->Controls(0));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->ReportView()->isVisible());
    EXPECT_EQ(list->Selected()->Caption(), "nick3");
    delete window;
}

} // namespace

namespace {

// The four styles show one list: the selection and the focused item stay
// with their items across a change of style and a sort, and each style is
// looked at.
TEST(ComCtrlsRichBindings, FourViewStylesShowOneList)
{
    vcl::TListView view;
    view.SetBounds(0, 0, 300, 160);
    view.Columns().Add()->SetCaption("Nick");
    view.Columns().Add()->SetCaption("Idle");
    for (const char* nick : {"zed", "amy", "kim", "bob", "lee", "ann", "joe"}) {
        vcl::TListItem* item = view.Items().Add();
        item->SetCaption(nick);
        item->SubItems().Add("1m");
    }
    view.Items().Item(2)->SetSelected(true);
    view.Items().Item(2)->SetFocused(true);
    view.Show();
    QImage sheet(600, 320, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    const struct {
        vcl::TViewStyle style;
        QPoint at;
    } styles[] = {{vcl::vsIcon, {0, 0}}, {vcl::vsSmallIcon, {300, 0}}, {vcl::vsList, {0, 160}}, {vcl::vsReport, {300, 160}}};
    for (const auto& s : styles) {
        view.SetViewStyle(s.style);
        QApplication::processEvents();
        EXPECT_EQ(view.CurrentView()->model()->rowCount({}), 7) << int(s.style);
        EXPECT_EQ(view.Selected()->Caption(), "kim") << int(s.style);
        EXPECT_TRUE(view.CurrentView()->selectionModel()->isRowSelected(2, {})) << int(s.style);
        EXPECT_EQ(view.ItemFocused()->Caption(), "kim") << int(s.style);
        const QImage shot = view.Widget()->grab().toImage();
        QPainter(&sheet).drawImage(s.at, shot);
    }
    EXPECT_TRUE(view.AlphaSort());
    EXPECT_EQ(view.Items().Item(0)->Caption(), "amy");
    EXPECT_EQ(view.Selected()->Caption(), "kim");
    EXPECT_EQ(view.Selected()->Index(), 4);
    EXPECT_EQ(view.ItemFocused()->Caption(), "kim");
    EXPECT_TRUE(sheet.save(QDir::temp().filePath("kelvarn-listview-styles.png")));
}

} // namespace

namespace {

// A key the user enters with a refused combination of modifiers takes the
// replacement modifiers instead; an allowed one stays as entered.
TEST(ComCtrlsRichBindings, HotKeyReplacesRefusedCombinations)
{
    constexpr uint32_t alt = 1u << vcl::hkAlt, ctrl = 1u << vcl::hkCtrl;
    const struct {
        const char* typed;
        uint32_t modifiers;
        vcl::TShortCut expected;
    } cases[] = {
        {"A", alt, vcl::scAlt | 'A'},
        {"Shift+A", alt, vcl::scAlt | 'A'},
        {"Ctrl+A", alt, vcl::scCtrl | 'A'},
        {"Ctrl+Alt+F5", alt, vcl::scCtrl | vcl::scAlt | 0x74},
        {"A", ctrl | alt, vcl::scCtrl | vcl::scAlt | 'A'},
    };
    for (const auto& c : cases) {
        vcl::THotKey key;
        key.SetModifiers(c.modifiers);
        key.KeyEdit()->setKeySequence(QKeySequence(QString::fromLatin1(c.typed)));
        emit key.KeyEdit()->editingFinished();
        EXPECT_EQ(key.HotKey(), c.expected) << c.typed;
    }
}

} // namespace
