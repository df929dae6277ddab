// The binding unit Menus: what it declares, in order and by kind; a table of
// scripts building and driving menus; the shortcut texts both ways; pop-up
// menus that block until a timer picks an item, user clicks inside the
// application's guard, menus freed from their own handlers, and a look at
// a script-built main menu and an open pop-up.
#include <map>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ScriptControls.h"
#include "rtl/Application.h"
#include "extension/RAI2All.h"
#include "script/BindingTables.h"
#include "script/RAI2Program.h"
#include "script/RecordingAdapter.h"
#include "vcl/Menus.h"
#include "vcl/RAI2BindMenus.h"

namespace {

using scripttest::FixtureLines;

// Trigger(Item): what a user's choice of the item does.
void Trigger(Variant&, TArgs& args) { bind::ObjectRef<vcl::TMenuItem>(args, 0).Action()->trigger(); }
void ProcessMessages(Variant&, TArgs&) { rtl::Application.ProcessMessages(); }
void IsLive(Variant& result, TArgs& args) { result = Variant(VariantToObject(args.Values[0]) != nullptr); }

// Calls Pick with the open pop-up menu once it shows, from a timer.
class PopupWatcher {
public:
    explicit PopupWatcher(std::function<void(QMenu&)> pick) : pick_(std::move(pick))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->isVisible()) {
                timer_.stop();
                pick_(*menu);
            }
        });
        timer_.start(10);
    }

private:
    std::function<void(QMenu&)> pick_;
    QTimer timer_;
};

// Makes Action the menu's current one and presses Return on it.
void Choose(QMenu& menu, QAction* action)
{
    menu.setActiveAction(action);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &press);
}

QAction* ActionCaptioned(QWidget& w, const QString& caption)
{
    for (QAction* a : w.actions())
        if (a->text().section('\t', 0, 0) == caption)
            return a;
    return nullptr;
}

// What Look saw: the bar's captions, the first menu's entries and a picture
// of the window with that menu open.
struct Sight {
    QStringList Bar;
    QStringList FirstMenu;
    QImage Shot;
};
Sight& Seen()
{
    static Sight sight;
    return sight;
}

QStringList Captions(const QWidget& w)
{
    QStringList l;
    for (QAction* a : w.actions())
        if (a->isVisible())
            l << (a->isSeparator() ? QString("-") : a->text());
    return l;
}

// Look(MainMenu): puts the menu on a plain window and opens its first menu
// below the bar, as a click on it does.
void Look(Variant&, TArgs& args)
{
    vcl::TMainMenu& menu = bind::ObjectRef<vcl::TMainMenu>(args, 0);
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(380, 250);
    menu.AttachMenuBar(window.menuBar());
    window.show();
    Sight& seen = Seen();
    seen.Bar = Captions(*window.menuBar());
    QMenu* first = menu.Items()->Items(0)->SubMenu();
    PopupWatcher watcher([&](QMenu& open) {
        const QImage win = window.grab().toImage();
        const QImage pop = open.grab().toImage();
        const QPoint at = open.pos() - window.pos();
        seen.Shot = QImage(std::max(win.width(), at.x() + pop.width()), std::max(win.height(), at.y() + pop.height()),
                           QImage::Format_RGB32);
        seen.Shot.fill(Qt::darkGray);
        QPainter p(&seen.Shot);
        p.drawImage(0, 0, win);
        p.drawImage(at, pop);
        p.end();
        seen.FirstMenu = Captions(open);
        open.close();
    });
    QMenuBar* bar = window.menuBar();
    first->exec(bar->mapToGlobal(bar->actionGeometry(bar->actions().at(0)).bottomLeft()));
    menu.AttachMenuBar(nullptr);
}

