// Script-built windows on real widgets, offscreen, through the whole
// start-up registry: the mouse on the views' viewports, the keyboard on list
// boxes, memos and scroll bars, image lists drawn by the views, tab bars and
// menus, the application's idle, exception and hint events, scroll ranges,
// the paint box's canvas, and errors of events a script's own writes set off.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <map>

#include <gtest/gtest.h>

#include "extension/RAI2All.h"
#include "rtl/Application.h"
#include "script/RAI2Adapter.h"
#include "ScriptControls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

std::map<std::string, rtl::TObjectId>& Exposed()
{
    static std::map<std::string, rtl::TObjectId> exposed;
    return exposed;
}

template <class T>
T* Named(const std::string& name)
{
    return dynamic_cast<T*>(rtl::FindObject(Exposed()[name]));
}

TRAI2Adapter& WholeRegistry()
{
    static TRAI2Adapter host;
    static bool made = false;
    if (!made) {
        made = true;
        RegisterBindings(host);
        controlstest::DeclareLookFunctions(host);
        host.DeclareFunction("", "Print", scripttest::Print, 1, {varVariant}, varEmpty);
        // Expose(Name, Object): the test finds the object by that name.
        host.DeclareFunction(
            "", "Expose",
            [](Variant&, TArgs& a) { Exposed()[bind::ArgText(a, 0)] = rtl::FindLiveId(VariantToObject(a.Values[1])); },
            2, {varEmpty, varEmpty}, varEmpty);
        // Later(Edit, Text): the user types Text into the edit once the event loop runs.
        host.DeclareFunction(
            "", "Later",
            [](Variant&, TArgs& a) {
                QPointer<QLineEdit> line = qobject_cast<QLineEdit*>(bind::ObjectRef<vcl::TControl>(a, 0).Widget());
                const QString text = QString::fromStdString(bind::ArgText(a, 1));
                QTimer::singleShot(0, line, [line, text] { line->setText(text); });
            },
            2, {varEmpty, varEmpty}, varEmpty);
    }
    return host;
}

