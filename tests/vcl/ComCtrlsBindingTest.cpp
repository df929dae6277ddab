// The binding unit ComCtrls, tab, status-bar, header and tree classes: what
// it declares, in order and by kind; tables of scripts over the controls
// and of programs whose handlers run; the tree file written and read back;
// user changes of tabs, nodes and section widths on real widgets
// offscreen; and a look at a script-built window with all four controls.
#include <algorithm>
#include <functional>
#include <map>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "ScriptControls.h"
#include "extension/RAI2All.h"
#include "rtl/Application.h"
#include "rtl/Text.h"
#include "script/BindingTables.h"
#include "script/RAI2Program.h"
#include "script/RecordingAdapter.h"
#include "vcl/ComCtrls.h"
#include "vcl/RAI2BindComCtrls.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindGraphics.h"

namespace {

// Object ids under the names that scripts pass to Expose. Ids are stored rather than pointers, so
// Named looks the object up afresh at each use. Scripted empties the map before it runs a new
// program.
std::map<std::string, rtl::TObjectId>& Exposed()
{
    static std::map<std::string, rtl::TObjectId> exposed;
    return exposed;
}

// Gives the exposed object as a T, or null when it is of another class, so tests assert on the
// pointer before they use it. Asking for a name that was not exposed adds a default id to the map
// through operator[].
template <class T>
T* Named(const std::string& name)
{
    return dynamic_cast<T*>(rtl::FindObject(Exposed()[name]));
}

// The editor of the tree view's in-place edit, once it is open.
QLineEdit* OpenEditor()
{
    // An item view's editor is a child of the viewport, which is itself a child of the view, so
    // the tree is looked for two parents up. That keeps out line edits which belong to other
    // widgets. The search covers the whole application and takes the first visible match, so a
    // test should have one edit open at a time.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isVisible() && qobject_cast<QTreeWidget*>(e->parentWidget()
                                                                                                   ? e->parentWidget()->parentWidget()
                                                                                                   : nullptr))
            return e;
    return nullptr;
}

// One adapter shared by the tests that pass a host of their own. It is filled on the first call,
// and the count of FunList keeps later calls from declaring the units and helper functions a
// second time. The helpers declared after the bindings are the way for scripts to hand objects and
// values to the test.
TRAI2Adapter& ComCtrlsHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        RegisterControlsBindings(host);
        RegisterComCtrlsBindings(host);
        host.DeclareFunction(
            "", "ProcessMessages", [](Variant&, TArgs&) { rtl::Application.ProcessMessages(); }, 0, {}, varEmpty);
        // Expose(Name, Object): the test finds the object by that name.
        host.DeclareFunction(
            "", "Expose",
            [](Variant&, TArgs& a) { Exposed()[bind::ArgText(a, 0)] = rtl::FindLiveId(VariantToObject(a.Values[1])); },
            2, {varEmpty, varEmpty}, varEmpty);
        // Bits(S): a set value's bits as an integer.
        host.DeclareFunction(
            "", "Bits", [](Variant& r, TArgs& a) { r = Variant(int32_t(VariantToSet(a.Values[0]))); }, 1, {varEmpty},
            varEmpty);
        // TypeInEditor(Text): what a user types into the open in-place editor.
        host.DeclareFunction(
            "", "TypeInEditor",
            [](Variant& r, TArgs& a) {
                // The result tells the script whether an editor was really open, so TryEdit prints
                // it as proof that the edit reached the widget. setText replaces the whole text
                // the editor opened with.
                QLineEdit* editor = OpenEditor();
                if (editor)
                    editor->setText(rtl::ToQString(bind::ArgText(a, 0)));
                r = Variant(editor != nullptr);
            },
            1, {varEmpty}, varEmpty);
    }
    return host;
}

// A unit whose routines stay callable while the test drives its widgets.
struct Scripted {
    // The program keeps the address of the host, which is static and therefore outlives each
    // Scripted made inside a test.
    TRAI2Program Program{nullptr, &ComCtrlsHost()};
    explicit Scripted(const std::string& source)
    {
        // Names and output left by an earlier test are dropped first, since both are shared. The
        // source given holds declarations alone, as the unit head and the closing end are added
        // here, and it has to declare a Setup routine. Setup runs before the constructor returns,
        // so the controls exist and can be found with Named right afterwards.
        Exposed().clear();
        scripttest::Printed().clear();
        Program.SetSource("unit Test;\n" + source + "\nend.\n");
        Program.CompileUnit();
        Program.InvokeFunction("Setup", nullptr, {});
    }
    Variant Call(const std::string& name, std::vector<Variant> args)
    {
        // Script variables keep their values from one call to the next. That is how a call of
        // SetRefuse decides what the event handlers answer when the test touches a widget later.
        return Program.InvokeFunction(name, nullptr, args);
    }
};

