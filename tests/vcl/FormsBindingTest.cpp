// The binding unit Forms: what it declares, in order and by kind; a table of
// scripts on forms, the screen and the application object; modal forms
// ended from a timer-driven button, by their close box, by their own close
// handling and by being freed inside their own loop; close actions and
// close queries of forms that are not modal; the client's windows adopted
// as forms; forms freed with the script that made them; the message dialog
// as a form; printing to a PDF file; and a look at a script-built form with
// a main menu and an open pop-up.
#include <map>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include "ScriptControls.h"
#include "rtl/Application.h"
#include "script/BindingTables.h"
#include "script/RAI2Program.h"
#include "script/RecordingAdapter.h"
#include "support/TestEnvironment.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindDialogs.h"
#include "vcl/RAI2BindForms.h"
#include "vcl/RAI2BindGraphics.h"
#include "vcl/RAI2BindMenus.h"
#include "vcl/RAI2BindStdCtrls.h"

namespace {

using scripttest::FixtureLines;

// Names map to object ids instead of pointers, so an object that a script has freed is noticed at
// the next lookup and never reached through a stale address. The script function Expose fills the
// map; Named reads it.
std::map<std::string, rtl::TObjectId>& Exposed()
{
    // One map serves the whole test process. An entry stays until its name is exposed again or a
    // test clears the map, which is why tests that poll for a name clear it before running their
    // program.
    static std::map<std::string, rtl::TObjectId> exposed;
    return exposed;
}
// Resolves the id anew at each call, then checks the type. The timers poll with it before the
// script has reached its Expose call, and again after the object may have been freed, so they test
// for null. The lookup uses operator[], which enters an unknown name with a default id.
template <class T>
T* Named(const std::string& name)
{
    return dynamic_cast<T*>(rtl::FindObject(Exposed()[name]));
}

// Sends the event straight to the widget with sendEvent, so its handlers have run by the time this
// returns and the real pointer plays no part. Button is the one that changed; Buttons are those
// held down after the change.
void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // A point just inside the top left corner, given in the widget's own coordinates and, mapped,
    // in those of the screen.
    const QPoint p(5, 5);
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
// A button acts on the release, so the script's OnClick runs inside the second call. The release
// passes NoButton as the held state, because by then the left button is up.
void Click(QWidget* w)
{
    Mouse(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
}

// Acts once the control exposed as Name shows: each Step once, 10 ms apart.
class Driver {
public:
    // ShowModal does not return until the form ends, so the test cannot act after calling it. The
    // driver is therefore made before the program runs, and its timer fires inside the modal loop.
    // Ticks that come before the control exists or shows do nothing and use up no step.
    Driver(std::string name, std::vector<std::function<void(QWidget&)>> steps)
        : name_(std::move(name)), steps_(std::move(steps))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Looked up at each tick, since an earlier step may have freed the control.
            auto* c = Named<vcl::TControl>(name_);
            QWidget* w = c ? c->Widget() : nullptr;
            // The visibility test holds the steps back until the form is really on screen. Once
            // the steps are used up, further ticks are ignored.
            if (!w || !w->isVisible() || next_ >= steps_.size())
                return;
            // The index moves on before the step's body runs. A step that enters an event loop of
            // its own can let this timer fire again, and that tick must not repeat the same step.
            steps_[next_++](*w);
        });
        timer_.start(10);
    }
    // Lets a test check that its steps really ran: a program that ended early leaves this below
    // the number of steps.
    size_t Done() const { return next_; }

private:
    std::string name_;
    std::vector<std::function<void(QWidget&)>> steps_;
    // Both the index of the step to run next and the number of steps already started.
    size_t next_ = 0;
    // Declared last, so it is destroyed first: no tick can come while the name and the steps it
    // uses are being taken down.
    QTimer timer_;
};

// One adapter is shared by the tests of this unit and filled at the first call, when its function
// list is still empty; later calls return it as it is. The helper functions declared here let a
// script report on widgets and object lifetimes that the bound classes do not show directly.
TRAI2Adapter& FormsHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        RegisterControlsBindings(host);
        RegisterStdCtrlsBindings(host);
        RegisterFormsBindings(host);
        RegisterDialogsBindings(host);
        RegisterMenusBindings(host);
        // Expose(Name, Object) hands an object of the script to the C++ side. Exposing the same
        // name again replaces the earlier entry. A script must call it before ShowModal, because
        // nothing after that call runs until the form has ended.
        host.DeclareFunction(
            "", "Expose",
            [](Variant&, TArgs& a) { Exposed()[bind::ArgText(a, 0)] = rtl::FindLiveId(VariantToObject(a.Values[1])); },
            2, {varEmpty, varEmpty}, varEmpty);
        // IsLive(Object) asks whether the value still leads to an object. Scripts call it on
        // variables whose form has been freed, where False is the expected answer and no error is
        // raised.
        host.DeclareFunction(
            "", "IsLive", [](Variant& r, TArgs& a) { r = Variant(VariantToObject(a.Values[0]) != nullptr); }, 1,
            {varEmpty}, varEmpty);
        // Bits(Set) gives a set as a number, so that a script can print it and a table can compare
        // it.
        host.DeclareFunction(
            "", "Bits", [](Variant& r, TArgs& a) { r = Variant(int32_t(VariantToSet(a.Values[0]))); }, 1, {varEmpty},
            varEmpty);
        // Showing(Control) is False as well for a value that leads to no object, to something that
        // is not a control, or to a control without a widget.
        host.DeclareFunction(
            "", "Showing",
            [](Variant& r, TArgs& a) {
                auto* c = dynamic_cast<vcl::TControl*>(VariantToObject(a.Values[0]));
                r = Variant(c && c->Widget() && c->Widget()->isVisible());
            },
            1, {varEmpty}, varEmpty);
        // Usable(Control) asks Qt whether the widget is enabled. Qt counts a widget inside a
        // disabled parent as disabled too.
        host.DeclareFunction(
            "", "Usable",
            [](Variant& r, TArgs& a) {
                auto* c = dynamic_cast<vcl::TControl*>(VariantToObject(a.Values[0]));
                r = Variant(c && c->Widget() && c->Widget()->isEnabled());
            },
            1, {varEmpty}, varEmpty);
        // InArea(Form): its window is a sub-window of an MDI area.
        host.DeclareFunction(
            "", "InArea",
            [](Variant& r, TArgs& a) {
                auto* c = dynamic_cast<vcl::TControl*>(VariantToObject(a.Values[0]));
                QWidget* w = c ? c->Widget() : nullptr;
                // An MDI area wraps each widget added to it in a QMdiSubWindow, so the direct
                // parent tells whether the form was placed in an area or stayed a window of its
                // own.
                r = Variant(w && qobject_cast<QMdiSubWindow*>(w->parentWidget()) && w->isVisible());
            },
            1, {varEmpty}, varEmpty);
        // Pixel(Canvas, X, Y): the colour of a pixel.
        host.DeclareFunction(
            "", "Pixel",
            [](Variant& r, TArgs& a) {
                // Passed on as a 32-bit integer, so that a script can compare it with a colour
                // literal such as $0000FF.
                r = Variant(int32_t(bind::ObjectRef<vcl::TCanvas>(a, 0).Pixel(bind::ArgInt(a, 1), bind::ArgInt(a, 2))));
            },
            3, {varEmpty, varEmpty, varEmpty}, varEmpty);
        // Pump delivers the pending deferred deletions and leaves other posted events in the
        // queue. A script calls it to see the state after a form given up with caFree or Release
        // has really gone.
        host.DeclareFunction(
            "", "Pump", [](Variant&, TArgs&) { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); },
            0, {}, varEmpty);
    }
    return host;
}