// A unit whose Setup builds the window; its handlers live with the program
// while the test works the widgets, and Teardown frees what Setup made.
struct Scripted {
    TRAI2Program Program{nullptr, &WholeRegistry()};
    explicit Scripted(const std::string& source)
    {
        Exposed().clear();
        scripttest::Printed().clear();
        Program.SetSource("unit Test;\n" + source + "\nend.\n");
        Program.CompileUnit();
        Program.InvokeFunction("Setup", nullptr, {});
    }
    ~Scripted()
    {
        Program.InvokeFunction("Teardown", nullptr, {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QWidget* WidgetOf(const char* name)
{
    auto* c = Named<vcl::TControl>(name);
    return c ? c->Widget() : nullptr;
}

QWidget* Viewport(QWidget* w)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        return area->viewport();
    // A list view's current view.
    for (auto* area : w->findChildren<QAbstractScrollArea*>())
        if (area->isVisible())
            return area->viewport();
    return nullptr;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint p)
{
    Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void DoubleClick(QWidget* w, QPoint p)
{
    Click(w, p);
    Mouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &release);
}

// Runs the event loop until Done holds, for at most a minute.
template <class F>
bool WaitFor(F&& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// The lines the application's exception handler prints while it lives.
struct HandlerLines {
    std::vector<std::string> Lines;
    HandlerLines()
    {
        rtl::Application.SetExceptionHandler(
            [this](std::exception_ptr e) { Lines.push_back("* " + rtl::ExceptionMessage(e)); });
    }
    ~HandlerLines() { rtl::Application.SetExceptionHandler({}); }
};

// How many pixels of a picture have that colour.
int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            n += (rgb.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// The window of the first test: an image list of four colours shown by a
// tree, a list view, the tabs of a page control and a pop-up menu; a memo
// with that menu; a list box with click and double-click handlers.
const char* const ImagesWindow = R"(
var F: TForm; IL: TCustomImageList; TV: TTreeView; LV: TListView; PC: TPageControl; S: TTabSheet;
    M: TMemo; LB: TListBox; PM: TPopupMenu; Nd: TTreeNode; It: TListItem; Col: TListColumn; Bmp: TBitmap;
procedure AddColour(C: Integer; Masked: Boolean);
begin
  Bmp := TBitmap.Create;
  Bmp.Width := 16; Bmp.Height := 16;
  Bmp.Canvas.Brush.Color := C;
  Bmp.Canvas.FillRect(Rect(0, 0, 16, 16));
  if Masked then
  begin
    Bmp.Canvas.Brush.Color := $FF00FF;
    Bmp.Canvas.FillRect(Rect(0, 0, 16, 4));
    IL.AddMasked(Bmp, $FF00FF);
  end
  else
    IL.Add(Bmp, nil);
  Bmp.Free;
end;
procedure Popped(Sender: TObject);
begin
  Print('popup');
end;
procedure MemoDown(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);
begin
  Print('memo down');
end;
procedure Clicked(Sender: TObject);
begin
  Print('click ' + LB.Items.Strings[LB.ItemIndex]);
end;
procedure Doubled(Sender: TObject);
begin
  Print('double ' + LB.Items.Strings[LB.ItemIndex]);
end;
procedure TreeClicked(Sender: TObject);
begin
  Print('tree click');
end;
procedure ListClicked(Sender: TObject);
begin
  Print('list view click');
end;
procedure Setup;
begin
  F := TForm.CreateNew(nil);
  F.Caption := 'Images and input';
  F.SetBounds(0, 0, 560, 330);
  IL := TCustomImageList.CreateSize(16, 16);
  AddColour($0000FF, False);
  AddColour($00FF00, False);
  AddColour($FF0000, True);
  AddColour($00FFFF, False);
  PC := TPageControl.Create(F); PC.Parent := F; PC.SetBounds(0, 0, 560, 180); PC.Images := IL;
  S := TTabSheet.Create(PC); S.Caption := 'Servers'; S.PageControl := PC; S.ImageIndex := 3;
  TV := TTreeView.Create(F); TV.Parent := S; TV.SetBounds(0, 0, 200, 140); TV.Images := IL;
  TV.OnClick := TreeClicked;
  Nd := TV.Items.Add(nil, 'irc.example.net'); Nd.ImageIndex := 0; Nd.SelectedIndex := 0;
  TV.Items.AddChild(Nd, '#kelvarn').ImageIndex := 2;
  Nd.Expanded := True;
  LV := TListView.Create(F); LV.Parent := S; LV.SetBounds(210, 0, 340, 140); LV.ViewStyle := vsReport;
  LV.SmallImages := IL; LV.OnClick := ListClicked;
  Col := LV.Columns.Add; Col.Caption := 'Nick'; Col.Width := 200;
  It := LV.Items.Add; It.Caption := 'alice'; It.ImageIndex := 1;
  It := LV.Items.Add; It.Caption := 'bob'; It.ImageIndex := 2;
  S := TTabSheet.Create(PC); S.Caption := 'Notes'; S.PageControl := PC; S.ImageIndex := 1;
  PC.ActivePage := PC.Pages(0);
  PM := TPopupMenu.Create(F); PM.Images := IL; PM.OnPopup := Popped;
  PM.Items.Add(NewItem('Script item', 0, False, True, nil, 0, 'ScriptItem1'));
  PM.Items.Items[0].ImageIndex := 1;
  M := TMemo.Create(F); M.Parent := F; M.SetBounds(8, 190, 260, 130); M.Lines.Add('Right click here');
  M.PopupMenu := PM; M.OnMouseDown := MemoDown;
  LB := TListBox.Create(F); LB.Parent := F; LB.SetBounds(280, 190, 270, 130); LB.Items.CommaText := '#a,#b,#c';
  LB.OnClick := Clicked; LB.OnDblClick := Doubled;
  Expose('TV', TV); Expose('LV', LV); Expose('PC', PC); Expose('M', M); Expose('LB', LB); Expose('PM', PM);
  F.Show;
end;
procedure Teardown;
begin
  F.Free;
  IL.Free;
end;
)";

TEST(ScriptControlsInput, AWindowShowsItsImagesAndTakesMouseAndKeysOnItsViews)
{
    Scripted s(ImagesWindow);
    QWidget* tree = WidgetOf("TV");
    QWidget* list = WidgetOf("LV");
    QWidget* pages = WidgetOf("PC");
    QWidget* memo = WidgetOf("M");
    QWidget* box = WidgetOf("LB");
    ASSERT_TRUE(tree && list && pages && memo && box);
    QWidget* window = memo->window();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QDir::temp().filePath("kelvarn-script-images-and-input.png")));

    // Each view shows the images its items name: red and blue nodes (the
    // masked blue one with its top rows left out), green and blue rows, a
    // yellow tab.
    struct Shown {
        const char* What;
        QWidget* Widget;
        QRgb Colour;
    };
    const Shown shown[] = {
        {"tree node image", tree, 0xFF0000}, {"tree child image", tree, 0x0000FF},
        {"list view row image", list, 0x00FF00}, {"second row image", list, 0x0000FF},
        {"tab image", pages->findChild<QTabBar*>(), 0xFFFF00},
    };
    for (const Shown& s : shown) {
        ASSERT_NE(s.Widget, nullptr) << s.What;
        EXPECT_GE(CountColour(s.Widget->grab().toImage(), s.Colour), 12 * 16) << s.What;
    }
    EXPECT_LT(CountColour(tree->grab().toImage(), 0x0000FF), 16 * 16) << "the mask cut nothing";
    auto* menu = Named<vcl::TPopupMenu>("PM");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->Items()->Items(0)->Action()->icon().isNull());

    // A right click on the memo shows the script's menu, not Qt's.
    QMenu* opened = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()); open && open->isVisible()) {
            opened = open;
            open->close();
        }
    });
    poll.start(10);
    QWidget* memoView = Viewport(memo);
    const QPoint at(20, 10);
    Mouse(memoView, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, memoView->mapToGlobal(at));
    QCoreApplication::sendEvent(memoView, &right);
    EXPECT_TRUE(WaitFor([&] { return opened != nullptr; }));
    EXPECT_EQ(opened, menu->Menu());
    poll.stop();

    // Clicks on the list box's rows, the keyboard on it, clicks on the views.
    auto* listBox = qobject_cast<QAbstractItemView*>(box);
    ASSERT_NE(listBox, nullptr);
    const QPoint second = listBox->visualRect(listBox->model()->index(1, 0)).center();
    DoubleClick(Viewport(box), second);
    listBox->setFocus();
    Key(box, Qt::Key_Down);
    Key(box, Qt::Key_Down);  // past the last row: no move, no click
    Click(Viewport(tree), QPoint(150, 100));
    Click(Viewport(list), QPoint(250, 100));
    EXPECT_EQ(scripttest::Printed(),
              "memo down\npopup\nclick #b\ndouble #b\nclick #c\ntree click\nlist view click\n");
}