TEST(ComCtrlsBindings, EveryDeclarationInItsOrderAndByKind)
{
    // The unit's routine: this half's constants and classes, the rich-edit
    // and list-view half's, then the event types of both halves in turn.
    const std::vector<std::string> tree = scripttest::FixtureLines("comctrls-order.txt");
    const std::vector<std::string> rich = scripttest::FixtureLines("comctrls-rich-order.txt");
    ASSERT_EQ(tree.size(), 199u) << "missing order fixture comctrls-order.txt";
    ASSERT_EQ(rich.size(), 272u) << "missing order fixture comctrls-rich-order.txt";
    const auto isEvent = [](const std::string& line) { return line.rfind("ComCtrls event ", 0) == 0; };
    // The split takes the event lines to stand together at the end of each fixture: all that
    // follows the first one counts as events. The expected order is then the declarations of tree,
    // those of rich, the events of tree and the events of rich, and wherever the splits fall this
    // makes 199 + 272 = 471 lines.
    const auto treeEvents = std::find_if(tree.begin(), tree.end(), isEvent);
    const auto richEvents = std::find_if(rich.begin(), rich.end(), isEvent);
    std::vector<std::string> expected(tree.begin(), treeEvents);
    expected.insert(expected.end(), rich.begin(), richEvents);
    expected.insert(expected.end(), treeEvents, tree.end());
    expected.insert(expected.end(), richEvents, rich.end());
    ASSERT_EQ(expected.size(), 471u);

    scripttest::TRecordingAdapter recorder;
    RegisterComCtrlsBindings(recorder);
    // The kinds add up to the same total as the lines: 31 + 119 + 25 + 227 + 6 + 6 + 57 = 471. A
    // declaration that changes its kind shows up here even if the total stays the same.
    EXPECT_EQ(recorder.Tally, (std::map<std::string, int>{{"class", 31},
                                                          {"constant", 119},
                                                          {"event", 25},
                                                          {"getter", 227},
                                                          {"indexed-getter", 6},
                                                          {"indexed-setter", 6},
                                                          {"setter", 57}}));
    // The recorder's lines lack the unit name that the fixture lines start with, so it is put in
    // front before the two lists are compared.
    std::vector<std::string> seen;
    for (const std::string& s : recorder.Seen)
        seen.push_back("ComCtrls " + s);
    EXPECT_EQ(seen, expected);
    // The unit's class-registry entries, in order: this half's, then the others'.
    std::vector<std::string> entries = {"TTabSheet",   "TPageControl", "TStatusPanel",   "TStatusPanels",
                                        "TStatusBar",  "THeaderSection", "THeaderSections", "THeaderControl",
                                        "TTreeNode",   "TTreeNodes",   "TTreeView"};
    for (const std::string& name : scripttest::FixtureLines("comctrls-rich-registry.txt"))
        entries.push_back(name);
    // Eleven names are listed above, so the registry fixture has to bring thirteen.
    ASSERT_EQ(entries.size(), 24u);
    std::vector<std::string> registered;
    // The registry may hold classes of other units too, so it is filtered down to the expected
    // names while its own order is kept. A class registered twice would appear twice and fail the
    // comparison.
    for (rtl::TClass c : rtl::RegisteredClasses())
        if (std::find(entries.begin(), entries.end(), c->Name) != entries.end())
            registered.push_back(c->Name);
    EXPECT_EQ(registered, entries);
    // Scripts can create a TTabControl, as RefusedChangesArePutBack does, yet the class registry
    // is expected not to find it by name.
    EXPECT_EQ(rtl::GetClass("TTabControl"), nullptr);
}

// The client's start-up registration carries the unit.
TEST(ComCtrlsBindings, TheSharedRegistryCarriesTheUnit)
{
    RegisterAllBindings();
    // Made without a host argument, unlike the program in Scripted, so the ComCtrls unit it uses
    // has to come from the shared registration above.
    TRAI2Program p;
    p.SetSource("unit T;\nuses ComCtrls;\nfunction main: variant;\nvar V: TTreeView;\nbegin\n"
                "  V := TTreeView.Create(nil);\n  V.Items.AddChild(V.Items.Add(nil, 'a'), 'b');\n"
                "  Result := V.Items.Item(1).Text + IntToStr(V.Items.Count);\n  V.Free;\nend;\nend.\n");
    p.Execute();
    // Nodes are numbered with a parent before its children: a is 0 and b is 1. The text of Item(1)
    // followed by the count 2 gives "b2".
    EXPECT_EQ(VarToString(p.ResultValue), "b2");
}

TEST(ComCtrlsBindings, ScriptTable) { scripttest::RunBindingTable("bind-comctrls.txt", ComCtrlsHost()); }

TEST(ComCtrlsBindings, HandlersTable)
{
    controlstest::RunProgramTable(ComCtrlsHost(), "bind-comctrls-handlers.txt",
                                  {.Budget = 1000000, .Head = {}, .ErrorLine = true}, 5);
}