// Press(MainMenu, Keys): puts the menu on an active window and types the
// shortcut Keys there; the clicks it makes run before it returns.
void Press(Variant&, TArgs& args)
{
    vcl::TMainMenu& menu = bind::ObjectRef<vcl::TMainMenu>(args, 0);
    const QKeySequence keys = vcl::KeySequenceOf(vcl::TextToShortCut(bind::ArgText(args, 1)));
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    menu.AttachMenuBar(window.menuBar());
    window.show();
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, keys[0].key(), keys[0].keyboardModifiers());
    QCoreApplication::processEvents();
    menu.AttachMenuBar(nullptr);
}

TRAI2Adapter& MenusHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterMenusBindings(host);
        host.DeclareFunction("", "Trigger", Trigger, 1, {varEmpty}, varEmpty);
        host.DeclareFunction("", "ProcessMessages", ProcessMessages, 0, {}, varEmpty);
        host.DeclareFunction("", "IsLive", IsLive, 1, {varEmpty}, varEmpty);
        host.DeclareFunction("", "Look", Look, 1, {varEmpty}, varEmpty);
        host.DeclareFunction("", "Press", Press, 2, {varEmpty, varEmpty}, varEmpty);
    }
    return host;
}

// Runs a program (its routines ahead of its main block); its output and
// error. Qt objects of freed menus are gone when it returns.
std::pair<std::string, std::string> RunProgram(const std::string& source)
{
    return controlstest::RunProgram(MenusHost(), source);
}

TEST(MenusBindings, EveryDeclarationInItsOrderAndByKind)
{
    const std::vector<std::string> expected = FixtureLines("menus-order.txt");
    ASSERT_EQ(expected.size(), 70u) << "missing order fixture menus-order.txt";
    scripttest::TRecordingAdapter recorder;
    RegisterMenusBindings(recorder);
    EXPECT_EQ(recorder.Tally, (std::map<std::string, int>{{"class", 5},
                                                           {"getter", 40},
                                                           {"setter", 18},
                                                           {"indexed-getter", 1},
                                                           {"function", 6}}));
    std::vector<std::string> seen;
    for (const std::string& s : recorder.Seen)
        seen.push_back("Menus " + s);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rtl::GetClass("TPopupMenu"), vcl::TPopupMenu::StaticClass());
    EXPECT_EQ(rtl::GetClass("TMenuItem"), vcl::TMenuItem::StaticClass());
}

// The client's start-up registration carries the unit: a program on the
// shared registry names it in "uses" and builds a menu.
TEST(MenusBindings, TheSharedRegistryCarriesTheUnit)
{
    RegisterAllBindings();
    TRAI2Program p;
    p.SetSource("unit T;\nuses Menus;\nfunction main: variant;\nvar M: TPopupMenu;\nbegin\n"
                "  M := TPopupMenu.Create(nil);\n"
                "  M.Items.Add(NewItem('Cut', TextToShortCut('Ctrl+X'), False, True, nil, 0, 'CutItem'));\n"
                "  Result := M.Items.Items[0].Name + ' ' + ShortCutToText(M.Items.Items[0].ShortCut);\n"
                "  M.Free;\nend;\nend.\n");
    p.Execute();
    EXPECT_EQ(VarToString(p.ResultValue), "CutItem Ctrl+X");
}

TEST(MenusBindings, ScriptsTable) { scripttest::RunBindingTable("bind-menus.txt", MenusHost()); }

// Cases whose items run handlers, as programs.
TEST(MenusBindings, HandlersTable) { controlstest::RunProgramTable(MenusHost(), "bind-menus-handlers.txt"); }