// Runs a program; its output and error. Deferred frees are done when it returns.
std::pair<std::string, std::string> RunProgram(const std::string& source)
{
    // The head is put before each source, which is why the programs in these tables start at var,
    // procedure or begin. Errors come back as the exception's class and message, without a line.
    return controlstest::RunProgram(FormsHost(), source,
                                    {.Budget = 100000, .Head = "program P;\n", .ErrorLine = false});
}

// One row of a script table. Several rows point into strings joined on the spot with c_str().
// Those temporaries live until the end of the whole RunCases call, so a row must not be kept
// beyond it.
struct Case {
    const char* Name;
    const char* Source;
    const char* Output;
    // Class and message of the exception that ended the program, or empty when it should run to
    // its end. Output printed before the exception is still compared.
    const char* Error;
};

// Runs the rows in order in the same process, so state in the application and screen objects
// carries over from one row to the next. A row that changes a cursor, for instance, has to put it
// back.
void RunCases(std::initializer_list<Case> cases)
{
    // The program's application and screen objects live on.
    rtl::RegisterObject(&vcl::Application());
    rtl::RegisterObject(&vcl::Screen());
    // Counted after the two registrations above. A script that mentions Screen or Application
    // could otherwise raise the count by objects that are meant to stay.
    const size_t live = rtl::LiveObjectCount();
    for (const Case& c : cases) {
        const auto [output, error] = RunProgram(c.Source);
        EXPECT_EQ(output, c.Output) << c.Name;
        EXPECT_EQ(error, c.Error) << c.Name;
    }
    // Compared once, after the last row. A failure tells that some program left an object behind
    // but not which one; running the rows singly finds it.
    EXPECT_EQ(rtl::LiveObjectCount(), live) << "the programs left objects behind";
}

// Registers the unit with an adapter that records the declarations, then compares them in two
// ways: the tally shows at once which kind changed, the list shows where. A new declaration needs
// a line at its place in the fixture, the new total and the new tally.
TEST(FormsBindings, EveryDeclarationInItsOrderAndByKind)
{
    const std::vector<std::string> expected = FixtureLines("forms-order.txt");
    // The total is the sum of the tally below: 44 + 8 + 112 + 35 + 10 + 6 = 215. Asserting it
    // first stops the test with a plain message when the fixture was not found.
    ASSERT_EQ(expected.size(), 215u) << "missing order fixture forms-order.txt";
    scripttest::TRecordingAdapter recorder;
    RegisterFormsBindings(recorder);
    EXPECT_EQ(recorder.Tally, (std::map<std::string, int>{{"constant", 44},
                                                           {"class", 8},
                                                           {"getter", 112},
                                                           {"setter", 35},
                                                           {"function", 10},
                                                           {"event", 6}}));
    // The fixture's lines carry the unit's name in front, the recorder's do not, so it is added
    // here before the comparison.
    std::vector<std::string> seen;
    for (const std::string& s : recorder.Seen)
        seen.push_back("Forms " + s);
    EXPECT_EQ(seen, expected);
    // The class must also be found by its name, which is how a form stream makes the controls it
    // holds.
    EXPECT_EQ(rtl::GetClass("TScrollBox"), vcl::TScrollBox::StaticClass());
}