// A script function making an image list of a red and a green picture, and
// the Teardown of a window F with image list IL.
const char* const RedAndGreenList = R"(
function RedAndGreen: TCustomImageList;
var K: Integer; Bmp: TBitmap;
begin
  Result := TCustomImageList.CreateSize(16, 16);
  for K := 0 to 1 do
  begin
    Bmp := TBitmap.Create; Bmp.Width := 16; Bmp.Height := 16;
    if K = 0 then Bmp.Canvas.Brush.Color := $0000FF else Bmp.Canvas.Brush.Color := $00FF00;
    Bmp.Canvas.FillRect(Rect(0, 0, 16, 16));
    Result.Add(Bmp, nil); Bmp.Free;
  end;
end;
procedure Teardown;
begin
  F.Free; IL.Free;
end;
)";

// The view shows two green pictures and no red one.
void ExpectGreenImages(QWidget* view)
{
    ASSERT_NE(view, nullptr);
    const QImage picture = view->grab().toImage();
    EXPECT_GE(CountColour(picture, 0x00FF00), 2 * 16 * 16);
    EXPECT_EQ(CountColour(picture, 0xFF0000), 0);
}

// The tree asks for the images of the nodes it shows; a handler's index is
// what shows.
TEST(ScriptControlsInput, ATreeAsksForTheImagesOfTheNodesItShows)
{
    Scripted s(R"(
var F: TForm; IL: TCustomImageList; TV: TTreeView; Asked: Integer;
procedure Ask(Sender: TObject; Node: TTreeNode);
begin
  Asked := Asked + 1;
  Node.ImageIndex := 1;
end;
procedure Setup;
begin
  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 200, 120);
  IL := RedAndGreen;
  TV := TTreeView.Create(F); TV.Parent := F; TV.Align := alClient; TV.Images := IL;
  TV.OnGetImageIndex := Ask;
  TV.Items.Add(nil, 'one').ImageIndex := 0;
  TV.Items.Add(nil, 'two').ImageIndex := 0;
  Expose('TV', TV);
  F.Show;
end;
function AskedCount: Integer;
begin
  Result := Asked;
end;
)" + std::string(RedAndGreenList));
    ExpectGreenImages(WidgetOf("TV"));
    EXPECT_GE(VarToInteger(s.Program.InvokeFunction("AskedCount", nullptr, {})), 2);
}