// A tree written, read back into another view and written again gives the
// same bytes; texts keep their spaces and empty texts, depth is in tabs.
TEST(ComCtrlsTree, TheTreeFileReadsBackByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string first = dir.filePath("first.txt").toStdString();
    const std::string second = dir.filePath("second.txt").toStdString();
    vcl::TTreeView tree;
    vcl::TTreeNodes& items = tree.Items();
    // This builds two top nodes. Below the first are child, then a node without text under it,
    // then the deep one under that, and last a second child on the same level as child.
    vcl::TTreeNode* a = items.Add(nullptr, "  spaced top");
    vcl::TTreeNode* b = items.AddChild(a, "child");
    items.AddChild(items.AddChild(b, ""), "deep \xC3\xA9");
    items.AddChild(a, "second child");
    items.Add(nullptr, "last");
    tree.SaveToFile(first);
    vcl::TTreeView copy;
    copy.LoadFromFile(first);
    copy.SaveToFile(second);
    QFile f1(QString::fromStdString(first)), f2(QString::fromStdString(second));
    // Opened without QIODevice::Text, which would turn \r\n into \n on reading and hide a wrong
    // line end.
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
    const QByteArray bytes = f1.readAll();
    EXPECT_EQ(bytes, f2.readAll());
    // A node at level 2 with an empty text still takes a line, made of its two tabs, and its child
    // follows with three. The two spaces before the first text are kept as part of it, since depth
    // is counted in tabs alone.
    EXPECT_EQ(bytes, QByteArray("  spaced top\r\n\tchild\r\n\t\t\r\n\t\t\tdeep \xC3\xA9\r\n\tsecond child\r\nlast\r\n"));
    EXPECT_EQ(copy.Items().Count(), 6);
    // In file order the nodes are 0 spaced top, 1 child, 2 the empty one, 3 the deep one, 4 second
    // child and 5 last, so Item(3) is the node at level 3.
    EXPECT_EQ(copy.Items().Item(3)->Level(), 3);
}