// Forms, the screen and the application object from scripts.
TEST(FormsBindings, ScriptsOnFormsTheScreenAndTheApplication)
{
    // What the program body sets at start-up.
    rtl::Application.Title = "Kelvarn IRC Client";
    // Some rows depend on exact state. Screen.Forms(Screen.FormCount) asks for one past the last
    // form, and the expected message names index 0, so no other form may be listed at that moment.
    // In the CreateForm row the variable starts as 7 and must still print 7 after each of the two
    // failed calls. The accelerator row shows that '&&File' stands for a plain ampersand and gives
    // no accelerator.
    RunCases({
        {"the title", "begin Print(Application.Title); end.", "Kelvarn IRC Client\n", ""},
        {"CreateNew without and with an owner",
         "var F, G: TForm;\nbegin\n  F := TForm.CreateNew(nil);\n  G := TForm.CreateNew(Application);\n"
         "  Print(F.ClassName + ' ' + G.ClassName);\n  Print(F.Owner = nil);\n  Print(G.Owner = Application);\n"
         "  F.Free;\n  G.Free;\nend.",
         "TForm TForm\nTrue\nTrue\n", ""},
        {"CreateForm fills the variable",
         "var F: TForm;\nbegin\n  Application.CreateForm(TForm, F);\n  Print(F.ClassName);\n"
         "  Print(F.Owner = Application);\n  F.Free;\nend.",
         "TForm\nTrue\n", ""},
        {"CreateForm of no component class with a factory leaves the variable",
         "var F: Variant;\nbegin\n  F := 7;\n  try\n    Application.CreateForm(TFont, F);\n  except\n"
         "    Print(F);\n  end;\n  try\n    Application.CreateForm(TScreen, F);\n  except\n    Print(F);\n  end;\n"
         "  Application.CreateForm(3, F);\nend.",
         "7\n7\n", "EInvalidCast: Invalid class typecast"},
        {"the icon takes only an icon",
         "var Fo: TFont;\nbegin\n  Fo := TFont.Create;\n  try\n    Application.Icon := Fo;\n  finally\n"
         "    Fo.Free;\n  end;\nend.",
         "", "EInvalidCast: Invalid class typecast"},
        {"the screen lists a new form and its members work on it",
         "var F: TForm; i: Integer; Found: Boolean;\nbegin\n  F := TForm.CreateNew(nil);\n  F.Caption := 'Listed';\n"
         "  Found := False;\n  for i := 0 to Screen.FormCount - 1 do\n"
         "    if Screen.Forms(i).Caption = 'Listed' then begin Found := True; Screen.Forms(i).KeyPreview := True; end;\n"
         "  Print(Found);\n  Print(F.KeyPreview);\n  F.Free;\n  Screen.Forms(Screen.FormCount);\nend.",
         "True\nTrue\n", "EListError: List index out of bounds (0)"},
        {"shift states and accelerators",
         "begin\n  Print(Bits(KeysToShiftState(0)));\n  Print(Bits(KeysToShiftState(4 + 8 + 1)));\n"
         "  Print(Bits(KeyDataToShiftState($20000000)));\n  Print(IsAccel(Ord('F'), '&File'));\n"
         "  Print(IsAccel(Ord('F'), '&&File'));\n  Print(IsAccel(Ord('x'), 'E&xit'));\nend.",
         "0\n13\n2\nTrue\nFalse\nTrue\n", ""},
        {"no help system, nothing terminated",
         "begin\n  Print(Application.HelpContext(5));\n  Print(Application.HelpJump('x'));\n"
         "  Print(Application.HelpCommand(1, 2));\n  Print(Application.Terminated);\n  Application.Initialize;\n"
         "  Application.Run;\nend.",
         "False\nFalse\nFalse\nFalse\n", ""},
        {"parent forms",
         "var F: TForm; B: TButton;\nbegin\n  F := TForm.CreateNew(nil);\n  B := TButton.Create(F);\n"
         "  B.Parent := F;\n  Print(GetParentForm(B) = F);\n  B.Parent := nil;\n  Print(GetParentForm(B) = nil);\n"
         "  try\n    ValidParentForm(B);\n  finally\n    F.Free;\n  end;\nend.",
         "True\nTrue\n", "EInvalidOperation: Control '' has no parent window"},
        {"task windows come back only from their own list",
         "var F: TForm; P: Variant;\nbegin\n  F := TForm.CreateNew(nil);\n  F.Show;\n  P := DisableTaskWindows(0);\n"
         "  Print(Usable(F));\n  EnableTaskWindows(5);\n  EnableTaskWindows(nil);\n  Print(Usable(F));\n"
         "  EnableTaskWindows(P);\n  Print(Usable(F));\n  F.Free;\nend.",
         "False\nFalse\nTrue\n", ""},
        {"scroll boxes and their bars",
         "var S: TScrollBox;\nbegin\n  S := TScrollBox.Create(nil);\n  S.BorderStyle := bsNone;\n"
         "  S.VertScrollBar.Range := 500;\n  S.VertScrollBar.Increment := 20;\n  Print(S.BorderStyle);\n"
         "  Print(S.VertScrollBar.Range);\n  Print(S.VertScrollBar.Increment);\n  Print(S.HorzScrollBar.Kind = sbHorizontal);\n"
         "  try\n    S.BorderStyle := bsDialog;\n  finally\n    S.Free;\n  end;\nend.",
         "0\n500\n20\nTrue\n", "ERangeError: Range check error"},
        {"a hint handler is taken and raises only when it fires",
         "procedure H;\nbegin\nend;\nbegin\n  Application.OnShowHint := H;\n  Print('taken');\nend.", "taken\n", ""},
        {"cursor handles by number",
         "begin\n  Screen.Cursors(5) := 77;\n  Print(Screen.Cursors(5));\n  Print(Screen.Cursors(6));\n"
         "  Screen.Cursors(5) := 0;\n  Screen.Cursor := -11;\n  Print(Screen.Cursor);\n"
         "  Screen.Cursor := 0;\nend.",
         "77\n0\n-11\n", ""},
        // A form that is not the active window keeps its own active control.
        {"a form's picture, its focus and scrolling a control into view",
         "var F: TForm; S: TScrollBox; E1, E2: TEdit; B: TBitmap;\nbegin\n  F := TForm.CreateNew(nil);\n"
         "  F.ClientWidth := 120;\n  F.ClientHeight := 80;\n  F.Color := $0000FF;\n  E1 := TEdit.Create(F);\n"
         "  E1.Parent := F;\n  F.Show;\n  B := F.GetFormImage;\n  Print(IntToStr(B.Width) + 'x' + IntToStr(B.Height));\n"
         "  Print(Pixel(B.Canvas, 110, 70) = $0000FF);\n  B.Free;\n  Print(F.SetFocusedControl(E1));\n"
         "  Print(F.ActiveControl = E1);\n  F.DefocusControl(E1, True);\n  Print(F.ActiveControl = nil);\n"
         "  S := TScrollBox.Create(F);\n  S.Parent := F;\n  S.SetBounds(0, 0, 100, 50);\n  E2 := TEdit.Create(F);\n"
         "  E2.Parent := S;\n  E2.SetBounds(10, 300, 50, 20);\n  S.VertScrollBar.Range := 400;\n  S.ScrollInView(E2);\n"
         "  Print(S.VertScrollBar.Position > 0);\n  F.Free;\nend.",
         "120x80\nTrue\nTrue\nTrue\nTrue\nTrue\n", ""},
        {"data modules are listed",
         "var D: TDataModule; n: Integer;\nbegin\n  n := Screen.DataModuleCount;\n  D := TDataModule.CreateNew(nil);\n"
         "  Print(Screen.DataModuleCount - n);\n  Print(Screen.DataModules(n) = D);\n  D.Free;\n"
         "  Print(Screen.DataModuleCount - n);\nend.",
         "1\nTrue\n0\n", ""},
    });
}

// Modal forms: a timer-driven button sets the result, the close box
// cancels, a close query holds the loop, a close action frees the form,
// and a form freed inside its own loop ends it.
TEST(FormsBindings, ModalFormsEndOnTheirResultTheirCloseAndTheirFree)
{
    // The common start of the programs. It stops just before ShowModal, so a row's body can still
    // change handlers, and the body is followed by "end." below. Query counts its calls and agrees
    // from the second one on. Button B is exposed last, when it already has its parent, place and
    // handler.
    const std::string head =
        "var F: TForm; B: TButton; Queries: Integer;\n"
        "procedure Clicked(Sender: TObject);\nbegin\n  F.ModalResult := 6;\nend;\n"
        "procedure FreeIt(Sender: TObject);\nbegin\n  F.Free;\nend;\n"
        "procedure Nothing(Sender: TObject);\nbegin\nend;\n"
        "procedure Query(Sender: TObject; var CanClose: Boolean);\nbegin\n  Queries := Queries + 1;\n"
        "  CanClose := Queries > 1;\nend;\n"
        "procedure Freeing(Sender: TObject; var Action: TCloseAction);\nbegin\n  Action := caFree;\nend;\n"
        "begin\n  F := TForm.CreateNew(nil);\n  F.SetBounds(10, 10, 200, 120);\n  B := TButton.Create(F);\n"
        "  B.Parent := F;\n  B.SetBounds(20, 20, 80, 24);\n  B.OnClick := Clicked;\n  Expose('B', B);\n";
    // Turns the widget reference a step receives into a click on that widget, here button B.
    const auto click = [](QWidget& w) { Click(&w); };
    // The step receives the button, so the form's window is reached through window(). Its close()
    // sends the same close event as the close box.
    const auto closeBox = [](QWidget& w) { w.window()->close(); };
    struct ModalCase {
        const char* Name;
        const char* Body;
        // What the driver does once the button shows, in order. With the close query two clicks
        // are needed: the first sets the result to 6 but Queries is 1, so the loop goes on; at the
        // second Queries is 2, the form closes, and the program prints 6 and 2.
        std::vector<std::function<void(QWidget&)>> Steps;
        const char* Output;
    } cases[] = {
        {"the button sets the result", "  Print(F.ShowModal);\n  Print(Showing(F));\n  F.Free;\n", {click},
         "6\nFalse\n"},
        {"the close box cancels", "  Print(F.ShowModal);\n  Print(IsLive(F));\n  F.Free;\n", {closeBox},
         "2\nTrue\n"},
        {"a close query holds the loop once",
         "  F.OnCloseQuery := Query;\n  Print(F.ShowModal);\n  Print(Queries);\n  F.Free;\n", {click, click},
         "6\n2\n"},
        {"caFree frees the form after the loop", "  F.OnClose := Freeing;\n  Print(F.ShowModal);\n  Pump;\n"
                                                 "  Print(IsLive(F));\n",
         {click}, "6\nFalse\n"},
        {"a form freed inside its own loop", "  B.OnClick := FreeIt;\n  Print(F.ShowModal);\n  Print(IsLive(F));\n",
         {click}, "2\nFalse\n"},
        {"the button's own result ends the loop", "  B.OnClick := Nothing;\n  B.ModalResult := 1;\n  Print(F.ShowModal);\n"
                                                  "  Print(Showing(F));\n  F.Free;\n",
         {click}, "1\nFalse\n"},
        {"a handler's result wins over the button's", "  B.ModalResult := 1;\n  Print(F.ShowModal);\n  F.Free;\n",
         {click}, "6\n"},
    };
    // Taken once for the whole table and compared after the last case, so the form freed by its
    // own action and the one freed inside its loop must both be gone by then.
    const size_t live = rtl::LiveObjectCount();
    for (ModalCase& c : cases) {
        // Makes the driver wait for the button of this program and not look at an entry left by
        // the case before.
        Exposed().clear();
        // Has to exist before the program starts and to outlive it, since its timer is what ends
        // the modal loop.
        Driver driver("B", c.Steps);
        const auto [output, error] = RunProgram(head + c.Body + "end.");
        EXPECT_EQ(output, c.Output) << c.Name;
        EXPECT_EQ(error, "") << c.Name;
        // The output alone would not show a loop that ended too early, for instance at the first
        // of two clicks.
        EXPECT_EQ(driver.Done(), c.Steps.size()) << c.Name;
    }
    EXPECT_EQ(rtl::LiveObjectCount(), live);
}