// Every key with a name comes back from its text, with every set of
// modifiers and in any letter case; the keypad digits come back as the
// digits they are named after. Keys without a name give "" and "" gives 0.
TEST(MenusBindings, ShortCutTextsRoundTrip)
{
    int named = 0;
    for (int key = 0; key <= 0xFF; ++key)
        for (int m = 0; m < 8; ++m) {
            const vcl::TShortCut mods = vcl::TShortCut((m & 1 ? vcl::scShift : 0) | (m & 2 ? vcl::scCtrl : 0) |
                                                       (m & 4 ? vcl::scAlt : 0));
            const vcl::TShortCut sc = vcl::TShortCut(key | mods);
            const std::string text = vcl::ShortCutToText(sc);
            if (text.empty()) {
                EXPECT_EQ(vcl::TextToShortCut(text), 0) << key;
                continue;
            }
            named += mods == 0;
            const vcl::TShortCut back = key >= 0x60 && key <= 0x69 ? vcl::TShortCut((key - 0x30) | mods) : sc;
            EXPECT_EQ(vcl::TextToShortCut(text), back) << text;
            EXPECT_EQ(vcl::TextToShortCut(rtl::LowerCase(text)), back) << text;
            EXPECT_EQ(vcl::ShortCutToText(vcl::TextToShortCut(text)), text) << text;
            EXPECT_FALSE(vcl::KeySequenceOf(sc).isEmpty()) << text;
        }
    EXPECT_EQ(named, 105);

    const struct {
        const char* Text;
        QKeySequence Keys;
    } qt[] = {
        {"Ctrl+S", QKeySequence("Ctrl+S")},       {"Shift+Alt+F4", QKeySequence("Shift+Alt+F4")},
        {"Del", QKeySequence(Qt::Key_Delete)},    {"Ctrl+PgDn", QKeySequence("Ctrl+PgDown")},
        {"Alt+/", QKeySequence("Alt+/")},
        {"Ctrl+Num +", QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)},
        {"Enter", QKeySequence(Qt::Key_Return)},  {"Shift+BkSp", QKeySequence("Shift+Backspace")},
    };
    for (const auto& c : qt)
        EXPECT_EQ(vcl::KeySequenceOf(vcl::TextToShortCut(c.Text)), c.Keys) << c.Text;
}

// Popup waits until the menu closes; the item the user picked is clicked
// once it has, and the menu stood where the script asked (popup.png shows
// it).
TEST(MenusBindings, PopupBlocksUntilAnItemIsPickedAndClicksAfter)
{
    QPoint shownAt;
    PopupWatcher watcher([&](QMenu& menu) {
        shownAt = menu.pos();
        EXPECT_TRUE(menu.grab().save(QDir::temp().filePath("popup.png")));
        Choose(menu, ActionCaptioned(menu, "&Second"));
    });
    const auto [output, error] = RunProgram(
        "program P;\nvar M: TPopupMenu; B: TMenuItem;\n\n"
        "procedure Popping(Sender: TObject);\nbegin\n  Print('popping');\nend;\n\n"
        "procedure Clicked(Sender: TObject);\nbegin\n  Print('clicked ' + TMenuItem(Sender).Caption);\nend;\n\n"
        "begin\n  M := TPopupMenu.Create(nil);\n  M.OnPopup := Popping;\n"
        "  M.Items.Add(NewItem('&First', 0, False, True, nil, 0, ''));\n  M.Items.Add(NewLine);\n"
        "  B := NewItem('&Second', 0, False, True, nil, 0, '');\n  B.OnClick := Clicked;\n  M.Items.Add(B);\n"
        "  Print('before');\n  M.Popup(40, 30);\n  Print('after');\n  ProcessMessages;\n"
        "  M.Free;\nend.");
    EXPECT_EQ(error, "");
    EXPECT_EQ(output, "before\npopping\nafter\nclicked &Second\n");
    EXPECT_EQ(shownAt, QPoint(40, 30));
}