// A list view asks for the images of the items it shows; a handler's index
// is what shows, and asking again sets nothing off.
TEST(ScriptControlsInput, AListViewAsksForTheImagesOfTheItemsItShows)
{
    Scripted s(R"(
var F: TForm; IL: TCustomImageList; LV: TListView; Asked, Changes: Integer;
procedure Ask(Sender: TObject; Item: TListItem);
begin
  Asked := Asked + 1;
  Item.ImageIndex := 1;
end;
procedure Changed(Sender: TObject; Item: TListItem; Change: TItemChange);
begin
  Changes := Changes + 1;
end;
procedure Setup;
begin
  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 240, 160);
  IL := RedAndGreen;
  LV := TListView.Create(F); LV.Parent := F; LV.Align := alClient; LV.ViewStyle := vsReport;
  LV.SmallImages := IL; LV.Columns.Add.Width := 150;
  LV.Items.Add.Caption := 'one';
  LV.Items.Add.Caption := 'two';
  LV.Items.Item[0].ImageIndex := 0;
  LV.Items.Item[1].ImageIndex := 0;
  LV.OnGetImageIndex := Ask;
  LV.OnChange := Changed;
  Expose('LV', LV);
  F.Show;
end;
function Counts: string;
begin
  Result := IntToStr(Asked) + ' ' + IntToStr(Changes);
end;
)" + std::string(RedAndGreenList));
    QWidget* list = WidgetOf("LV");
    ExpectGreenImages(list);
    const auto counts = [&] { return VarToString(s.Program.InvokeFunction("Counts", nullptr, {})); };
    const QStringList first = QString::fromStdString(counts()).split(' ');
    ASSERT_EQ(first.size(), 2);
    EXPECT_GE(first[0].toInt(), 2);
    EXPECT_EQ(first[1].toInt(), 2) << "each item changed once";
    // Painted again: asked again, nothing changes any more.
    list->grab();
    const QStringList second = QString::fromStdString(counts()).split(' ');
    EXPECT_GT(second[0].toInt(), first[0].toInt());
    EXPECT_EQ(second[1], first[1]);
}