// The modal loop is Qt's: a connection's data keeps arriving while a
// modal form waits, and the button that ends it is clicked after that.
TEST(FormsBindings, ConnectionsAreServedWhileAFormIsModal)
{
    // No port is given, so the system picks a free one and parallel runs do not collide.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // These two waits finish the connection before the program runs. From here on the data can
    // arrive only if the modal loop serves the sockets.
    ASSERT_TRUE(client.waitForConnected(kvtest::kWaitCap));
    ASSERT_TRUE(server.waitForNewConnection(kvtest::kWaitCap));
    // The socket belongs to the server and is deleted with it.
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray received;
    QObject::connect(peer, &QTcpSocket::readyRead, [&] { received += peer->readAll(); });
    Exposed().clear();
    bool sent = false;
    QTimer timer;
    // Works in two stages. The first tick that finds the button visible writes the line; a later
    // tick clicks, but not before the line has arrived in full. If the modal loop did not serve
    // sockets, the click would never come and ShowModal would not return.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* b = Named<vcl::TControl>("B");
        if (!b || !b->Widget() || !b->Widget()->isVisible())
            return;
        if (!sent) {
            client.write("PING :irc.example.net\r\n");
            // Keeps later ticks from writing the line again, which would spoil the exact
            // comparison at the end.
            sent = true;
        } else if (received.endsWith("\r\n")) {
            Click(b->Widget());
        }
    });
    timer.start(10);
    const auto [output, error] = RunProgram(
        "var F: TForm; B: TButton;\nprocedure Clicked(Sender: TObject);\nbegin\n  F.ModalResult := mrOk;\nend;\n"
        "begin\n  F := TForm.CreateNew(nil);\n  B := TButton.Create(F);\n  B.Parent := F;\n"
        "  B.SetBounds(8, 8, 80, 24);\n  B.OnClick := Clicked;\n  Expose('B', B);\n  Print(F.ShowModal);\n  F.Free;\nend.");
    // The script sets mrOk, which prints as 1.
    EXPECT_EQ(output, "1\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(received, QByteArray("PING :irc.example.net\r\n"));
}

// Close on a form that is not modal: the default hides it, caFree frees it
// once the close returns, caNone and a refusing query keep it up, and a
// form that frees itself in its own OnClose is clean.
TEST(FormsBindings, CloseActionsAndCloseQueriesOfAShownForm)
{
    // The form is already shown when a row's body begins, and each row then attaches the handler
    // it needs. Keep prints the action it is given before changing it, which shows the default a
    // handler starts from. Freeing prints whether the form still exists while its OnClose runs.
    const std::string head =
        "var F: TForm;\n"
        "procedure Refuse(Sender: TObject; var CanClose: Boolean);\nbegin\n  CanClose := False;\nend;\n"
        "procedure Keep(Sender: TObject; var Action: TCloseAction);\nbegin\n  Print(Action);\n  Action := caNone;\nend;\n"
        "procedure Freeing(Sender: TObject; var Action: TCloseAction);\nbegin\n  Action := caFree;\n"
        "  Print(IsLive(Sender));\nend;\n"
        "procedure SelfFree(Sender: TObject; var Action: TCloseAction);\nbegin\n  Sender.Free;\nend;\n"
        "procedure Raising(Sender: TObject; var Action: TCloseAction);\nbegin\n  Action := caFree;\n"
        "  raise Exception.Create('no');\nend;\n"
        "begin\n  F := TForm.CreateNew(nil);\n  F.Show;\n";
    // With caFree the handler prints True, since the form is still there, and the line after Close
    // prints False without a Pump. Raising sets caFree before it raises; that choice must be
    // dropped with the exception, so the form is still live and showing afterwards. The refusing
    // row also calls CloseQuery directly and gets False.
    RunCases({
        {"the default hides", (head + "  F.Close;\n  Print(Showing(F));\n  Print(IsLive(F));\n  F.Free;\nend.").c_str(),
         "False\nTrue\n", ""},
        {"caFree frees after the close",
         (head + "  F.OnClose := Freeing;\n  F.Close;\n  Print(IsLive(F));\nend.").c_str(), "True\nFalse\n", ""},
        {"caNone keeps it up",
         (head + "  F.OnClose := Keep;\n  F.Close;\n  Print(Showing(F));\n  F.Free;\nend.").c_str(), "1\nTrue\n", ""},
        {"a refusing query keeps it up",
         (head + "  F.OnCloseQuery := Refuse;\n  F.Close;\n  Print(Showing(F));\n  Print(F.CloseQuery);\n  F.Free;\nend.")
             .c_str(),
         "True\nFalse\n", ""},
        {"a raising OnClose leaves the action as it was",
         (head + "  F.OnClose := Raising;\n  try\n    F.Close;\n  except\n    Print('raised');\n  end;\n"
                 "  Print(IsLive(F));\n  Print(Showing(F));\n  F.Free;\nend.").c_str(),
         "raised\nTrue\nTrue\n", ""},
        {"freed in its own OnClose",
         (head + "  F.OnClose := SelfFree;\n  F.Close;\n  Print(IsLive(F));\nend.").c_str(), "False\n", ""},
    });
}

