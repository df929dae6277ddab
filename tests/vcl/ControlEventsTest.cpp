// Controls over real widgets, offscreen: synthesized mouse and key events
// reach script handlers with their argument kinds and take their var
// values back; controls that free themselves or their parents inside their
// own events; errors in handlers; paint-time handlers; the Align rule.
#include <map>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include "rtl/Application.h"
#include "rtl/MessageHold.h"
#include "script/BindingTables.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Program.h"
#include "support/TestEnvironment.h"
#include "vcl/Controls.h"
#include "vcl/Menus.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindGraphics.h"

namespace {

// A window control over a line edit, the way the standard controls wrap
// their own widgets, with a published set of its own.
class TTestEdit : public vcl::TWinControl {
    RTL_CLASS_PUBLISHED(TTestEdit, vcl::TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties()
    {
        static const rtl::TPropertyTable table = vcl::PickControlProperties(
            {"Caption", "Left", "Top", "Width", "Height", "OnClick", "OnContextPopup", "OnKeyDown", "OnKeyPress",
             "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnDragOver", "OnDragDrop", "OnEndDrag",
             "OnStartDrag", "DragMode"});
        return table;
    }
    explicit TTestEdit(rtl::TComponent* owner = nullptr) : vcl::TWinControl(owner, new QLineEdit) {}
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(Widget()); }
};

// A custom control that publishes OnPaint.
class TTestPaintBox : public vcl::TCustomControl {
    RTL_CLASS_PUBLISHED(TTestPaintBox, vcl::TCustomControl)
public:
    static rtl::TPropertyTable PublishedProperties()
    {
        static const rtl::TPropertyTable table = vcl::PickControlProperties({"OnPaint", "OnClick", "Color"});
        return table;
    }
    using vcl::TCustomControl::TCustomControl;
};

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

TRAI2Adapter& ControlsHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        RegisterControlsBindings(host);
        host.DeclareClass("", TTestEdit::StaticClass(), "TTestEdit");
        host.DeclareGetter(
            TTestEdit::StaticClass(), "Create",
            [](Variant& r, TArgs& a) {
                bind::NewObjectResult(std::make_unique<TTestEdit>(bind::ObjectArg<rtl::TComponent>(a, 0)), a, r);
            },
            1, {varEmpty}, varEmpty);
        host.DeclareClass("", TTestPaintBox::StaticClass(), "TTestPaintBox");
        host.DeclareGetter(
            TTestPaintBox::StaticClass(), "Create",
            [](Variant& r, TArgs& a) {
                bind::NewObjectResult(std::make_unique<TTestPaintBox>(bind::ObjectArg<rtl::TComponent>(a, 0)), a,
                                      r);
            },
            1, {varEmpty}, varEmpty);
        // Expose(Name, Object): the test finds the object by that name.
        host.DeclareFunction(
            "", "Expose",
            [](Variant&, TArgs& a) { Exposed()[bind::ArgText(a, 0)] = rtl::FindLiveId(VariantToObject(a.Values[1])); },
            2, {varEmpty, varEmpty}, varEmpty);
        // Pixel(Canvas, X, Y): the colour of a pixel.
        host.DeclareFunction(
            "", "Pixel",
            [](Variant& r, TArgs& a) {
                r = Variant(int32_t(bind::ObjectRef<vcl::TCanvas>(a, 0).Pixel(bind::ArgInt(a, 1), bind::ArgInt(a, 2))));
            },
            3, {varEmpty, varEmpty, varEmpty}, varEmpty);
        // Bits(S): a set value's bits as an integer.
        host.DeclareFunction(
            "", "Bits", [](Variant& r, TArgs& a) { r = Variant(int32_t(VariantToSet(a.Values[0]))); }, 1, {varEmpty},
            varEmpty);
        // NameOf(Obj): its class name, or "none".
        host.DeclareFunction(
            "", "NameOf",
            [](Variant& r, TArgs& a) {
                rtl::TObject* obj = VariantToObject(a.Values[0]);
                r = Variant(obj ? obj->ClassName() : std::string("none"));
            },
            1, {varEmpty}, varEmpty);
        host.DeclareFunction(
            "", "MessagesHeld",
            [](Variant& r, TArgs&) {
                rtl::Application.ProcessMessages();  // does nothing while held
                r = Variant(rtl::MessagesHeld());
            },
            0, {}, varEmpty);
    }
    return host;
}