// Bad files raise a clear error and leave the tree as it was.
TEST(ComCtrlsTree, BadTreeFilesLeaveTheTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    vcl::TTreeView tree;
    tree.Items().AddChild(tree.Items().Add(nullptr, "kept"), "kept child");
    QByteArray deep;
    // Line i stands at level i, each one below the line before, so no level is skipped. The last
    // line is at MaxLevel + 1, one deeper than NodesAreBounded shows to be possible, and that is
    // the one thing wrong with this text.
    for (int i = 0; i <= vcl::TTreeNodes::MaxLevel + 1; ++i)
        deep += QByteArray(i, '\t') + "x\n";
    // In the second case the level goes from 1 to 3, and the message names the level found, not
    // the one that would fit. MaxNodes + 1 line ends make as many empty nodes, one too many. The
    // size case writes (1 << 24) + 1 = 16777217 bytes, the number its message shows.
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Error;
    } cases[] = {
        {"a first line below the top", "\tlost\r\n", "Invalid level (1) for item \"lost\""},
        {"a jump of two levels", "a\n\tb\n\t\t\td\n", "Invalid level (3) for item \"d\""},
        {"more than the tree can hold", QByteArray(vcl::TTreeNodes::MaxNodes + 1, '\n'), "Too many tree nodes"},
        {"beyond the size read", QByteArray((1 << 24) + 1, 'x'), "Tree file too large (16777217 bytes)"},
        {"nodes nested too deep", deep, "Tree nodes nest too deep"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath("bad.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Bytes);
        // Closing writes out the buffered bytes, so LoadFromFile finds the whole file.
        f.close();
        try {
            tree.LoadFromFile(path.toStdString());
            // Notes the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message, c.Error) << c.Name;
        }
        // The same tree goes through all the cases, so nodes taken over from a bad file would show
        // here. The count is asserted because Item(1) is read next.
        ASSERT_EQ(tree.Items().Count(), 2) << c.Name;
        EXPECT_EQ(tree.Items().Item(1)->Text(), "kept child") << c.Name;
    }
}

// A view's nodes are bounded in number and depth; the next one is
// refused, and one node frees room again.
TEST(ComCtrlsTree, NodesAreBounded)
{
    vcl::TTreeView tree;
    vcl::TTreeNodes& items = tree.Items();
    vcl::TTreeNode* leaf = nullptr;
    // The first turn has a null parent and so makes a top node at level 0. After MaxLevel + 1
    // turns the chain ends with a leaf exactly at MaxLevel.
    for (int i = 0; i <= vcl::TTreeNodes::MaxLevel; ++i)
        leaf = items.AddChild(leaf, "deep");
    EXPECT_EQ(leaf->Level(), vcl::TTreeNodes::MaxLevel);
    EXPECT_THROW(items.AddChild(leaf, "deeper"), rtl::EOutOfResources);
    vcl::TTreeNode* twig = items.Add(nullptr, "twig");
    items.AddChild(twig, "leaf");
    // twig would land at MaxLevel, which is allowed for itself, but its child would then be at
    // MaxLevel + 1. The depth check therefore has to cover the whole branch that moves, not just
    // the node at its head.
    EXPECT_THROW(twig->MoveTo(leaf->Parent(), vcl::naAddChild), rtl::EOutOfResources);
    // The refused move leaves twig where it was: a top node, second after the root of the deep
    // chain.
    EXPECT_EQ(twig->Parent(), nullptr);
    EXPECT_EQ(twig->Index(), 1);
    // One parent higher there is just enough room: twig comes to MaxLevel - 1 and its child to
    // MaxLevel.
    EXPECT_NO_THROW(twig->MoveTo(leaf->Parent()->Parent(), vcl::naAddChild));
    EXPECT_EQ(twig->Level(), vcl::TTreeNodes::MaxLevel - 1);
    items.Clear();
    items.BeginUpdate();
    for (int32_t i = 0; i < vcl::TTreeNodes::MaxNodes; ++i)
        items.Add(nullptr, "");
    EXPECT_THROW(items.Add(nullptr, "one more"), rtl::EOutOfResources);
    // Deleting one childless top node makes room for exactly one more. GetFirstNode is asked again
    // on the next line, because the node it gave before no longer exists.
    items.Delete(items.GetFirstNode());
    EXPECT_NO_THROW(items.AddChild(items.GetFirstNode(), "in"));
    items.EndUpdate();
    EXPECT_EQ(items.Count(), vcl::TTreeNodes::MaxNodes);
    // The last node went in as a child, so the total is back at MaxNodes while the top level has
    // one item fewer. The widget is read after EndUpdate has closed the batch that BeginUpdate
    // opened.
    EXPECT_EQ(tree.Tree()->topLevelItemCount(), vcl::TTreeNodes::MaxNodes - 1);
    items.Clear();
    EXPECT_EQ(tree.Tree()->topLevelItemCount(), 0);
}

// The widget shows the nodes in their order through adds, sorts, moves and
// deletes; a sort keeps the expanded nodes expanded and the selection.
TEST(ComCtrlsTree, TheWidgetFollowsTheNodes)
{
    vcl::TTreeView tree;
    vcl::TTreeNodes& items = tree.Items();
    // Describes the widget's items as level digit, text and a plus sign for an expanded one, so
    // "0b+ 1y " is an open top node b with a child y. The walk starts at the invisible root, whose
    // children are the top-level items, and goes into collapsed branches too.
    const auto shown = [&] {
        std::string s;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int level) {
            for (int i = 0; i < item->childCount(); ++i) {
                QTreeWidgetItem* c = item->child(i);
                s += std::to_string(level) + rtl::FromQString(c->text(0)) + (c->isExpanded() ? "+ " : " ");
                walk(c, level + 1);
            }
        };
        walk(tree.Tree()->invisibleRootItem(), 0);
        return s;
    };
    // Writes the nodes in the same form as shown, but by following GetNext through the tree's own
    // nodes. Equal strings mean that order, level, text and expansion agree between the two.
    const auto nodes = [&] {
        std::string s;
        for (vcl::TTreeNode* n = items.GetFirstNode(); n; n = n->GetNext())
            s += std::to_string(n->Level()) + n->Text() + (n->Expanded() ? "+ " : " ");
        return s;
    };
    vcl::TTreeNode* c = items.Add(nullptr, "c");
    items.AddChild(c, "c2");
    items.AddChildFirst(c, "c1");
    vcl::TTreeNode* a = items.AddFirst(c, "a");
    vcl::TTreeNode* b = items.Insert(c, "b");
    items.AddChild(b, "z");
    items.AddChild(b, "y");
    b->SetExpanded(true);
    // Counted with parents before children, a is 0, b is 1, z is 2 and y is 3, so this selects y.
    tree.SetSelected(items.Item(3));
    EXPECT_EQ(shown(), nodes());
    EXPECT_EQ(nodes(), "0a 0b+ 1z 1y 0c 1c1 1c2 ");
    // Renaming a to x gives the sort work on two levels: the top nodes go from x, b, c to b, c, x,
    // and below b the children z and y change places. y moves from position 3 to 1, so the
    // selection has to follow the node and not its index.
    items.Item(0)->SetText("x");
    EXPECT_TRUE(tree.AlphaSort());
    EXPECT_EQ(shown(), "0b+ 1y 1z 0c 1c1 1c2 0x ");
    EXPECT_EQ(shown(), nodes());
    ASSERT_NE(tree.Selected(), nullptr);
    EXPECT_EQ(tree.Selected()->Text(), "y");
    EXPECT_EQ(tree.Tree()->currentItem()->text(0), "y");
    // The pointers taken before the sort still stand for the same nodes. c moves with its
    // children, which puts it at level 1 and c1 and c2 at level 2, ahead of y and z. The node in
    // a, whose text is x by now, then becomes the first top node.
    c->MoveTo(b, vcl::naAddChildFirst);
    a->MoveTo(nullptr, vcl::naAddFirst);
    EXPECT_EQ(shown(), nodes());
    EXPECT_EQ(nodes(), "0x 0b+ 1c 2c1 2c2 1y 1z ");
    // c takes c1 and c2 with it, so of seven nodes four remain. The pointer c must not be used
    // after this.
    items.Delete(c);
    EXPECT_EQ(shown(), "0x 0b+ 1y 1z ");
    EXPECT_EQ(items.Count(), 4);
    EXPECT_EQ(items.Item(3)->AbsoluteIndex(), 3);
}