// OnCreate runs once a form file has been read into the form; OnDestroy
// runs once when the form goes (Free, Release, its owner's Free), before
// its controls, with the form still usable. A raising handler is reported
// as an event error and the form goes all the same.
TEST(FormsBindings, CreateAndDestroyHandlersRunWhenTheFormIsMadeAndWhenItGoes)
{
    // Collects the messages of exceptions raised in event handlers. These do not reach the script
    // that called Free, so the table's error column stays empty for them.
    std::vector<std::string> reported;
    // The handler is global and refers to the local list, so it has to be taken off again before
    // this test returns.
    rtl::Application.SetExceptionHandler(
        [&](std::exception_ptr e) { reported.push_back(rtl::ExceptionMessage(e)); });
    // Made builds a form with one label named after its caption and attaches Destroyed. That
    // handler prints the number of components and the name of the first, which works only while
    // the form still holds them: 'A' gives "destroyed A 1 LabelA".
    const std::string head =
        "var F, G: TForm;\n"
        "procedure Created(Sender: TObject);\nbegin\n"
        "  Print('created ' + TForm(Sender).Caption + ' ' + IntToStr(TForm(Sender).ComponentCount));\nend;\n"
        "procedure Destroyed(Sender: TObject);\nbegin\n"
        "  Print('destroyed ' + TForm(Sender).Caption + ' ' + IntToStr(TForm(Sender).ComponentCount) + ' ' +\n"
        "    TForm(Sender).Components[0].Name);\nend;\n"
        "procedure FreeAgain(Sender: TObject);\nbegin\n  Print('once');\n  Sender.Free;\nend;\n"
        "procedure Raising(Sender: TObject);\nbegin\n  raise Exception.Create('no');\nend;\n"
        "function Made(Owner: TComponent; Caption: string): TForm;\nvar L: TLabel;\nbegin\n"
        "  Result := TForm.CreateNew(Owner);\n  Result.Caption := Caption;\n"
        "  L := TLabel.Create(Result);\n  L.Name := 'Label' + Caption;\n  L.Parent := Result;\n  Result.OnDestroy := Destroyed;\nend;\n"
        "var M: TMemoryStream;\nbegin\n";
    // When F owns G, F counts its label and G, so it prints 2 and comes first; G then prints 1.
    // Release runs OnDestroy at once: "destroyed B" stands before "released", and Pump adds
    // nothing. In the reading row the form's caption is still 'A' when OnCreate runs, which shows
    // that the stream had been read by then. Its OnDestroy is cleared so that just the one handler
    // prints.
    RunCases({
        {"OnCreate after the form file is read, not before",
         (head + "  F := Made(nil, 'A');\n  F.OnDestroy := nil;\n  M := TMemoryStream.Create;\n  M.WriteComponent(F);\n"
                 "  F.Free;\n  M.Position := 0;\n  G := TForm.CreateNew(nil);\n  G.OnCreate := Created;\n"
                 "  Print('reading');\n  M.ReadComponent(G);\n  G.Caption := 'B';\n  G.Free;\n  M.Free;\nend.")
             .c_str(),
         "reading\ncreated A 1\n", ""},
        {"Free and Release", (head + "  F := Made(nil, 'A');\n  F.Free;\n  F := Made(nil, 'B');\n  F.Release;\n"
                                     "  Print('released');\n  Pump;\nend.").c_str(),
         "destroyed A 1 LabelA\ndestroyed B 1 LabelB\nreleased\n", ""},
        {"the owner's Free, the owner first",
         (head + "  F := Made(nil, 'A');\n  G := Made(F, 'B');\n  F.Free;\n  Print(IsLive(G));\nend.").c_str(),
         "destroyed A 2 LabelA\ndestroyed B 1 LabelB\nFalse\n", ""},
        {"freed again in its own OnDestroy",
         (head + "  F := Made(nil, 'A');\n  F.OnDestroy := FreeAgain;\n  F.Free;\n  Print(IsLive(F));\nend.").c_str(),
         "once\nFalse\n", ""},
        {"a raising handler", (head + "  F := Made(nil, 'A');\n  F.OnDestroy := Raising;\n  F.Free;\n"
                                      "  Print(IsLive(F));\nend.").c_str(),
         "False\n", ""},
        // The program is being taken down: no script code runs then.
        {"the script unloading frees it", (head + "  F := Made(nil, 'A');\n  Print('left');\nend.").c_str(),
         "left\n", ""},
    });
    // From here on no event error may reach the local list.
    rtl::Application.SetExceptionHandler(nullptr);
    // One row raises in its handler, and its message must be reported once: not lost, and not
    // repeated while the form is taken down.
    EXPECT_EQ(reported, std::vector<std::string>{"no"});
}

// A data module's OnCreate runs once a stream has been read into it, its
// OnDestroy once when it goes: Free, its owner's Free, freed again inside
// its own handler.
TEST(FormsBindings, ADataModulesCreateAndDestroyHandlersRun)
{
    // Data modules have no caption, so the handlers print the name. The name is streamed as well,
    // which makes it a sign of whether reading had finished.
    const std::string head =
        "var D, E: TDataModule; F: TForm; M: TMemoryStream;\n"
        "procedure Created(Sender: TObject);\nbegin\n  Print('created ' + TDataModule(Sender).Name);\nend;\n"
        "procedure Destroyed(Sender: TObject);\nbegin\n  Print('destroyed ' + TDataModule(Sender).Name);\nend;\n"
        "procedure FreeAgain(Sender: TObject);\nbegin\n  Print('once');\n  Sender.Free;\nend;\n"
        "begin\n";
    // The second module never gets a name from the script. "created Stored" can appear only when
    // the stream's name was already in place as OnCreate ran. FreeAgain frees the module from
    // inside its own OnDestroy; the handler must not start a second time, so "once" is printed a
    // single time.
    RunCases({
        {"OnCreate after the stream is read, not before",
         (head + "  D := TDataModule.CreateNew(nil);\n  D.Name := 'Stored';\n  M := TMemoryStream.Create;\n"
                 "  M.WriteComponent(D);\n  D.Free;\n  M.Position := 0;\n  E := TDataModule.CreateNew(nil);\n"
                 "  E.OnCreate := Created;\n  Print('reading');\n  M.ReadComponent(E);\n  E.Free;\n  M.Free;\nend.")
             .c_str(),
         "reading\ncreated Stored\n", ""},
        {"Free", (head + "  D := TDataModule.CreateNew(nil);\n  D.Name := 'A';\n  D.OnDestroy := Destroyed;\n"
                         "  D.Free;\n  Print(IsLive(D));\nend.").c_str(),
         "destroyed A\nFalse\n", ""},
        {"its owner's Free",
         (head + "  F := TForm.CreateNew(nil);\n  D := TDataModule.CreateNew(F);\n  D.Name := 'Owned';\n"
                 "  D.OnDestroy := Destroyed;\n  F.Free;\n  Print(IsLive(D));\nend.").c_str(),
         "destroyed Owned\nFalse\n", ""},
        {"freed again in its own OnDestroy",
         (head + "  D := TDataModule.CreateNew(nil);\n  D.OnDestroy := FreeAgain;\n  D.Free;\n"
                 "  Print(IsLive(D));\nend.").c_str(),
         "once\nFalse\n", ""},
    });
}