// Text that comes to an edit or a memo by no key, as an input method's
// commit or a drop, is held to MaxLength by character too: what would pass
// it is refused whole, what fits goes in.
TEST(ScriptControlsInput, AnInputMethodsOrADropsTextStaysWithinMaxLength)
{
    vcl::TEdit edit(nullptr);
    vcl::TMemo memo(nullptr);
    for (vcl::TCustomEdit* control : {static_cast<vcl::TCustomEdit*>(&edit), static_cast<vcl::TCustomEdit*>(&memo)}) {
        SCOPED_TRACE(control == &edit ? "edit" : "memo");
        control->SetMaxLength(3);
        QWidget* widget = control->Widget();
        const auto text = [&] { return QString::fromStdString(control->Text()); };
        const auto commit = [&](const QString& typed) {
            QInputMethodEvent event;
            event.setCommitString(typed);
            QApplication::sendEvent(widget, &event);
            return text();
        };
        EXPECT_EQ(commit(QStringLiteral("abcd")), QString());
        EXPECT_EQ(commit(QStringLiteral("ab")), QStringLiteral("ab"));
        EXPECT_EQ(commit(QString::fromUtf8("c\xF0\x9F\x98\x80")), QStringLiteral("ab"));
        EXPECT_EQ(commit(QString::fromUtf8("\xF0\x9F\x98\x80")), QString::fromUtf8("ab\xF0\x9F\x98\x80"));

        // A drop of text that would pass the limit is refused.
        control->SetText("");
        QMimeData dropped;
        dropped.setText(QStringLiteral("wxyz"));
        QWidget* target = widget;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            target = area->viewport();
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(QPoint(2, 2), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(text(), QString());
        dropped.setText(QStringLiteral("wx"));
        QApplication::sendEvent(target, &enter);
        QApplication::sendEvent(target, &move);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(text(), QStringLiteral("wx"));

        control->SetMaxLength(0);
        EXPECT_EQ(commit(QStringLiteral("long")), QStringLiteral("wxlong"));
    }
}

// A memo's and an edit's MaxLength count every character one, beyond
// Latin-1 too (a line break two): typed and pasted ones alike, a pair never
// cut in half. An edit's text set or kept past a new limit is cut the same way.
TEST(ScriptControlsInput, AMemosAndAnEditsMaxLengthCountEveryCharacterOnce)
{
    Scripted s(R"(
var F: TForm; M: TMemo; E: TEdit;
procedure Setup;
begin
  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 300, 150);
  M := TMemo.Create(F); M.Parent := F; M.SetBounds(0, 0, 300, 100);
  E := TEdit.Create(F); E.Parent := F; E.SetBounds(0, 110, 300, 24);
  Expose('M', M); Expose('E', E);
  F.Show;
end;
procedure Prepare(Limit: Integer; Start: string);
begin
  M.MaxLength := Limit;
  M.Text := Start;
  M.SelStart := Length(M.Lines.Text);
  E.MaxLength := Limit;
  E.Text := Start;
  E.SelStart := Length(E.Text);
end;
procedure Relimit(Limit: Integer);
begin
  E.MaxLength := Limit;
end;
function MemoText: string;
begin
  Result := M.Text;
end;
function EditText: string;
begin
  Result := E.Text;
end;
procedure Teardown;
begin
  F.Free;
end;
)");
    QWidget* memo = WidgetOf("M");
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf("E"));
    ASSERT_TRUE(memo && edit);
    auto* plain = qobject_cast<QPlainTextEdit*>(memo);
    ASSERT_NE(plain, nullptr);
    struct Case {
        const char* What;
        int Limit;
        const char* Start;
        QStringList Typed;   // keys, one text each
        const char* Pasted;  // over the whole text; null for none
        const char* Result;
        bool MemoOnly;
    };
    const Case cases[] = {
        {"euro sign", 3, "ab", {"\u20ac", "c"}, nullptr, "ab\u20ac", false},
        {"Chinese characters", 4, "ab", {"\u65e5", "\u672c", "\u8a9e"}, nullptr, "ab\u65e5\u672c", false},
        {"Latin-1 letter", 3, "ab", {"\u00e9", "c"}, nullptr, "ab\u00e9", false},
        {"typed surrogate pairs", 3, "a", {"\U0001F600", "\U0001F600", "\U0001F600"}, nullptr,
         "a\U0001F600\U0001F600", false},
        {"paste cut after whole characters", 2, "", {}, "\u65e5\u672c\u8a9e", "\u65e5\u672c", false},
        {"paste keeps a surrogate pair whole", 2, "", {}, "a\U0001F600\U0001F600", "a\U0001F600", false},
        {"line break counts two", 3, "", {}, "a\r\nb", "a\r\n", true},
    };
    const auto textOf = [&](const char* function) {
        return VarToString(s.Program.InvokeFunction(function, nullptr, {}));
    };
    for (const Case& c : cases) {
        const Variant args[] = {Variant(int32_t(c.Limit)), Variant(std::string(c.Start))};
        for (QWidget* w : {memo, static_cast<QWidget*>(edit)}) {
            if (w == edit && c.MemoOnly)
                continue;
            s.Program.InvokeFunction("Prepare", nullptr, args);
            w->setFocus();
            for (const QString& t : c.Typed)
                Key(w, t == "c" ? Qt::Key_C : t == "d" ? Qt::Key_D : Qt::Key_unknown, t);
            if (c.Pasted) {
                if (w == memo)
                    plain->selectAll();
                else
                    edit->selectAll();
                QGuiApplication::clipboard()->setText(QString::fromUtf8(c.Pasted));
                Key(w, Qt::Key_V, "", Qt::ControlModifier);
            }
            EXPECT_EQ(textOf(w == memo ? "MemoText" : "EditText"), c.Result) << c.What << (w == memo ? " (memo)" : " (edit)");
        }
    }
    const Variant cut[] = {Variant(int32_t(2)), Variant(std::string("a\U0001F600\U0001F600"))};
    s.Program.InvokeFunction("Prepare", nullptr, cut);
    EXPECT_EQ(textOf("EditText"), "a\U0001F600") << "set past the limit";
    const Variant none[] = {Variant(int32_t(0)), Variant(std::string("\U0001F600\U0001F600b"))};
    s.Program.InvokeFunction("Prepare", nullptr, none);
    const Variant two[] = {Variant(int32_t(2))};
    s.Program.InvokeFunction("Relimit", nullptr, two);
    EXPECT_EQ(textOf("EditText"), "\U0001F600\U0001F600") << "a new limit under the text";
}