// The user's own changes on the widgets ask the same handlers: a refused
// tab or expansion is put back, a refused selection stays where it was.
TEST(ComCtrlsUser, RefusedChangesArePutBack)
{
    Scripted s(
        "var W: TWinControl; Tabs: TTabControl; T: TTreeView; Refuse: Boolean;\n"
        "procedure TabChanging(Sender: TObject; var AllowChange: Boolean);\nbegin\n"
        "  Print('tab changing from ' + IntToStr(Tabs.TabIndex));\n  AllowChange := not Refuse;\nend;\n"
        "procedure TabChanged(Sender: TObject);\nbegin\n  Print('tab now ' + IntToStr(Tabs.TabIndex));\nend;\n"
        "procedure Expanding(Sender: TObject; Node: TTreeNode; var AllowExpansion: Boolean);\nbegin\n"
        "  Print('expanding ' + Node.Text);\n  AllowExpansion := not Refuse;\nend;\n"
        "procedure Changing(Sender: TObject; Node: TTreeNode; var AllowChange: Boolean);\nbegin\n"
        "  Print('changing to ' + Node.Text);\n  AllowChange := not Refuse;\nend;\n"
        "procedure Setup;\nbegin\n  W := TWinControl.Create(nil);\n  W.SetBounds(0, 0, 300, 240);\n"
        "  Tabs := TTabControl.Create(W);\n  Tabs.Parent := W;\n  Tabs.SetBounds(0, 0, 300, 60);\n"
        "  Tabs.Tabs.Add('One');\n  Tabs.Tabs.Add('Two');\n  Tabs.Tabs.Add('Three');\n"
        "  Tabs.OnChanging := TabChanging;\n  Tabs.OnChange := TabChanged;\n"
        "  T := TTreeView.Create(W);\n  T.Parent := W;\n  T.SetBounds(0, 60, 300, 180);\n"
        "  T.Items.AddChild(T.Items.Add(nil, 'a'), 'a1');\n  T.Items.Add(nil, 'b');\n"
        "  T.OnExpanding := Expanding;\n  T.OnChanging := Changing;\n"
        "  W.Show;\n  Expose('tabs', Tabs);\n  Expose('tree', T);\n  Expose('window', W);\nend;\n"
        "procedure SetRefuse(Value: Boolean);\nbegin\n  Refuse := Value;\nend;\n");
    auto* tabs = Named<vcl::TTabControl>("tabs");
    auto* tree = Named<vcl::TTreeView>("tree");
    ASSERT_TRUE(tabs && tree);
    QTabBar* bar = tabs->TabBar();
    ASSERT_EQ(bar->count(), 3);
    const auto refuse = [&](bool v) { s.Call("SetRefuse", {Variant(v)}); };

    refuse(true);
    // The click goes to the QTabBar itself, as a user's would. Both the bar's index and the
    // control's TabIndex are checked, since after a refusal the two must agree on 0.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(bar->currentIndex(), 0);
    EXPECT_EQ(tabs->TabIndex(), 0);
    refuse(false);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(bar->currentIndex(), 2);
    EXPECT_EQ(tabs->TabIndex(), 2);

    QTreeWidget* widget = tree->Tree();
    QTreeWidgetItem* a = widget->topLevelItem(0);
    refuse(true);
    widget->expandItem(a);
    EXPECT_FALSE(a->isExpanded());
    EXPECT_FALSE(tree->Items().GetFirstNode()->Expanded());
    // No node was selected before, so after the refusal there has to be no selected node and no
    // current item either, rather than a fallback to the first row.
    widget->setCurrentItem(widget->topLevelItem(1));
    EXPECT_EQ(tree->Selected(), nullptr);
    EXPECT_EQ(widget->currentItem(), nullptr);
    refuse(false);
    widget->expandItem(a);
    EXPECT_TRUE(tree->Items().GetFirstNode()->Expanded());
    widget->setCurrentItem(widget->topLevelItem(1));
    ASSERT_NE(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Selected()->Text(), "b");
    // Both clicks report a change from 0, which shows that the refused one left TabIndex alone,
    // and "tab now 2" appears once because OnChange follows the allowed change only. In the tree
    // each handler is asked twice, first to refuse and then to allow.
    EXPECT_EQ(scripttest::Printed(), "tab changing from 0\ntab changing from 0\ntab now 2\nexpanding a\n"
                                     "changing to b\nexpanding a\nchanging to b\n");
    // The script created the window without an owner, so the test deletes it. Tabs and T were
    // created with the window as owner and are not deleted separately. The program s still exists
    // at this point, so the handlers' code outlives the controls that refer to it.
    delete Named<vcl::TWinControl>("window");
}