// A click the user makes runs inside the application's guard: its error
// goes to the exception handler, and the script goes on.
TEST(MenusBindings, UserClicksRunInsideTheApplicationsGuard)
{
    std::vector<std::string> handled;
    rtl::Application.SetExceptionHandler(
        [&](std::exception_ptr e) { handled.push_back(rtl::ExceptionMessage(e)); });
    const auto [output, error] = RunProgram(
        "program P;\nvar M: TPopupMenu; A: TMenuItem;\n\nprocedure Clicked(Sender: TObject);\nbegin\n"
        "  Print('clicked');\n  raise Exception.Create('handler failed');\nend;\n\n"
        "begin\n  M := TPopupMenu.Create(nil);\n  A := TMenuItem.Create(M);\n"
        "  A.Caption := 'Fail';\n  A.OnClick := Clicked;\n  M.Items.Add(A);\n  Trigger(A);\n  Print('queued');\n"
        "  ProcessMessages;\n  Print('went on');\n  A.Enabled := False;\n  Trigger(A);\n  ProcessMessages;\n"
        "  M.Free;\nend.");
    rtl::Application.SetExceptionHandler(nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(output, "queued\nclicked\nwent on\n");
    EXPECT_EQ(handled, std::vector<std::string>{"handler failed"});
}

// A shortcut typed in the window clicks the main menu's item of it, also
// in a sub-menu; a disabled or hidden item's shortcut does nothing.
TEST(MenusBindings, ShortcutsTypedInTheWindowClickTheirItems)
{
    const auto [output, error] = RunProgram(
        "program P;\nvar M: TMainMenu; F, S: TMenuItem;\n\nprocedure Clicked(Sender: TObject);\nbegin\n"
        "  Print('clicked ' + TMenuItem(Sender).Caption);\nend;\n\nbegin\n  M := TMainMenu.Create(nil);\n"
        "  F := NewItem('&File', 0, False, True, nil, 0, '');\n  M.Items.Add(F);\n"
        "  F.Add(NewItem('&Open', TextToShortCut('Ctrl+O'), False, True, nil, 0, ''));\n"
        "  S := NewItem('&Recent', 0, False, True, nil, 0, '');\n  F.Add(S);\n"
        "  S.Add(NewItem('&First', TextToShortCut('Shift+Alt+F2'), False, True, nil, 0, ''));\n"
        "  F.Items[0].OnClick := Clicked;\n  S.Items[0].OnClick := Clicked;\n"
        "  Press(M, 'Ctrl+O');\n  Press(M, 'Shift+Alt+F2');\n  F.Items[0].Enabled := False;\n  Press(M, 'Ctrl+O');\n"
        "  S.Items[0].Visible := False;\n  Press(M, 'Shift+Alt+F2');\n  M.Free;\nend.");
    EXPECT_EQ(error, "");
    EXPECT_EQ(output, "clicked &Open\nclicked &First\n");
}

// Handlers that free the menu they belong to, while it is open or from the
// item's own click: nothing is touched afterwards (clean under ASan), and
// nothing is left.
TEST(MenusBindings, MenusFreedFromTheirOwnHandlersAreClean)
{
    const size_t live = rtl::LiveObjectCount();
    const std::string handler = "procedure FreeMenu(Sender: TObject);\nbegin\n  Print('freeing');\n  M.Free;\nend;\n\n";
    const struct {
        const char* Name;
        const char* Vars;
        const char* Main;
        const char* Output;
    } cases[] = {
        {"OnClick of a clicked sub-item",
         "var M: TMainMenu; S, A: TMenuItem;\n", "begin\n  M := TMainMenu.Create(nil);\n  S := TMenuItem.Create(M);\n"
         "  A := TMenuItem.Create(M);\n  M.Items.Add(S);\n  S.Add(A);\n  A.OnClick := FreeMenu;\n  Trigger(A);\n"
         "  ProcessMessages;\n  Print(IsLive(M));\n  Print(IsLive(A));\nend.",
         "freeing\nFalse\nFalse\n"},
        {"OnPopup: the menu does not open",
         "var M: TPopupMenu;\n",
         "begin\n  M := TPopupMenu.Create(nil);\n  M.Items.Add(NewItem('x', 0, False, True, nil, 0, ''));\n"
         "  M.OnPopup := FreeMenu;\n  M.Popup(10, 10);\n  Print(IsLive(M));\nend.",
         "freeing\nFalse\n"},
        {"OnClick of a picked pop-up item",
         "var M: TPopupMenu; A: TMenuItem;\n", "begin\n  M := TPopupMenu.Create(nil);\n"
         "  A := NewItem('&Go', 0, False, True, nil, 0, '');\n  A.OnClick := FreeMenu;\n  M.Items.Add(A);\n"
         "  M.Popup(10, 10);\n  ProcessMessages;\n  Print(IsLive(M));\nend.",
         "freeing\nFalse\n"},
    };
    for (const auto& c : cases) {
        PopupWatcher watcher([](QMenu& menu) { Choose(menu, ActionCaptioned(menu, "&Go")); });
        const auto [output, error] = RunProgram(std::string("program P;\n") + c.Vars + "\n" + handler + c.Main);
        EXPECT_EQ(error, "") << c.Name;
        EXPECT_EQ(output, c.Output) << c.Name;
        EXPECT_EQ(rtl::LiveObjectCount(), live) << c.Name;
    }
}

// The menu bar follows its menu: items inserted and taken out, a
// merged menu's groups in place of the host's, and the host's own again
// once the merged menu is undone or freed.
TEST(MenusBindings, TheMenuBarFollowsItsMenuAndMerges)
{
    QMainWindow window;
    vcl::TMainMenu host;
    host.AttachMenuBar(window.menuBar());
    auto item = [](const char* caption, uint8_t group) {
        vcl::TMenuItem* i = vcl::NewItem(caption, 0, false, true, 0, "");
        i->SetGroupIndex(group);
        return i;
    };
    vcl::TMenuItem* edit = item("Edit", 1);
    host.Items()->Add(edit);
    host.Items()->Insert(0, item("File", 0));
    host.Items()->Add(item("Window", 2));
    EXPECT_EQ(Captions(*window.menuBar()), QStringList({"File", "Edit", "Window"}));
    host.Items()->Remove(edit);
    EXPECT_EQ(Captions(*window.menuBar()), QStringList({"File", "Window"}));
    host.Items()->Insert(1, edit);

    auto* child = new vcl::TMainMenu;
    child->Items()->Add(item("Child edit", 1));
    child->Items()->Add(item("Child window", 2));
    host.Merge(child);
    EXPECT_EQ(Captions(*window.menuBar()), QStringList({"File", "Child edit", "Child window"}));
    child->Items()->Items(1)->SetGroupIndex(3);
    EXPECT_EQ(Captions(*window.menuBar()), QStringList({"File", "Child edit", "Window", "Child window"}));
    host.Unmerge(child);
    EXPECT_EQ(Captions(*window.menuBar()), QStringList({"File", "Edit", "Window"}));
    host.Merge(child);
    delete child;
    EXPECT_EQ(Captions(*window.menuBar()), QStringList({"File", "Edit", "Window"}));
    host.AttachMenuBar(nullptr);
    EXPECT_TRUE(window.menuBar()->actions().isEmpty());
}

// Popup places the menu by its alignment: its left edge, its right edge or
// its middle at X.
TEST(MenusBindings, PopupPlacesTheMenuByItsAlignment)
{
    vcl::TPopupMenu popup;
    popup.Items()->Add(vcl::NewItem("A rather long caption", 0, false, true, 0, ""));
    for (const vcl::TPopupAlignment alignment : {vcl::paLeft, vcl::paRight, vcl::paCenter}) {
        popup.SetAlignment(alignment);
        QRect shown;
        PopupWatcher watcher([&](QMenu& menu) {
            shown = menu.geometry();
            menu.close();
        });
        popup.Popup(400, 100);
        const int expected = alignment == vcl::paLeft ? 400 : alignment == vcl::paRight ? 400 - shown.width()
                                                                                         : 400 - shown.width() / 2;
        EXPECT_EQ(shown.topLeft(), QPoint(expected, 100)) << int(alignment);
    }
}

// A pop-up menu freed while it is open (as a timer's handler may free it)
// closes, and Popup returns without touching it.
TEST(MenusBindings, APopupMenuFreedWhileOpenCloses)
{
    const size_t live = rtl::LiveObjectCount();
    auto* popup = new vcl::TPopupMenu;
    popup->Items()->Add(vcl::NewItem("&Stay", 0, false, true, 0, ""));
    PopupWatcher watcher([&](QMenu&) { delete popup; });
    popup->Popup(20, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(rtl::LiveObjectCount(), live);
}

// A script-built main menu on a plain window, with its first menu open,
// written to menus.png for a look: the bar shows the visible top items in
// order, and the menu check marks, the default in bold, a disabled item,
// shortcut texts, separators and a sub-menu.
TEST(MenusBindings, ScriptBuiltMainMenuAndOpenPopupLookRight)
{
    const auto [output, error] = RunProgram(
        "program P;\nvar M: TMainMenu; F, V, S: TMenuItem;\nbegin\n  M := TMainMenu.Create(nil);\n"
        "  F := NewItem('&File', 0, False, True, nil, 0, 'FileMenu');\n  M.Items.Add(F);\n"
        "  F.Add(NewItem('&Open...', TextToShortCut('Ctrl+O'), False, True, nil, 0, ''));\n"
        "  F.Add(NewItem('&Save', TextToShortCut('Ctrl+S'), False, True, nil, 0, ''));\n"
        "  F.Items[1].Default := True;\n"
        "  F.Add(NewItem('Save &as...', TextToShortCut('Shift+Ctrl+S'), False, False, nil, 0, ''));\n"
        "  F.Add(NewLine);\n  S := NewItem('&Recent', 0, False, True, nil, 0, '');\n  F.Add(S);\n"
        "  S.Add(NewItem('one.ops', 0, False, True, nil, 0, ''));\n"
        "  F.Add(NewItem('&Word wrap', 0, True, True, nil, 0, ''));\n  F.Add(NewLine);\n"
        "  F.Add(NewItem('S&mall icons', 0, False, True, nil, 0, ''));\n  F.Items[7].RadioItem := True;\n"
        "  F.Add(NewItem('&Large icons', 0, False, True, nil, 0, ''));\n  F.Items[8].RadioItem := True;\n"
        "  F.Items[7].Checked := True;\n  F.Add(NewLine);\n"
        "  F.Add(NewItem('E&xit', TextToShortCut('Alt+F4'), False, True, nil, 0, ''));\n"
        "  V := NewItem('&View', 0, False, True, nil, 0, '');\n  M.Items.Add(V);\n"
        "  V.Add(NewItem('&Toolbar', 0, True, True, nil, 0, ''));\n"
        "  M.Items.Add(NewItem('&Debug', 0, False, True, nil, 0, ''));\n  M.Items.Items[2].Visible := False;\n"
        "  M.Items.Add(NewItem('&Help', TextToShortCut('F1'), False, True, nil, 0, ''));\n"
        "  Look(M);\n  M.Free;\nend.");
    EXPECT_EQ(error, "");
    EXPECT_EQ(output, "");
    const Sight& seen = Seen();
    EXPECT_EQ(seen.Bar, QStringList({"&File", "&View", "&Help"}));
    EXPECT_EQ(seen.FirstMenu, QStringList({"&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &as...\tShift+Ctrl+S", "-",
                                           "&Recent", "&Word wrap", "-", "S&mall icons", "&Large icons", "-",
                                           "E&xit\tAlt+F4"}));
    ASSERT_FALSE(seen.Shot.isNull());
    EXPECT_TRUE(seen.Shot.save(QDir::temp().filePath("menus.png")));
}

} // namespace