// What the keyboard does to a memo with a MaxLength and to a scroll bar.
TEST(ScriptControlsInput, AMemoKeepsItsMaxLengthAndAScrollBarEndsItsKeyScroll)
{
    Scripted s(R"(
var F: TForm; M: TMemo; S: TScrollBar;
procedure Scrolled(Sender: TObject; ScrollCode: TScrollCode; var ScrollPos: Integer);
begin
  Print('scroll ' + IntToStr(Ord(ScrollCode)) + ' ' + IntToStr(ScrollPos));
end;
procedure Setup;
begin
  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 300, 200);
  M := TMemo.Create(F); M.Parent := F; M.SetBounds(0, 0, 300, 100); M.MaxLength := 5;
  M.Text := 'ab'; M.SelStart := 2;
  S := TScrollBar.Create(F); S.Parent := F; S.SetBounds(0, 120, 300, 16); S.Position := 50;
  S.OnScroll := Scrolled;
  Expose('M', M); Expose('S', S);
  F.Show;
end;
function MemoText: string;
begin
  Result := M.Text;
end;
procedure Teardown;
begin
  F.Free;
end;
)");
    QWidget* memo = WidgetOf("M");
    QWidget* bar = WidgetOf("S");
    ASSERT_TRUE(memo && bar);
    const auto text = [&] {
        return VarToString(s.Program.InvokeFunction("MemoText", nullptr, {}));
    };
    // Typed past the limit, a line break counting two, a paste cut short.
    Key(memo, Qt::Key_C, "c");
    Key(memo, Qt::Key_Return, "\r");
    EXPECT_EQ(text(), "abc\r\n");
    Key(memo, Qt::Key_D, "d");
    EXPECT_EQ(text(), "abc\r\n");
    auto* plain = qobject_cast<QPlainTextEdit*>(memo);
    ASSERT_NE(plain, nullptr);
    plain->selectAll();
    QGuiApplication::clipboard()->setText("123456789");
    Key(memo, Qt::Key_V, "\x16", Qt::ControlModifier);
    EXPECT_EQ(text(), "12345");

    // A step, then the end of the scroll at the position it left.
    bar->setFocus();
    Key(bar, Qt::Key_Right);
    const QStringList lines = QString::fromStdString(scripttest::Printed()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << scripttest::Printed();
    EXPECT_TRUE(lines[0] == "scroll 0 49" || lines[0] == "scroll 1 51") << lines[0].toStdString();
    EXPECT_EQ(lines[1], "scroll 8 " + lines[0].section(' ', 2));
}

// The application's idle and exception events on the real application
// object; the idle handler that leaves Done False is called again, paced.
TEST(ScriptControlsInput, TheApplicationsIdleAndExceptionEventsFire)
{
    HandlerLines reported;
    {
        Scripted s(R"(
var Count: Integer;
procedure Idle(Sender: TObject; var Done: Boolean);
begin
  Count := Count + 1;
  Done := Count >= 5;
end;
procedure Failed(Sender: TObject; E: Exception);
begin
  Print('caught ' + E.Message);
end;
procedure Setup;
begin
  Application.OnIdle := Idle;
  Application.OnException := Failed;
end;
function IdleCount: Integer;
begin
  Result := Count;
end;
procedure Teardown;
begin
end;
)");
        const auto count = [&] {
            return VarToInteger(s.Program.InvokeFunction("IdleCount", nullptr, {}));
        };
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(WaitFor([&] { return count() >= 5; }));
        // Four calls asked for more: each came after a pause, none in a busy loop.
        EXPECT_GE(clock.elapsed(), 4 * 10);
        // Done stays True: a quiet loop calls it no more than once per wake.
        QEventLoop quiet;
        QTimer::singleShot(300, &quiet, &QEventLoop::quit);
        quiet.exec();
        EXPECT_LE(count(), 5 + 20);

        rtl::Application.Guard([] { throw rtl::EConvertError("'x' is not a valid integer value"); });
        // The silent end of a script is left to the application's handler.
        rtl::Application.Guard([] { throw rtl::EAbort("silent"); });
        EXPECT_EQ(scripttest::Printed(), "caught 'x' is not a valid integer value\n");
        EXPECT_EQ(reported.Lines, std::vector<std::string>{"* silent"});
    }
    // The handlers went with their script: the handler's line is back.
    rtl::Application.Guard([] { throw rtl::Exception("after the script"); });
    EXPECT_EQ(reported.Lines, (std::vector<std::string>{"* silent", "* after the script"}));
}