// Editing a node's text in place: OnEditing may refuse, and OnEdited's var
// text is the text the node takes.
TEST(ComCtrlsUser, InPlaceEditsPassThroughTheHandlers)
{
    Scripted s("var T: TTreeView; Refuse: Boolean;\n"
               "procedure Editing(Sender: TObject; Node: TTreeNode; var AllowEdit: Boolean);\nbegin\n"
               "  Print('editing ' + Node.Text);\n  AllowEdit := not Refuse;\nend;\n"
               "procedure Edited(Sender: TObject; Node: TTreeNode; var S: string);\nbegin\n"
               "  Print('edited ' + S);\n  if S = 'bad' then S := 'fixed';\nend;\n"
               "procedure EditedByValue(Sender: TObject; Node: TTreeNode; S: string);\nbegin\n"
               "  S := 'ignored';\nend;\n"
               "procedure ByValue;\nbegin\n  T.OnEdited := EditedByValue;\nend;\n"
               "procedure Setup;\nbegin\n  T := TTreeView.Create(nil);\n  T.SetBounds(0, 0, 200, 120);\n"
               "  T.Items.Add(nil, 'a');\n  T.OnEditing := Editing;\n  T.OnEdited := Edited;\n  T.Show;\n"
               "  Expose('tree', T);\nend;\n"
               "procedure TryEdit(Text: string; Cancel: Boolean);\nvar N: TTreeNode;\nbegin\n"
               "  N := T.Items.GetFirstNode;\n  if N.EditText then begin\n    Print(T.IsEditing);\n"
               "    Print(TypeInEditor(Text));\n    N.EndEdit(Cancel);\n  end;\n  Print(N.Text);\nend;\n"
               "procedure SetRefuse(Value: Boolean);\nbegin\n  Refuse := Value;\nend;\n");
    auto* tree = Named<vcl::TTreeView>("tree");
    ASSERT_TRUE(tree);
    // TryEdit prints the state of the edit and the typing result only if EditText says that an
    // edit began, and it prints the node's text in either case. The text for the cancelled edit
    // and for the refused one is therefore the one kept from before.
    const auto edit = [&](const char* text, bool cancel) {
        s.Call("TryEdit", {Variant(std::string(text)), Variant(cancel)});
    };
    edit("bad", false);
    edit("good", false);
    edit("dropped", true);
    s.Call("SetRefuse", {Variant(true)});
    edit("never", false);
    s.Call("SetRefuse", {Variant(false)});
    // From here on the handler takes its text by value, so the 'ignored' it assigns does not reach
    // the node, which becomes "kept" as typed. This handler prints nothing, hence no "edited" line
    // for the last edit.
    s.Call("ByValue", {});
    edit("kept", false);
    // Each row of the expected text belongs to one call of edit. The first types bad and ends as
    // fixed, the third is cancelled and has no "edited" line, and the fourth is refused, so just
    // the question and the unchanged text appear.
    EXPECT_EQ(scripttest::Printed(), "editing a\nTrue\nTrue\nedited bad\nfixed\n"
                                     "editing fixed\nTrue\nTrue\nedited good\ngood\n"
                                     "editing good\nTrue\nTrue\ngood\n"
                                     "editing good\ngood\n"
                                     "editing good\nTrue\nTrue\nkept\n");
    delete tree;
}

// Dragging a section's edge reports the track as begin, moves and end
// with plain integer states, then the resize; a click reports the section.
TEST(ComCtrlsUser, SectionTracksAndClicksReachTheHandlers)
{
    Scripted s("var H: THeaderControl;\n"
               "procedure Track(HeaderControl: THeaderControl; Section: THeaderSection; Width: Integer;\n"
               "  State: Integer);\nbegin\n"
               "  Print('track ' + Section.Text + ' ' + IntToStr(Width) + ' ' + IntToStr(State) + ' ' +\n"
               "    IntToStr(VarType(State)));\nend;\n"
               "procedure Resized(HeaderControl: THeaderControl; Section: THeaderSection);\nbegin\n"
               "  Print('resized ' + Section.Text + ' ' + IntToStr(Section.Width));\nend;\n"
               "procedure Clicked(HeaderControl: THeaderControl; Section: THeaderSection);\nbegin\n"
               "  Print('clicked ' + Section.Text);\nend;\n"
               "procedure Setup;\nvar S: THeaderSection;\nbegin\n  H := THeaderControl.Create(nil);\n"
               "  H.SetBounds(0, 0, 300, 20);\n  S := H.Sections.Add;\n  S.Text := 'Name';\n  S.Width := 100;\n"
               "  S.MaxWidth := 150;\n  S := H.Sections.Add;\n  S.Text := 'Size';\n  S.AllowClick := False;\n"
               "  H.OnSectionTrack := Track;\n  H.OnSectionResize := Resized;\n  H.OnSectionClick := Clicked;\n"
               "  H.Show;\n  Expose('header', H);\nend;\n");
    auto* header = Named<vcl::THeaderControl>("header");
    ASSERT_TRUE(header);

    QHeaderView* view = header->View();
    header->Widget()->grab();  // brings the view up to date with the sections
    ASSERT_EQ(view->count(), 2);
    EXPECT_EQ(view->sectionSize(0), 100);
    // Resizing a section of the view stands in for dragging its edge. The first change reports
    // width 120 twice, as state 0 for the begin and state 1 for the move. The second asks for 190
    // but is held at the section's MaxWidth of 150.
    view->resizeSection(0, 120);
    view->resizeSection(0, 190);
    // The release ends the track: state 2 comes with the final width, and after it the one resize
    // event.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(150, 5));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // The first section is 150 wide by now, so x = 170 lies in the second one. Its AllowClick is
    // False, and the expected text accordingly has no line for this click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(170, 10));
    // The last number on each track line is VarType(State), where 3 stands for a plain integer; an
    // enumeration passed as such would give another type.
    EXPECT_EQ(scripttest::Printed(), "track Name 120 0 3\ntrack Name 120 1 3\ntrack Name 150 1 3\n"
                                     "track Name 150 2 3\nresized Name 150\nclicked Name\n");
    EXPECT_EQ(view->sectionSize(0), 150);
    // The second section starts where the first one ends, so its left edge has moved along with
    // the new width.
    EXPECT_EQ(header->Sections().Items(1)->Left(), 150);
    delete header;
}