// A form that previews keys sees its controls' keys first and may take them.
TEST(FormsBindings, AFormThatPreviewsKeysSeesThemFirst)
{
    // The map and the printed text are shared by the tests, so both are emptied before this one
    // begins.
    Exposed().clear();
    scripttest::Printed().clear();
    {
        // The inner scope ends the program before the deferred deletions below are delivered.
        // Nothing in the script frees the form; it goes with the program.
        TRAI2Program p(nullptr, &FormsHost());
        // A unit is used here because its variables keep the form alive after Setup has returned,
        // so the test can send keys between calls.
        p.SetSource("unit T;\nvar F: TForm; B: TButton;\n"
                    "procedure FormKey(Sender: TObject; var Key: Word; Shift: TShiftState);\nbegin\n"
                    "  Print('form ' + IntToStr(Key));\n  if Key = 27 then Key := 0;\nend;\n"
                    "procedure ButtonKey(Sender: TObject; var Key: Word; Shift: TShiftState);\nbegin\n"
                    "  Print('button ' + IntToStr(Key));\nend;\n"
                    "procedure Setup;\nbegin\n  F := TForm.CreateNew(nil);\n  F.OnKeyDown := FormKey;\n"
                    "  B := TButton.Create(F);\n  B.Parent := F;\n  B.OnKeyDown := ButtonKey;\n  F.Show;\n"
                    "  Expose('B', B);\n  Expose('F', F);\nend;\nend.\n");
        // Compiles the unit without running a main function; Setup is then called by name.
        p.CompileUnit();
        p.InvokeFunction("Setup", nullptr, {});
        QWidget* button = Named<vcl::TControl>("B")->Widget();
        // The event goes to the button directly, whether or not it has the focus. What the button
        // leaves untouched Qt passes on to its parent.
        const auto press = [&](int key) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &down);
        };
        // Without preview the button prints first and the form second, as the key moves up. With
        // preview the form prints first and then the button, and the form does not see the key
        // again. For Escape the form sets Key to 0, so the button gets nothing: "form 27" stands
        // alone.
        press(Qt::Key_A);
        Named<vcl::TForm>("F")->SetKeyPreview(true);
        press(Qt::Key_A);
        press(Qt::Key_Escape);
        // A key the button leaves goes on to its window, also without preview.
        EXPECT_EQ(scripttest::Printed(), "button 65\nform 65\nform 65\nbutton 65\nform 27\n");
    }
    // The widgets left to deferred deletion go now, before the next test runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Enter and Escape that no control takes press the focused or default