// A hint handler sees the hint before it shows and may change or stop it;
// a script's handler raises the not-implemented error when it fires.
TEST(ScriptControlsInput, TheHintHandlerSeesEachHintBeforeItShows)
{
    class THintHandler : public rtl::TObject, public vcl::TShowHintMethod {
    public:
        std::string Seen, Replace;
        bool Stop = false;
        void ShowHint(std::string& HintStr, bool& CanShow, vcl::THintInfo& HintInfo) override
        {
            Seen = HintStr + (HintInfo.HintControl ? " on a control" : "");
            HintStr = Replace;
            CanShow = !Stop;
        }
    } handler;
    vcl::TApplication& app = vcl::Application();
    const rtl::TObjectId before = app.Handlers[3];
    vcl::TForm form;
    auto* panel = new vcl::TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 100, 50);
    panel->SetHint("Short|Long");
    panel->SetShowHint(true);
    form.Show();
    QWidget* w = panel->Widget();
    const auto hover = [&] {
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(w, &e);
    };
    app.SetHandler(3, &handler);
    handler.Replace = "Changed";
    hover();
    EXPECT_EQ(handler.Seen, "Short on a control");
    EXPECT_EQ(QToolTip::text(), "Changed");
    handler.Stop = true;
    handler.Replace = "Stopped";
    hover();
    EXPECT_NE(QToolTip::text(), "Stopped");
    app.SetHandler(3, rtl::FindObject(before));
}

// Children placed beyond a scroll box's (or a form's) edge give it its
// range; a script's Range turns that off; ScrollInView brings a child into
// sight.
TEST(ScriptControlsInput, AScrollBoxWorksOutItsRangeAndScrollsAChildIntoView)
{
    Scripted s(R"(
var F, G: TForm; SB: TScrollBox; B: TButton; Far: TButton;
procedure Setup;
begin
  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 300, 240);
  SB := TScrollBox.Create(F); SB.Parent := F; SB.SetBounds(0, 0, 200, 150);
  B := TButton.Create(F); B.Parent := SB; B.SetBounds(10, 10, 80, 25);
  Far := TButton.Create(F); Far.Parent := SB; Far.SetBounds(400, 600, 80, 25); Far.Caption := 'Far';
  Print(IntToStr(SB.HorzScrollBar.Range) + ' ' + IntToStr(SB.VertScrollBar.Range));
  Far.Top := 700;
  Print(SB.VertScrollBar.Range);
  Print(SB.AutoScroll);
  Expose('SB', SB); Expose('Far', Far);
  F.Show;
  G := TForm.CreateNew(nil); G.SetBounds(0, 0, 100, 100);
  B := TButton.Create(G); B.Parent := G; B.SetBounds(0, 300, 80, 25);
  Print(G.VertScrollBar.Range);
  G.Free;
end;
procedure InView;
begin
  SB.ScrollInView(Far);
  Print(IntToStr(SB.VertScrollBar.Position));
  SB.VertScrollBar.Range := 50;
  Far.Top := 900;
  Print(SB.VertScrollBar.Range);
  Print(SB.AutoScroll);
end;
procedure Teardown;
begin
  F.Free;
end;
)");
    QCoreApplication::processEvents();
    s.Program.InvokeFunction("InView", nullptr, {});
    const QStringList lines = QString::fromStdString(scripttest::Printed()).split('\n');
    ASSERT_GE(lines.size(), 7) << scripttest::Printed();
    EXPECT_EQ(lines.mid(0, 4).join(','), "480 625,725,True,325");
    EXPECT_GT(lines[4].toInt(), 0) << "scrolled into view";
    EXPECT_EQ(lines.mid(5, 2).join(','), "50,False");
}