// A script-built window with a page control, a header, a tree and a status
// bar whose second panel is drawn by its handler in the rectangle it is
// given; the hit tests of the tree read its rows. comctrls-window.png
// shows it.
TEST(ComCtrlsLook, AScriptBuiltWindowShowsEveryControl)
{
    // Setup puts a header and a tree on the first page and a status bar below the pages. The
    // drawing handlers print or fill the rectangle they are given, so the test can check it by
    // numbers and by pixels. Hits and NodeAt are called later, once the window has been laid out.
    Scripted s(
        "var W: TWinControl; P: TPageControl; H: THeaderControl; T: TTreeView; B: TStatusBar;\n"
        "procedure DrawPanel(StatusBar: TStatusBar; Panel: TStatusPanel; Rect: TRect);\nbegin\n"
        "  Print(IntToStr(Rect.Left) + ' ' + IntToStr(Rect.Top) + ' ' + IntToStr(Rect.Right) + ' ' +\n"
        "    IntToStr(Rect.Bottom));\n"
        "  StatusBar.Canvas.Brush.Color := $0000FF;\n  StatusBar.Canvas.FillRect(Rect);\n"
        "  StatusBar.Canvas.Font.Color := $FFFFFF;\n"
        "  StatusBar.Canvas.TextOut(Rect.Left + 4, Rect.Top + 1, Panel.Text);\nend;\n"
        "procedure DrawSection(HeaderControl: THeaderControl; Section: THeaderSection; Rect: TRect;\n"
        "  Pressed: Boolean);\nbegin\n"
        "  if Pressed then HeaderControl.Canvas.Brush.Color := $000000\n"
        "  else HeaderControl.Canvas.Brush.Color := $008000;\n"
        "  HeaderControl.Canvas.FillRect(Rect);\n  HeaderControl.Canvas.Font.Color := $FFFFFF;\n"
        "  HeaderControl.Canvas.TextOut(Rect.Left + 4, Rect.Top + 1, Section.Text);\nend;\n"
        "procedure Setup;\nvar S: TTabSheet; N: TTreeNode; I: Integer;\nbegin\n"
        "  W := TWinControl.Create(nil);\n  W.Caption := 'ComCtrls';\n  W.SetBounds(0, 0, 420, 320);\n"
        "  P := TPageControl.Create(W);\n  P.Parent := W;\n  P.Align := alClient;\n"
        "  S := TTabSheet.Create(P);\n  S.Caption := 'Channels';\n  S.PageControl := P;\n"
        "  S := TTabSheet.Create(P);\n  S.Caption := 'Servers';\n  S.PageControl := P;\n"
        "  S := TTabSheet.Create(P);\n  S.Caption := 'Hidden';\n  S.TabVisible := False;\n  S.PageControl := P;\n"
        "  P.ActivePage := P.Pages(0);\n"
        "  H := THeaderControl.Create(W);\n  H.Parent := P.Pages(0);\n  H.Align := alTop;\n"
        "  H.Sections.Add.Text := 'Channel';\n  H.Sections.Items[0].Width := 150;\n"
        "  H.Sections.Add.Text := 'Users';\n  H.Sections.Items[1].Width := 80;\n"
        "  H.Sections.Items[1].Style := hsOwnerDraw;\n  H.OnDrawSection := DrawSection;\n"
        "  T := TTreeView.Create(W);\n  T.Parent := P.Pages(0);\n  T.Align := alClient;\n"
        "  N := T.Items.Add(nil, 'irc.example.net');\n  T.Items.AddChild(N, '#kelvarn');\n"
        "  T.Items.AddChild(N, '#help');\n  N.Expanded := True;\n"
        "  N := T.Items.Add(nil, 'irc.other.org');\n  T.Items.AddChild(N, '#lobby');\n"
        "  B := TStatusBar.Create(W);\n  B.Parent := W;\n"
        "  B.Panels.Add.Text := 'Connected';\n  B.Panels.Items[0].Width := 120;\n"
        "  B.Panels.Add.Text := 'Lag 12 ms';\n  B.Panels.Items[1].Width := 100;\n"
        "  B.Panels.Items[1].Style := psOwnerDraw;\n  B.Panels.Add.Text := '3 channels';\n"
        "  B.OnDrawPanel := DrawPanel;\n"
        "  W.Show;\n  Expose('window', W);\n  Expose('tree', T);\n  Expose('bar', B);\n  Expose('pages', P);\n"
        "  Expose('header', H);\nend;\n"
        "function Hits(X, Y: Integer): string;\nvar S: Variant;\nbegin\n  S := T.GetHitTestInfoAt(X, Y);\n"
        "  Result := IntToStr(VarType(S)) + ' ' + IntToStr(Bits(S));\nend;\n"
        "function NodeAt(X, Y: Integer): string;\nbegin\n  if T.GetNodeAt(X, Y) = nil then Result := 'none'\n"
        "  else Result := T.GetNodeAt(X, Y).Text;\nend;\n");
    auto* window = Named<vcl::TWinControl>("window");
    auto* tree = Named<vcl::TTreeView>("tree");
    auto* bar = Named<vcl::TStatusBar>("bar");
    ASSERT_TRUE(window && tree && bar);
    // Lets pending show and layout events run, so that the aligned controls have their final sizes
    // before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = window->Widget()->grab().toImage();
    EXPECT_TRUE(shot.save(QDir(KV_BUILD_DIR).filePath("comctrls-window.png")));

    // The owner-drawn panel got its rectangle and filled exactly it.
    const vcl::TControlRect r = bar->PanelRect(1);
    // The first panel is 120 wide and the second 100, so the second spans 120 to 220. Its drawing
    // rectangle is one pixel smaller on each side, which gives 121 to 219.
    EXPECT_EQ(r.Left, 121);
    EXPECT_EQ(r.Right, 219);
    // Searched for rather than compared as a whole, because the handler prints on each paint and
    // the window may be painted more than once.
    EXPECT_NE(scripttest::Printed().find("121 1 219 " + std::to_string(bar->Height() - 1)), std::string::npos)
        << scripttest::Printed();
    // x = 170 is the middle of the second panel. The point is mapped from the bar to the window
    // because the picture shows the whole window.
    const QPoint inPanel = bar->Widget()->mapTo(window->Widget(), QPoint(170, bar->Height() / 2 + 4));
    // Script colours hold red in the lowest byte, so $0000FF is red. Setting the alpha bits on the
    // pixel leaves just the colour to compare.
    EXPECT_EQ(shot.pixel(inPanel) | 0xFF000000u, qRgb(255, 0, 0));
    // Three sheets were made, but the one with TabVisible set to False gets no tab.
    EXPECT_EQ(Named<vcl::TPageControl>("pages")->TabBar()->count(), 2);
    // So did the owner-drawn header section.
    auto* header = Named<vcl::THeaderControl>("header");
    ASSERT_TRUE(header);

    // The second section begins at 150, the width of the first, and is 80 wide, so 60 pixels into
    // it is still inside. Three pixels above the bottom edge the fill shows, and its $008000 is
    // the colour for a section that is not pressed.
    const QPoint inSection = header->Widget()->mapTo(window->Widget(), QPoint(150 + 60, header->Height() - 3));
    EXPECT_EQ(shot.pixel(inSection) | 0xFF000000u, qRgb(0, 128, 0));

    // Hit tests on the first row and past the last one.
    const vcl::TControlRect label = tree->Items().GetFirstNode()->DisplayRect(true);
    const auto call = [&](const char* f, int x, int y) {
        return VarToString(s.Call(f, {Variant(x), Variant(y)}));
    };
    // label is the rectangle of the node's text, so the points below are measured from its edges
    // at half the row's height and do not depend on font or indentation.
    const int mid = (label.Top + label.Bottom) / 2;
    // Builds the text that the script's Hits returns: the variant type of a set, then its bits,
    // where the element with ordinal n sets bit n. Elements 1 and 2, for example, would give 2 + 4
    // = 6.
    const auto set = [](std::initializer_list<vcl::THitTest> hits) {
        int bits = 0;
        for (vcl::THitTest h : hits)
            bits |= 1 << h;
        return std::to_string(varSet) + " " + std::to_string(bits);
    };
    EXPECT_EQ(call("Hits", label.Left + 2, mid), set({vcl::htOnItem, vcl::htOnLabel}));
    EXPECT_EQ(call("NodeAt", label.Left + 2, mid), "irc.example.net");
    EXPECT_EQ(call("Hits", label.Right + 40, mid), set({vcl::htOnRight}));
    // Five pixels left of the text is the expand button, which this node has because of its
    // children.
    EXPECT_EQ(call("Hits", label.Left - 5, mid), set({vcl::htOnButton}));
    // Four rows show, since irc.other.org is collapsed and hides #lobby, so the space near the
    // bottom of the tree holds no node.
    EXPECT_EQ(call("Hits", 5, tree->Height() - 3), set({vcl::htNowhere}));
    EXPECT_EQ(call("NodeAt", 5, tree->Height() - 3), "none");
    // The last two points lie outside the control, one left of it and one below, and are reported
    // by direction instead of as nowhere.
    EXPECT_EQ(call("Hits", -1, mid), set({vcl::htToLeft}));
    EXPECT_EQ(call("Hits", 5, tree->Height() + 1), set({vcl::htBelow}));
    delete window;
}

} // namespace