// A unit whose Setup makes controls and sets their handlers; they stay live
// with the program while the test sends events. Source is the unit's
// declarations and routines, Setup among them.
struct Scripted {
    TRAI2Program Program{nullptr, &ControlsHost()};
    explicit Scripted(const std::string& source)
    {
        Exposed().clear();
        scripttest::Printed().clear();
        Program.SetSource("unit Test;\n" + source + "\nend.\n");
        Program.CompileUnit();
        Program.InvokeFunction("Setup", nullptr, {});
    }
};

void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint p = {5, 5})
{
    Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void Type(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &release);
}

// What deleteLater put off happens now.
void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Collects what reaches the application's exception handler.
struct Reported {
    std::vector<std::string> Messages;
    Reported()
    {
        rtl::Application.SetExceptionHandler(
            [this](std::exception_ptr e) { Messages.push_back(rtl::ExceptionMessage(e)); });
    }
    ~Reported() { rtl::Application.SetExceptionHandler(nullptr); }
};

const char* const EditScript = R"(var E: TTestEdit;
procedure Down(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);
begin
  Print('down ' + Sender.ClassName + ' ' + IntToStr(VarType(Button)) + ' ' + IntToStr(Button) + ' ' +
        IntToStr(VarType(Shift)) + ' ' + IntToStr(Bits(Shift)) + ' ' + IntToStr(X) + ' ' + IntToStr(Y));
end;
procedure Up(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);
begin
  Print('up ' + IntToStr(Button) + ' ' + IntToStr(Bits(Shift)) + ' ' + IntToStr(X) + ' ' + IntToStr(Y));
end;
procedure Moved(Sender: TObject; Shift: TShiftState; X, Y: Integer);
begin
  Print('move ' + IntToStr(Bits(Shift)) + ' ' + IntToStr(X) + ' ' + IntToStr(Y));
end;
procedure Clicked(Sender: TObject);
begin
  Print('click ' + Sender.ClassName);
end;
procedure KeyDown(Sender: TObject; var Key: Integer; Shift: TShiftState);
begin
  Print('keydown ' + IntToStr(VarType(Key)) + ' ' + IntToStr(Key) + ' ' + IntToStr(Bits(Shift)));
  if Key = 88 then Key := 0;
  if Key = 81 then Key := $10000 + 87;
end;
procedure KeyPress(Sender: TObject; var Key: Char);
begin
  Print('keypress ' + Key);
  if Key = 'a' then Key := 'b';
  if Key = 'c' then Key := 'zq';
  if Key = 'e' then Key := '';
end;
procedure Setup;
begin
  E := TTestEdit.Create(nil);
  E.SetBounds(10, 10, 120, 24);
  E.OnMouseDown := Down;
  E.OnMouseUp := Up;
  E.OnMouseMove := Moved;
  E.OnKeyDown := KeyDown;
  E.OnKeyPress := KeyPress;
  E.OnClick := Clicked;
  Expose('E', E);
end;
)";