// button and the cancel button of a shown form.
TEST(FormsBindings, EnterAndEscapePressTheDefaultAndTheCancelButton)
{
    Exposed().clear();
    scripttest::Printed().clear();
    {
        TRAI2Program p(nullptr, &FormsHost());
        // Put gives a control its parent and place and exposes it by name. Button passes its
        // caption as that name, so the test can reach the button as "OK" or "Other", and a press
        // prints the same word. Setup makes OK the default button and Cancel the cancel button;
        // Other is neither.
        p.SetSource("unit T;\nvar F: TForm;\n"
                    "procedure Pressed(Sender: TObject);\nbegin\n  Print(TButton(Sender).Caption);\nend;\n"
                    "function Put(C: TControl; Name: string; Top: Integer): TControl;\nbegin\n"
                    "  C.Parent := F;\n  C.SetBounds(8, Top, 120, 24);\n  Expose(Name, C);\n  Result := C;\nend;\n"
                    "function Button(Caption: string; Top: Integer): TButton;\nbegin\n"
                    "  Result := TButton(Put(TButton.Create(F), Caption, Top));\n  Result.Caption := Caption;\n"
                    "  Result.OnClick := Pressed;\nend;\n"
                    "procedure Setup;\nbegin\n  F := TForm.CreateNew(nil);\n  F.SetBounds(0, 0, 200, 200);\n"
                    "  Put(TEdit.Create(F), 'Edit', 8);\n  Put(TMemo.Create(F), 'Memo', 36);\n"
                    "  Button('OK', 64).Default := True;\n  Button('Cancel', 92).Cancel := True;\n"
                    "  Button('Other', 120);\n  F.Show;\nend;\n"
                    "procedure Teardown;\nbegin\n  F.Free;\nend;\nend.\n");
        p.CompileUnit();
        p.InvokeFunction("Setup", nullptr, {});
        // Looks the widget up by its exposed name at each use. It is valid between Setup and
        // Teardown, while the controls exist.
        const auto widget = [](const char* name) { return Named<vcl::TControl>(name)->Widget(); };
        // One key press: where the focus is, what is pressed, and the caption printed by the
        // button that answers. An empty text means that no button may be pressed.
        struct KeyCase {
            const char* Name;
            const char* Target; // the focused control
            int Key;
            Qt::KeyboardModifiers Modifiers;
            const char* Pressed;
        } cases[] = {
            {"Enter in an edit", "Edit", Qt::Key_Return, Qt::NoModifier, "OK\n"},
            {"the keypad's Enter", "Edit", Qt::Key_Enter, Qt::KeypadModifier, "OK\n"},
            {"Escape", "Edit", Qt::Key_Escape, Qt::NoModifier, "Cancel\n"},
            {"Enter on another button presses that one", "Other", Qt::Key_Return, Qt::NoModifier, "Other\n"},
            {"Enter on the default button", "OK", Qt::Key_Return, Qt::NoModifier, "OK\n"},
            {"a memo keeps its Enter", "Memo", Qt::Key_Return, Qt::NoModifier, ""},
            {"Ctrl+Enter presses nothing", "Edit", Qt::Key_Return, Qt::ControlModifier, ""},
            {"a key of no button", "Edit", Qt::Key_F2, Qt::NoModifier, ""},
        };
        for (const KeyCase& c : cases) {
            // Each case is compared on its own, so the text of the one before is dropped.
            scripttest::Printed().clear();
            QWidget* target = widget(c.Target);
            // The focus decides the outcome: with it on Other, Enter presses Other; with it on the
            // edit, which does not keep Enter, the default button OK is pressed. The memo takes
            // Enter as a new line, so nothing is left for a button.
            target->setFocus();
            QKeyEvent down(QEvent::KeyPress, c.Key, c.Modifiers);
            QCoreApplication::sendEvent(target, &down);
            EXPECT_EQ(scripttest::Printed(), c.Pressed) << c.Name;
        }
        // A disabled or hidden button is not pressed.
        widget("OK")->setEnabled(false);
        // The two buttons are put out of use in different ways, OK disabled and Cancel hidden, so
        // one pass of Enter and Escape covers both.
        widget("Cancel")->hide();
        scripttest::Printed().clear();
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(widget("Edit"), &down);
        }
        EXPECT_EQ(scripttest::Printed(), "");
        // Frees the form while its program is still loaded.
        p.InvokeFunction("Teardown", nullptr, {});
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The close box of a shown form runs the same close handling.
TEST(FormsBindings, TheCloseBoxOfAShownFormRunsItsCloseHandling)
{
    // Counted before the program exists. The comparison at the end comes after it has gone, so it
    // covers the handler objects too.
    const size_t live = rtl::LiveObjectCount();
    {
        TRAI2Program p(nullptr, &FormsHost());
        p.SetSource("unit T;\nvar F: TForm;\n"
                    "procedure Freeing(Sender: TObject; var Action: TCloseAction);\nbegin\n  Action := caFree;\nend;\n"
                    "procedure Setup;\nbegin\n  F := TForm.CreateNew(nil);\n  F.OnClose := Freeing;\n  F.Show;\n"
                    "  Expose('F', F);\nend;\nend.\n");
        p.CompileUnit();
        p.InvokeFunction("Setup", nullptr, {});
        vcl::TForm* form = Named<vcl::TForm>("F");
        ASSERT_NE(form, nullptr);
        // The form pointer is no longer valid once the window has closed. The id and the guarded
        // pointer are taken beforehand, because both can still be asked afterwards.
        const rtl::TObjectId id = rtl::FindLiveId(form);
        QPointer<QWidget> window = form->Widget();
        // Goes through Qt's close event, as a click on the close box does, and not through the
        // script's Close.
        window->close();
        // The form object must be gone as soon as the close returns. Its widget may wait for
        // deferred deletion, so it is checked after the next call.
        EXPECT_EQ(rtl::FindObject(id), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
    EXPECT_EQ(rtl::LiveObjectCount(), live);
}

// The hint and message handlers are taken, and raise when they fire.
TEST(FormsBindings, HintAndMessageHandlersRaiseWhenTheyFire)
{
    // H is an empty procedure that serves both events. Its body never runs: taking the handler
    // succeeds, and the error belongs to the moment of firing.
    TRAI2Program p(nullptr, &FormsHost());
    p.SetSource("unit T;\nprocedure H;\nbegin\nend;\nprocedure Setup;\nbegin\n  Application.OnShowHint := H;\n"
                "  Application.OnMessage := H;\nend;\nend.\n");
    p.CompileUnit();
    p.InvokeFunction("Setup", nullptr, {});
    vcl::TApplication& app = vcl::Application();
    // The application keeps its handlers as object ids by slot; slot 3 holds the hint handler and
    // slot 2 the message handler. The casts make sure that each slot has the right kind before it
    // is fired.
    auto* hint = dynamic_cast<vcl::TShowHintMethod*>(rtl::FindObject(app.Handlers[3]));
    auto* message = dynamic_cast<vcl::TMessageMethod*>(rtl::FindObject(app.Handlers[2]));
    ASSERT_TRUE(hint && message);
    // Runs the call and gives the message of the exception, or "nothing" when none was raised, so
    // a silent handler fails the comparison with readable text.
    const auto raised = [](auto&& fire) {
        try {
            fire();
        } catch (const rtl::Exception& e) {
            return e.Message;
        }
        return std::string("nothing");
    };
    std::string text = "hint";
    bool canShow = true;
    vcl::THintInfo info;
    EXPECT_EQ(raised([&] { hint->ShowHint(text, canShow, info); }), "Internal interpreter error: TShowHintEvent not implemented");
    EXPECT_EQ(raised([&] { message->Message(); }), "Internal interpreter error: TMessageEvent not implemented");
}

// The client's main window and chat windows are forms for scripts without
// being owned by them: the main form is the main window, the screen lists
// the windows, a wrapper goes with its window, and an MDI child form goes
// into the main window's MDI area.
TEST(FormsBindings, TheClientsWindowsAreAdoptedAsForms)
{
    // Held by pointer so that the window can be destroyed in the middle of the test, to see what
    // happens to its form.
    auto main = std::make_unique<QMainWindow>();
    auto* area = new QMdiArea;
    main->setCentralWidget(area);
    // This pointer owns the window, so closing it must not delete it as well. The test checks
    // later that adoption left this setting alone.
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    main->resize(500, 300);
    main->setWindowTitle("Main");
    main->show();
    auto* chat = new QWidget;
    // Unlike the main window, a chat window goes when it is closed. Once added to the area it
    // belongs to its sub-window.
    chat->setAttribute(Qt::WA_DeleteOnClose);
    chat->setWindowTitle("#chan");
    vcl::NoteClientWindow(chat);
    area->addSubWindow(chat)->show();
    vcl::SetClientMainWindow(main.get());

    // The script never frees its child form. The loop over the screen starts at 1 because index 0
    // must be the main form, and the printed width 500 is the one given to resize above.
    const auto [output, error] = RunProgram(
        "var i: Integer; F: TForm;\nbegin\n  Print(Application.MainForm.Caption);\n  Print(Screen.Forms(0) = "
        "Application.MainForm);\n  for i := 1 to Screen.FormCount - 1 do\n    if Screen.Forms(i).Caption = '#chan' "
        "then Print('chat listed');\n"
        "  F := TForm.CreateNew(nil);\n  F.Caption := 'Child';\n  F.FormStyle := fsMDIChild;\n  F.Show;\n"
        "  Print(InArea(F));\n"
        "  Print(Application.MainForm.Width);\n  Expose('M', Application.MainForm);\n  Expose('C', F);\nend.");
    EXPECT_EQ(output, "Main\nTrue\nchat listed\nTrue\n500\n");
    EXPECT_EQ(error, "");
    // Finds the form that stands for a given window. It still exists after the script has ended,
    // since adopted forms follow their window and not the script.
    vcl::TForm* mainForm = vcl::TForm::OfWidget(main.get());
    ASSERT_NE(mainForm, nullptr);
    EXPECT_TRUE(mainForm->Adopted());
    EXPECT_FALSE(main->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(main->isVisible());
    // The script's MDI child went with the script; the chat window's wrapper
    // goes with the chat window.
    EXPECT_EQ(area->subWindowList().size(), 1);
    vcl::TForm* chatForm = vcl::TForm::OfWidget(chat);
    ASSERT_NE(chatForm, nullptr);
    // The wrapper is about to go with its window, so its id is kept to ask for it later.
    const rtl::TObjectId chatId = rtl::FindLiveId(chatForm);
    const int before = vcl::Screen().FormCount();
    // Must take the wrapper along and shorten the screen's list by one; otherwise a later script
    // would be given a form whose window is gone.
    delete chat;
    EXPECT_EQ(rtl::FindObject(chatId), nullptr);
    EXPECT_EQ(vcl::Screen().FormCount(), before - 1);

    // Terminate closes the client through the main window's own close.
    vcl::Application().Terminate();
    // Terminate does not close the window within the call, so a script that calls it can finish
    // first. The close comes with the next round of the event loop.
    EXPECT_TRUE(main->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->isVisible());

    const rtl::TObjectId mainId = rtl::FindLiveId(mainForm);
    // Destroying the main window ends its form, and the application must then report no main form
    // instead of a pointer to a freed one.
    main.reset();
    EXPECT_EQ(rtl::FindObject(mainId), nullptr);
    EXPECT_EQ(vcl::Application().MainForm(), nullptr);
}

// What a script made is freed when it is unloaded, also a form the
// application object owns.
TEST(FormsBindings, FormsGoWithTheScriptThatMadeThem)
{
    // The application and screen objects keep the ids a script gives them.
    const int forms = vcl::Screen().FormCount();
    rtl::RegisterObject(&vcl::Screen());
    rtl::RegisterObject(&vcl::Application());
    // Counted after the two registrations, so that the ids the script would give to the screen and
    // the application do not count as new objects.
    const size_t live = rtl::LiveObjectCount();
    // Three ways to make a form, none of them freed by the script: A through CreateForm, B with
    // the application as owner, C without an owner. The printed count is three above the one
    // before.
    const auto [output, error] = RunProgram(
        "var A, B, C: TForm;\nbegin\n  Application.CreateForm(TForm, A);\n  B := TForm.CreateNew(Application);\n"
        "  C := TForm.CreateNew(nil);\n  A.Show;\n  Print(Screen.FormCount);\nend.");
    EXPECT_EQ(output, std::to_string(forms + 3) + "\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(rtl::LiveObjectCount(), live);
    EXPECT_EQ(vcl::Screen().FormCount(), forms);
    // A and B belonged to the application object, which lives on, so they must also have left its
    // list of components.
    EXPECT_EQ(vcl::Application().ComponentCount(), 0);
}

// Pictures for a person to look at go to the temporary folder and stay there after the run.
QString ShotPath(const char* name) { return QDir::temp().filePath(QString::fromLatin1(name)); }

// CreateMessageDialog gives the message dialog as a form the script shows
// modally; the pressed button gives the result.
TEST(FormsBindings, TheMessageDialogFormGivesThePressedButtonsResult)
{
    // Declared outside the loop: the first of the three dialogs is pictured and the others leave
    // the picture as it is.
    QImage shot;
    struct DialogCase {
        const char* Button;
        const char* Output;
    } cases[] = {{"Yes", "6\nTForm\n"}, {"No", "7\nTForm\n"}, {"Cancel", "2\nTForm\n"}};
    for (const DialogCase& c : cases) {
        Exposed().clear();
        const std::string button = c.Button;
        // The driver waits for the dialog itself, so the step receives the whole form and searches
        // it for the button. The name is captured by value, the picture by reference because it
        // has to outlive this driver.
        Driver driver("D", {[&, button](QWidget& w) {
                          if (shot.isNull())
                              shot = w.grab().toImage();
                          // Found by object name, not by label, so a translated or marked caption
                          // would not matter.
                          auto* b = w.findChild<QPushButton*>(QString::fromStdString(button));
                          ASSERT_NE(b, nullptr);
                          b->click();
                      }});
        const auto [output, error] =
            RunProgram("var D: TForm;\nbegin\n  D := CreateMessageDialog('Leave the channel?', mtConfirmation, "
                       "[mbYes, mbNo, mbCancel]);\n  Expose('D', D);\n  Print(D.ShowModal);\n  Print(D.ClassName);\n"
                       "  D.Free;\nend.");
        EXPECT_EQ(output, c.Output) << c.Button;
        EXPECT_EQ(error, "") << c.Button;
    }
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(ShotPath("kelvarn-forms-message-dialog.png")));
}

// A form prints its picture on the library's printer (to a PDF file here).
TEST(FormsBindings, AFormPrintsToThePrinter)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("form.pdf");
    // The same printer object that the script's Print uses. Setting its format and file here is
    // what turns the printed form into a PDF file.
    QPrinter& printer = vcl::LibraryPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const auto [output, error] = RunProgram(
        "var F: TForm; B: TButton;\nbegin\n  F := TForm.CreateNew(nil);\n  F.SetBounds(0, 0, 300, 200);\n"
        "  B := TButton.Create(F);\n  B.Parent := F;\n  B.Caption := 'Printed';\n  F.PrintScale := poPrintToFit;\n"
        "  F.Print;\n  F.Free;\nend.");
    EXPECT_EQ(error, "");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first bytes of a PDF file are its signature. This shows that a document was written, not
    // what is on its page.
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    // The printer is shared and outlives this test, while the temporary folder goes at its end, so
    // the path is taken back.
    printer.setOutputFileName(QString());
}

// A script-built form with a main menu, with its first menu open.
TEST(FormsBindings, LookAtAScriptBuiltFormWithAMenuAndAnOpenPopup)
{
    Exposed().clear();
    TRAI2Program p(nullptr, &FormsHost());
    // The File menu gets three entries, two items around a separator, and Help stays without
    // entries. The form, its menu and the timer below work on the objects exposed at the end of
    // Setup.
    p.SetSource(
        "unit T;\nvar F: TForm; M: TMainMenu; B: TButton; S: TScrollBox;\nprocedure Setup;\nvar File1: TMenuItem;\n"
        "begin\n  F := TForm.CreateNew(nil);\n  F.Caption := 'Script form';\n  F.SetBounds(40, 40, 360, 240);\n"
        "  M := TMainMenu.Create(F);\n  File1 := NewItem('&File', 0, False, True, nil, 0, 'File1');\n"
        "  M.Items.Add(File1);\n  File1.Add(NewItem('&Open...', TextToShortCut('Ctrl+O'), False, True, nil, 0, 'Open1'));\n"
        "  File1.Add(NewLine);\n  File1.Add(NewItem('E&xit', 0, False, True, nil, 0, 'Exit1'));\n"
        "  M.Items.Add(NewItem('&Help', 0, False, True, nil, 0, 'Help1'));\n  F.Menu := M;\n"
        "  B := TButton.Create(F);\n  B.Parent := F;\n  B.SetBounds(220, 16, 100, 28);\n  B.Caption := 'Connect';\n"
        "  S := TScrollBox.Create(F);\n  S.Parent := F;\n  S.SetBounds(16, 56, 200, 80);\n"
        "  S.VertScrollBar.Range := 400;\n  F.Show;\n  Expose('F', F);\n  Expose('M', M);\nend;\nend.\n");
    p.CompileUnit();
    p.InvokeFunction("Setup", nullptr, {});
    vcl::TForm* form = Named<vcl::TForm>("F");
    auto* menu = Named<vcl::TMainMenu>("M");
    ASSERT_TRUE(form && menu);
    QWidget* window = form->Widget();
    // Assigning F.Menu is what put a menu bar into the window; the test reaches it through Qt to
    // see what a user would see.
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->actions().size(), 2);
    EXPECT_EQ(bar->actions().at(0)->text(), "&File");
    QImage shot;
    QStringList entries;
    QTimer timer;
    // exec() below blocks while the menu is open, so the pictures and the entries are taken from
    // this timer, inside the menu's own loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open || !open->isVisible())
            return;
        // Stopped before the work begins, so no further tick can take the picture or add the
        // entries twice.
        timer.stop();
        const QImage win = window->grab().toImage();
        const QImage pop = open->grab().toImage();
        // Where the menu lies relative to the window, worked out from both screen positions, so
        // the two pictures can be joined as they appear on screen.
        const QPoint at = open->pos() - window->pos();
        // Large enough for both pictures. With a window 240 high and a menu 90 high that starts at
        // 200, the height is max(240, 290) = 290.
        shot = QImage(std::max(win.width(), at.x() + pop.width()), std::max(win.height(), at.y() + pop.height()),
                      QImage::Format_RGB32);
        // A new QImage has undefined contents, so the parts that neither picture covers are filled
        // first.
        shot.fill(Qt::darkGray);
        QPainter painter(&shot);
        painter.drawImage(0, 0, win);
        painter.drawImage(at, pop);
        painter.end();
        for (QAction* a : open->actions())
            entries << (a->isSeparator() ? QString("-") : a->text());
        // Ends exec() below; without it the test would wait for a user.
        open->close();
    });
    timer.start(10);
    QMenu* first = menu->Items()->Items(0)->SubMenu();
    ASSERT_NE(first, nullptr);
    // Opens the menu where a click on File would: at the lower left corner of its title in the
    // bar, in screen coordinates.
    first->exec(bar->mapToGlobal(bar->actionGeometry(bar->actions().at(0)).bottomLeft()));
    // Still null if the timer never saw an open menu; the checks on the entries would then say
    // nothing.
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(entries.size(), 3);
    // Compares just the beginning, because the item was made with a shortcut and its text may go
    // on after the caption.
    EXPECT_TRUE(entries[0].startsWith("&Open..."));
    EXPECT_EQ(entries[1], "-");
    EXPECT_TRUE(shot.save(ShotPath("kelvarn-forms-menu.png")));
}

} // namespace