// A paint box's OnPaint draws on its canvas.
TEST(ScriptControlsInput, APaintBoxDrawsOnItsCanvas)
{
    Scripted s(R"(
var F: TForm; PB: TPaintBox;
procedure Painted(Sender: TObject);
begin
  PB.Canvas.Brush.Color := $00FF00;
  PB.Canvas.FillRect(Rect(0, 0, 40, 30));
end;
procedure Setup;
begin
  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 120, 80);
  PB := TPaintBox.Create(F); PB.Parent := F; PB.SetBounds(10, 10, 60, 40); PB.OnPaint := Painted;
  Expose('PB', PB);
  F.Show;
end;
procedure Teardown;
begin
  F.Free;
end;
)");
    QWidget* box = WidgetOf("PB");
    ASSERT_NE(box, nullptr);
    const QImage picture = box->grab().toImage();
    EXPECT_TRUE(picture.save(QDir::temp().filePath("kelvarn-script-paint-box.png")));
    EXPECT_EQ(CountColour(picture, 0x00FF00), 40 * 30);
}

// An error in an event that a script's own write or call set off reaches
// the script's try ... except, as a click's does; the value stays written.
TEST(ScriptControlsInput, AnErrorInAnEventTheScriptSetOffReachesItsExcept)
{
    HandlerLines reported;
    Scripted s(R"(
var F: TForm; E: TEdit; B: TButton; C: TCheckBox; R: TRadioButton; S: TScrollBar; T: TTrackBar; M: TMemo;
  Changes: Integer;
procedure Bad(Sender: TObject);
begin
  Changes := Changes + 1;
  raise Exception.Create('bad ' + Sender.ClassName);
end;
procedure Setup;
begin
  F := TForm.CreateNew(nil);
  E := TEdit.Create(F); E.Parent := F; E.OnChange := Bad;
  B := TButton.Create(F); B.Parent := F; B.OnClick := Bad;
  C := TCheckBox.Create(F); C.Parent := F; C.OnClick := Bad;
  R := TRadioButton.Create(F); R.Parent := F; R.OnClick := Bad;
  S := TScrollBar.Create(F); S.Parent := F; S.OnChange := Bad;
  T := TTrackBar.Create(F); T.Parent := F; T.OnChange := Bad;
  M := TMemo.Create(F); M.Parent := F; M.Lines.Add('two'); M.OnChange := Bad;
  try
    E.Text := 'changed';
  except
    on X: Exception do Print('caught ' + X.Message);
  end;
  try
    B.Click;
  except
    on X: Exception do Print('caught ' + X.Message);
  end;
  try C.Checked := True; except on X: Exception do Print('caught ' + X.Message); end;
  try R.Checked := True; except on X: Exception do Print('caught ' + X.Message); end;
  try S.Position := 40; except on X: Exception do Print('caught ' + X.Message); end;
  try T.Position := 3; except on X: Exception do Print('caught ' + X.Message); end;
  try M.Lines[0] := 'one'; except on X: Exception do Print('caught ' + X.Message); end;
  // Method calls hand the errors back as writes do.
  try M.Lines.Add('three'); except on X: Exception do Print('caught ' + X.Message); end;
  try M.Lines.Delete(1); except on X: Exception do Print('caught ' + X.Message); end;
  try E.SelectAll; E.ClearSelection; except on X: Exception do Print('caught ' + X.Message); end;
  try E.Text := 'changed'; except end;
  // What a loop the call runs dispatches is the application's.
  Later(E, 'typed');
  try Application.ProcessMessages; except on X: Exception do Print('caught ' + X.Message); end;
  try E.Text := 'changed'; except end;
  // The whole text is set at once: one change.
  Changes := 0;
  try M.Lines.Text := 'one'#13#10'two'; except on X: Exception do Print('caught ' + X.Message); end;
  Print(IntToStr(Changes) + ' ' + IntToStr(M.Lines.Count));
  Print(E.Text);
  Print(IntToStr(Ord(C.Checked)) + IntToStr(Ord(R.Checked)) + ' ' + IntToStr(S.Position) + ' ' +
        IntToStr(T.Position) + ' ' + M.Lines[0]);
end;
procedure Teardown;
begin
  F.Free;
end;
)");
    EXPECT_EQ(scripttest::Printed(),
              "caught bad TEdit\ncaught bad TButton\ncaught bad TCheckBox\ncaught bad TRadioButton\n"
              "caught bad TScrollBar\ncaught bad TTrackBar\ncaught bad TMemo\ncaught bad TMemo\ncaught bad TMemo\n"
              "caught bad TEdit\ncaught bad TMemo\n1 2\nchanged\n11 40 3 one\n");
    EXPECT_EQ(reported.Lines, std::vector<std::string>{"* bad TEdit"});
}

} // namespace