TEST(ControlEvents, MouseEventsReachHandlersWithTheirArgumentKinds)
{
    Scripted s(EditScript);
    TTestEdit* e = Named<TTestEdit>("E");
    ASSERT_NE(e, nullptr);
    QWidget* w = e->Widget();
    Mouse(w, QEvent::MouseButtonPress, {7, 4}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    Mouse(w, QEvent::MouseMove, {9, 6}, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, {9, 6}, Qt::LeftButton, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonPress, {3, 2}, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    Mouse(w, QEvent::MouseButtonRelease, {3, 2}, Qt::RightButton, Qt::NoButton);
    // Released outside: no click.
    Mouse(w, QEvent::MouseButtonPress, {3, 2}, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, {300, 2}, Qt::LeftButton, Qt::NoButton);
    // Byte-sized button (17), set value (19) shift: Shift 1, Left 8, Right 16, Ctrl 4.
    EXPECT_EQ(scripttest::Printed(),
              "down TTestEdit 17 0 19 9 7 4\n"
              "move 8 9 6\n"
              "up 0 0 9 6\n"
              "click TTestEdit\n"
              "down TTestEdit 17 1 19 20 3 2\n"
              "up 1 0 3 2\n"
              "down TTestEdit 17 0 19 8 3 2\n"
              "up 0 0 300 2\n");
}

TEST(ControlEvents, KeyHandlersChangeWhatTheWidgetReceives)
{
    Scripted s(EditScript);
    TTestEdit* e = Named<TTestEdit>("E");
    ASSERT_NE(e, nullptr);
    Reported reported;
    QWidget* w = e->Widget();
    Type(w, Qt::Key_A, "a");               // pressed a: the edit gets b
    Type(w, Qt::Key_X, "x");               // key set to 0 in OnKeyDown: dropped
    Type(w, Qt::Key_C, "c");               // a longer text: its first character
    Type(w, Qt::Key_D, "D", Qt::ShiftModifier);
    Type(w, Qt::Key_E, "e");               // an empty text: range error, key unchanged
    Type(w, Qt::Key_Q, "q");               // key cut to 16 bits: 87 is w
    EXPECT_EQ(e->Edit()->text().toStdString(), "bzDew");
    EXPECT_EQ(reported.Messages, std::vector<std::string>{"range check error"});
    const std::string printed = scripttest::Printed();
    EXPECT_NE(printed.find("keydown 18 65 0\nkeypress a\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("keydown 18 68 1\nkeypress D\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("keypress x"), std::string::npos) << printed;
}

// A button freeing itself or its form in its own handlers: ids go at once,
// widgets hide, and everything is destroyed after the dispatch (no ASan
// report); the event loop goes on.
TEST(ControlEvents, ControlsFreedInTheirOwnEventsGoAfterTheDispatch)
{
    const struct {
        const char* Name;
        const char* Handler;
    } cases[] = {
        {"itself in OnClick", "procedure Handler(Sender: TObject); begin Sender.Free; end;"},
        {"its form in OnClick", "procedure Handler(Sender: TObject); begin Sender.Parent.Free; end;"},
        {"its owner in OnClick", "procedure Handler(Sender: TObject); begin Sender.Owner.Free; end;"},
        {"its form in OnMouseUp",
         "procedure Handler2(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);\n"
         "begin Sender.Parent.Free; end;\nprocedure Handler(Sender: TObject); begin Print('no click after'); end;"},
    };
    for (const auto& c : cases) {
        // B is owned by O and placed on F.
        Scripted s(std::string(c.Handler) +
                   "\nvar F: TWinControl; B: TTestEdit; O: TComponent;\nprocedure Setup;\nbegin\n"
                   "  F := TWinControl.Create(nil);\n  F.SetBounds(0, 0, 200, 100);\n  O := TComponent.Create(nil);\n"
                   "  B := TTestEdit.Create(O);\n  B.Parent := F;\n  B.SetBounds(5, 5, 50, 20);\n"
                   "  B.OnClick := Handler;\n" +
                   (std::string(c.Name).find("MouseUp") != std::string::npos ? "  B.OnMouseUp := Handler2;\n" : "") +
                   "  F.Show;\n  Expose('F', F);\n  Expose('B', B);\nend;\n");
        const rtl::TObjectId form = Exposed()["F"], button = Exposed()["B"];
        auto* b = Named<TTestEdit>("B");
        ASSERT_NE(b, nullptr) << c.Name;
        QPointer<QWidget> bw = b->Widget(), fw = Named<vcl::TWinControl>("F")->Widget();
        Click(bw);
        EXPECT_EQ(rtl::FindObject(button), nullptr) << c.Name;
        EXPECT_TRUE(bw && bw->isHidden()) << c.Name << ": destroyed before the dispatch ended, or still shown";
        const bool formGoes = std::string(c.Name).find("form") != std::string::npos;
        EXPECT_EQ(rtl::FindObject(form) == nullptr, formGoes) << c.Name;
        DeleteLater();
        EXPECT_TRUE(bw.isNull()) << c.Name;
        EXPECT_EQ(fw.isNull(), formGoes) << c.Name;
        EXPECT_EQ(scripttest::Printed(), "") << c.Name;
    }
}

TEST(ControlEvents, AnErrorInAHandlerReachesTheApplicationAndTheLoopGoesOn)
{
    Scripted s("procedure Boom(Sender: TObject);\nbegin\n  Print('x');\n  raise Exception.Create('boom');\nend;\n"
               "var E: TTestEdit;\nprocedure Setup;\nbegin\n  E := TTestEdit.Create(nil);\n  E.SetBounds(0, 0, 50, 20);\n"
               "  E.OnClick := Boom;\n  Expose('E', E);\nend;\n");
    TTestEdit* e = Named<TTestEdit>("E");
    ASSERT_NE(e, nullptr);
    {
        Reported reported;
        Click(e->Widget());
        Click(e->Widget());
        ASSERT_EQ(reported.Messages.size(), 2u);
        EXPECT_NE(reported.Messages[0].find("boom"), std::string::npos) << reported.Messages[0];
    }
    EXPECT_EQ(scripttest::Printed(), "x\nx\n");
    // Fired by a call of its own, the event is not guarded: the caller gets the error.
    EXPECT_ANY_THROW(e->Click());
}

// Paint-time handlers draw on the control's canvas with message pumping
// held off; outside paint nothing is held.
TEST(ControlEvents, PaintHandlersDrawWithMessagesHeld)
{
    Scripted s("var P: TTestPaintBox;\nprocedure Painted(Sender: TObject);\nbegin\n  Print(MessagesHeld);\n"
               "  Sender.Canvas.Brush.Color := $0000FF;\n  Sender.Canvas.FillRect(Rect(10, 10, 30, 20));\n"
               "  Sender.Repaint;\nend;\nprocedure Setup;\nbegin\n  P := TTestPaintBox.Create(nil);\n"
               "  P.SetBounds(0, 0, 60, 40);\n  P.Color := $FFFFFF;\n  P.OnPaint := Painted;\n  Expose('P', P);\n"
               "  Print(MessagesHeld);\nend;\n");
    auto* p = Named<TTestPaintBox>("P");
    ASSERT_NE(p, nullptr);
    const QImage image = p->Widget()->grab().toImage();
    image.save(QString(KV_BUILD_DIR) + "/paint-box.png");
    EXPECT_EQ(image.pixel(15, 15) | 0xFF000000u, qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(45, 30) | 0xFF000000u, qRgb(255, 255, 255));
    EXPECT_EQ(scripttest::Printed().substr(0, 11), "False\nTrue\n");
    EXPECT_FALSE(rtl::MessagesHeld());
}

// Paint, PaintWindow and Canvas serve any custom control, not only the
// access class: Paint runs the control's paint routine on its own canvas,
// PaintWindow runs it into the canvas a device context names, and a number
// that names no canvas paints nothing.
TEST(ControlEvents, AnyCustomControlPaintsOnItsCanvasOrIntoADeviceContext)
{
    Scripted s("var P: TTestPaintBox; B: TBitmap;\n"
               "procedure Painted(Sender: TObject);\nbegin\n  Sender.Tag := Sender.Tag + 1;\n  Print(MessagesHeld);\n"
               "  Sender.Canvas.Brush.Color := $00FF00;\n  Sender.Canvas.FillRect(Rect(2, 2, 6, 6));\nend;\n"
               "procedure Setup;\nbegin\n  P := TTestPaintBox.Create(nil);\n  P.SetBounds(0, 0, 10, 10);\n"
               "  P.OnPaint := Painted;\n  Print(P.Canvas.ClassName);\n  P.Paint;\n  B := TBitmap.Create;\n"
               "  B.Width := 10;\n  B.Height := 10;\n  P.PaintWindow(B.Canvas.Handle);\n"
               "  Print(Pixel(B.Canvas, 3, 3) = $00FF00);\n  Print(Pixel(B.Canvas, 8, 8) = $00FF00);\n"
               "  P.PaintWindow(B.Handle);\n  P.PaintWindow(0);\n  Print(P.Tag);\n  B.Free;\n  P.Free;\nend;\n");
    EXPECT_EQ(scripttest::Printed(), "TWidgetCanvas\nTrue\nTrue\nTrue\nFalse\n2\n");
}

// Reassigning a handler, also from inside that handler, keeps the
// program's bridges bounded.
TEST(ControlEvents, ReassignedHandlersDoNotPileUpBridges)
{
    Scripted s("var E: TTestEdit;\nprocedure A(Sender: TObject);\nbegin\n  Sender.OnClick := B;\n"
               "  Print('a');\nend;\nprocedure B(Sender: TObject);\nbegin\n  Sender.OnClick := A;\n"
               "  Print('b');\nend;\nprocedure Setup;\nvar i: Integer;\nbegin\n  E := TTestEdit.Create(nil);\n"
               "  E.SetBounds(0, 0, 50, 20);\n  for i := 1 to 500 do\n    E.OnClick := A;\n  Expose('E', E);\nend;\n");
    EXPECT_LE(s.Program.EventCount(), 2);
    TTestEdit* e = Named<TTestEdit>("E");
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < 200; ++i)
        Click(e->Widget());
    EXPECT_LE(s.Program.EventCount(), 3);
    EXPECT_EQ(scripttest::Printed().substr(0, 8), "a\nb\na\nb\n");
}

// An automatic drag from one control to another: the target's drag-over
// handler gets the state as a set value and decides with its var Accept
// whether the drop happens; the source hears where it ended.
TEST(ControlEvents, AutomaticDragAndDropAsksTheTarget)
{
    for (const bool accept : {true, false}) {
        Scripted s(std::string("var F: TWinControl; S, T: TTestEdit;\n"
                               "procedure Over(Sender, Source: TObject; X, Y: Integer; State: TDragState;\n"
                               "  var Accept: Boolean);\nbegin\n"
                               "  Print('over ' + NameOf(Source) + ' ' + IntToStr(VarType(State)) + ' ' +\n"
                               "        IntToStr(Bits(State)));\n  Print(Accept);\n  Accept := ") +
                   (accept ? "True" : "False") +
                   ";\nend;\n"
                   "procedure Dropped(Sender, Source: TObject; X, Y: Integer);\nbegin\n"
                   "  Print('drop ' + NameOf(Source) + ' ' + IntToStr(X) + ' ' + IntToStr(Y));\nend;\n"
                   "procedure Ended(Sender, Target: TObject; X, Y: Integer);\nbegin\n"
                   "  Print('end ' + NameOf(Target) + ' ' + IntToStr(X) + ' ' + IntToStr(Y));\nend;\n"
                   "procedure Setup;\nbegin\n  F := TWinControl.Create(nil);\n  F.SetBounds(0, 0, 200, 60);\n"
                   "  S := TTestEdit.Create(F);\n  S.Parent := F;\n  S.SetBounds(5, 5, 40, 20);\n"
                   "  S.DragMode := dmAutomatic;\n  S.OnEndDrag := Ended;\n  T := TTestEdit.Create(F);\n"
                   "  T.Parent := F;\n  T.SetBounds(100, 5, 40, 20);\n  T.OnDragOver := Over;\n"
                   "  T.OnDragDrop := Dropped;\n  F.Show;\n  Expose('S', S);\nend;\n");
        QWidget* w = Named<TTestEdit>("S")->Widget();
        // (105, 5) of the source is (10, 5) of the target.
        Mouse(w, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseMove, {105, 5}, Qt::NoButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseButtonRelease, {105, 5}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(scripttest::Printed(),
                  std::string("over TTestEdit 19 0\nTrue\nover TTestEdit 19 2\nTrue\nover TTestEdit 19 2\nTrue\n") +
                      (accept ? "drop TTestEdit 10 5\nend TTestEdit 10 5\n" : "end none 0 0\n"))
            << accept;
    }
}

// Assigning to a published event whose type no unit binds fails with the
// interpreter's error naming the type.
TEST(ControlEvents, UnboundEventTypesFailNamingTheType)
{
    scripttest::TCorpusProgram f(nullptr, &ControlsHost());
    const auto [out, error] = scripttest::RunCase(
        f, "var E: TTestEdit;\nbegin\n  E := TTestEdit.Create(nil);\n  try\n    E.OnContextPopup := P;\n"
           "  finally\n    E.Free;\n  end;\nend;\nprocedure P(Sender: TObject);\nbegin\nend;\n");
    EXPECT_NE(error.find("Event 'TContextPopupEvent' not registered"), std::string::npos) << error;
}

// A widget Qt destroys first (its parent went) is forgotten by its control.
TEST(ControlEvents, AWidgetDestroyedByQtIsForgotten)
{
    auto parent = std::make_unique<vcl::TWinControl>();
    auto* child = new vcl::TCustomControl(parent.get());
    child->SetParent(parent.get());
    child->SetBounds(1, 2, 30, 40);
    delete parent->Widget();
    EXPECT_EQ(parent->Widget(), nullptr);
    EXPECT_EQ(child->Widget(), nullptr);
    child->SetBounds(5, 5, 10, 10);
    child->SetVisible(false);
    child->Invalidate();
    child->Repaint();
    parent->SetColor(platform::clRed);
    EXPECT_EQ(child->ClientToScreen({3, 4}).X, 3);
    parent.reset();  // frees the child as well
}

// The Align rule: top, bottom, left, right, then client, each band taken
// from what the previous ones left; equal aligns ordered by position; a
// band that no longer fits keeps the control's own size.
TEST(ControlEvents, AlignFillsTheClientAreaInItsOrder)
{
    using vcl::TAlign;
    struct Child {
        TAlign Align;
        vcl::TControlRect Start;  // left, top, width, height
        vcl::TControlRect Want;
        bool Visible = true;
    };
    const struct {
        const char* Name;
        std::vector<Child> Children;
    } cases[] = {
        {"one of each",
         {{vcl::alClient, {0, 0, 10, 10}, {30, 20, 140, 50}},
          {vcl::alRight, {0, 0, 30, 10}, {170, 20, 30, 50}},
          {vcl::alLeft, {0, 0, 30, 10}, {0, 20, 30, 50}},
          {vcl::alBottom, {0, 0, 10, 30}, {0, 70, 200, 30}},
          {vcl::alTop, {0, 0, 10, 20}, {0, 0, 200, 20}}}},
        {"two tops by their top",
         {{vcl::alTop, {0, 50, 10, 10}, {0, 15, 200, 10}}, {vcl::alTop, {0, 5, 10, 15}, {0, 0, 200, 15}}}},
        {"two lefts by their left",
         {{vcl::alLeft, {60, 0, 25, 10}, {20, 0, 25, 100}}, {vcl::alLeft, {5, 0, 20, 10}, {0, 0, 20, 100}}}},
        {"bottoms by their bottom edge",
         {{vcl::alBottom, {0, 10, 10, 10}, {0, 60, 200, 10}}, {vcl::alBottom, {0, 60, 10, 30}, {0, 70, 200, 30}}}},
        {"shrinking: a band that does not fit keeps its size",
         {{vcl::alTop, {0, 0, 10, 80}, {0, 0, 200, 80}},
          {vcl::alBottom, {0, 90, 10, 60}, {0, 40, 200, 60}},
          {vcl::alClient, {0, 0, 10, 10}, {0, 80, 200, 10}}}},
        {"hidden and unaligned children stay",
         {{vcl::alTop, {0, 0, 10, 30}, {0, 0, 10, 30}, false},
          {vcl::alNone, {7, 8, 9, 10}, {7, 8, 9, 10}},
          {vcl::alClient, {0, 0, 10, 10}, {0, 0, 200, 100}}}},
    };
    for (const auto& c : cases) {
        vcl::TWinControl parent;
        parent.SetBounds(0, 0, 200, 100);
        parent.DisableAlign();
        std::vector<vcl::TControl*> made;
        for (const Child& ch : c.Children) {
            auto* control = new vcl::TWinControl(&parent);
            control->SetParent(&parent);
            control->SetBounds(ch.Start.Left, ch.Start.Top, ch.Start.Right, ch.Start.Bottom);
            control->SetVisible(ch.Visible);
            control->SetAlign(ch.Align);
            made.push_back(control);
        }
        parent.EnableAlign();
        for (size_t i = 0; i < made.size(); ++i) {
            const vcl::TControlRect want = c.Children[i].Want;
            EXPECT_EQ((std::vector<int>{made[i]->Left(), made[i]->Top(), made[i]->Width(), made[i]->Height()}),
                      (std::vector<int>{want.Left, want.Top, want.Right, want.Bottom}))
                << c.Name << ", child " << i;
        }
        // Resizing the parent aligns again.
        parent.SetBounds(0, 0, 300, 100);
        if (made.front()->Align() == vcl::alClient && made.size() == 5) {
            EXPECT_EQ(made.front()->Width(), 240) << c.Name;
        }
    }
}

// Controls are bounded: one past the limit is refused and leaves nothing
// behind; once some go, new ones can be made again.
TEST(ControlEvents, LiveControlsAreBounded)
{
    const size_t before = rtl::LiveObjectCount();
    std::vector<std::unique_ptr<vcl::TControl>> made;
    try {
        while (made.size() <= vcl::TControl::MaxControls)
            made.push_back(std::make_unique<vcl::TControl>());
        FAIL() << "no limit";
    } catch (const rtl::EOutOfResources& e) {
        EXPECT_EQ(e.Message, "Too many controls");
    }
    EXPECT_LE(made.size(), vcl::TControl::MaxControls);
    EXPECT_EQ(rtl::LiveObjectCount(), before + made.size());
    made.resize(made.size() - 1);
    EXPECT_NO_THROW(made.push_back(std::make_unique<vcl::TControl>()));
}

// Aligned children on a shown window land where the rule puts them.
TEST(ControlEvents, AlignedChildrenShowWhereTheyAreAligned)
{
    vcl::TWinControl form;
    form.SetBounds(0, 0, 200, 100);
    const struct {
        vcl::TAlign Align;
        platform::TColor Color;
    } children[] = {{vcl::alTop, platform::clRed}, {vcl::alLeft, platform::clLime}, {vcl::alClient, platform::clBlue}};
    for (const auto& c : children) {
        auto* child = new vcl::TCustomControl(&form);
        child->SetBounds(0, 0, 40, 30);
        child->SetColor(c.Color);
        child->SetParent(&form);
        child->SetAlign(c.Align);
    }
    form.Show();
    const QImage image = form.Widget()->grab().toImage();
    image.save(QString(KV_BUILD_DIR) + "/aligned.png");
    EXPECT_EQ(image.pixel(100, 10) | 0xFF000000u, qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(20, 60) | 0xFF000000u, qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(150, 60) | 0xFF000000u, qRgb(0, 0, 255));
}

// A right click shows the control's pop-up menu at the pointer, naming the
// control as the menu's PopupComponent; with AutoPopup off the widget's own
// menu shows instead.
TEST(ControlEvents, ARightClickShowsTheControlsPopupMenu)
{
    TTestEdit edit;
    vcl::TPopupMenu menu;
    auto* item = new vcl::TMenuItem(&menu);
    item->SetCaption("Item");
    menu.Items()->Add(item);
    edit.SetPopupMenu(&menu);
    edit.Widget()->show();
    QMenu* shown = nullptr;
    QPoint at;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()); open && open->isVisible()) {
            shown = open;
            at = open->pos();
            open->close();
        }
    });
    poll.start(10);
    const QPoint global = edit.Widget()->mapToGlobal(QPoint(6, 4));
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(6, 4), global);
    QCoreApplication::sendEvent(edit.Widget(), &right);
    EXPECT_EQ(shown, menu.Menu());
    EXPECT_EQ(at, global);
    EXPECT_EQ(menu.PopupComponent(), &edit);

    menu.SetAutoPopup(false);
    shown = nullptr;
    QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(6, 4), global);
    QCoreApplication::sendEvent(edit.Widget(), &again);
    // The line edit's own menu does not wait.
    QEventLoop wait;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (shown)
            wait.quit();
    });
    QTimer::singleShot(kvtest::kWaitCap, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_NE(shown, nullptr);
    EXPECT_NE(shown, menu.Menu());
}

} // namespace
