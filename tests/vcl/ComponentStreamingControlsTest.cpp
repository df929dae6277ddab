// Windows of controls in the binary form format: a parentless window with
// child windows, graphic controls, a list of strings, a collection, fonts,
// a main and a pop-up menu with items and a reference to the pop-up menu
// reads back equal, each child in its parent; a stream cut at any byte
// leaves no control behind; and the stream members from a script.
//
// The concrete control classes are test classes publishing properties from
// the control catalogue; FormStreamingTest streams the real form and controls.
#include <memory>
#include <string>

#include <QApplication>

#include <gtest/gtest.h>

#include "rtl/ComponentStreaming.h"
#include "script/BindingTables.h"
#include "vcl/Controls.h"
#include "vcl/Menus.h"
#include "vcl/RAI2BindControls.h"
#include "vcl/RAI2BindGraphics.h"
#include "vcl/RAI2BindMenus.h"

namespace {

using namespace vcl;

// Builds a small form in memory, writes it to a byte string, reads it back and compares both the
// bytes and the live objects. Sample makes the form that both round-trip tests start from, and
// Written turns a component tree into bytes. The test classes supply the property tables that
// decide which of their values can be published. Their classes and factories must be registered
// before a read, which the fixture's suite setup and StreamsHost both see to. The last test runs a
// table of script cases against a host that is filled on first use.
rtl::TPropertyTable WindowProperties()
{
    return PickControlProperties({"Align", "Caption", "Color", "Font", "Height", "Hint", "Left", "ParentFont",
                                  "PopupMenu", "ShowHint", "TabOrder", "TabStop", "Top", "Visible", "Width"});
}

class TTestWindow : public TCustomControl {
    RTL_CLASS_PUBLISHED(TTestWindow, TCustomControl)
public:
    static rtl::TPropertyTable PublishedProperties()
    {
        static const rtl::TPropertyTable props = WindowProperties();
        return props;
    }
    using TCustomControl::TCustomControl;
};

class TTestLabel : public TGraphicControl {
    RTL_CLASS_PUBLISHED(TTestLabel, TGraphicControl)
public:
    static rtl::TPropertyTable PublishedProperties()
    {
        // Only these seven properties are picked, so whatever Sample sets on a label has to be
        // among them to come back. ParentFont goes along with Font because a label can either
        // follow its parent's font or keep one of its own.
        static const rtl::TPropertyTable props =
            PickControlProperties({"Caption", "Font", "Height", "Left", "ParentFont", "Top", "Width"});
        return props;
    }
    using TGraphicControl::TGraphicControl;
};

// A list box's stand-in: its Items.
class TTestList : public TWinControl {
    RTL_CLASS_PUBLISHED(TTestList, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties()
    {
        static const rtl::TPropInfo own[] = {
            {"Items", rtl::TTypeKind::tkClass, "TStrings",
             [](const rtl::TObject* s, rtl::TPropValue& v) {
                 // The getter is given a const object, but the value holds a plain pointer, hence
                 // the const_cast. It hands out the control's own list, which the control still
                 // owns, and not a copy.
                 v.Object = &const_cast<TTestList*>(static_cast<const TTestList*>(s))->Items;
             },
             [](rtl::TObject* s, const rtl::TPropValue& v) {
                 // The setter copies the lines and never keeps the pointer it is given. A null
                 // object, or one that is not a TStrings, fails the cast and leaves Items as it
                 // was.
                 if (auto* l = dynamic_cast<rtl::TStrings*>(v.Object))
                     static_cast<TTestList*>(s)->Items.Assign(*l);
             }},
        };
        static const rtl::TPropertyTable picked = WindowProperties();
        // Joins the 15 properties picked from the catalogue with the one in own, giving 16 entries
        // with Items last. The static makes this happen once, on the first call.
        static const std::vector<rtl::TPropInfo> props = [] {
            std::vector<rtl::TPropInfo> all(picked.begin(), picked.end());
            all.insert(all.end(), std::begin(own), std::end(own));
            return all;
        }();
        return props;
    }
    using TWinControl::TWinControl;
    rtl::TStringList Items;
};

class TTestSection : public rtl::TCollectionItem {
    RTL_CLASS_PUBLISHED(TTestSection, rtl::TCollectionItem)
public:
    static rtl::TPropertyTable PublishedProperties()
    {
        static const rtl::TPropInfo props[] = {
            {"Text", rtl::TTypeKind::tkLString, "String",
             [](const rtl::TObject* s, rtl::TPropValue& v) { v.Text = static_cast<const TTestSection*>(s)->Text; },
             [](rtl::TObject* s, const rtl::TPropValue& v) { static_cast<TTestSection*>(s)->Text = v.Text; }},
            {"Width", rtl::TTypeKind::tkInteger, "Integer",
             [](const rtl::TObject* s, rtl::TPropValue& v) { v.Ordinal = static_cast<const TTestSection*>(s)->Width; },
             [](rtl::TObject* s, const rtl::TPropValue& v) {
                 static_cast<TTestSection*>(s)->Width = int32_t(v.Ordinal);
             }},
        };
        return props;
    }
    std::string Text;
    // A section that is never given a width keeps 0, as the "Nick" section in Sample does.
    int32_t Width = 0;
};

// A header's stand-in: its Sections.
class TTestHeader : public TWinControl {
    RTL_CLASS_PUBLISHED(TTestHeader, TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties()
    {
        // Unlike TTestList, this table does not add to the window set: Sections is its one entry,
        // so the bounds that Sample gives the header have no entry here.
        static const rtl::TPropInfo props[] = {
            {"Sections", rtl::TTypeKind::tkClass, "THeaderSections",
             [](const rtl::TObject* s, rtl::TPropValue& v) {
                 v.Object = &const_cast<TTestHeader*>(static_cast<const TTestHeader*>(s))->Sections;
             },
             [](rtl::TObject* s, const rtl::TPropValue& v) {
                 // As with Items, the contents are copied into the header's own collection, and an
                 // object of another kind is ignored.
                 if (auto* c = dynamic_cast<rtl::TCollection*>(v.Object))
                     static_cast<TTestHeader*>(s)->Sections.Assign(*c);
             }},
        };
        return props;
    }
    using TWinControl::TWinControl;
    // The item class given here decides what Add creates. The static_casts to TTestSection in the
    // setup and in the checks rely on it.
    rtl::TCollection Sections{TTestSection::StaticClass()};
};

template <class T>
rtl::TPersistent* Make()
{
    // The object is made without an owner, so whoever calls the factory has to take charge of it.
    // T must be constructible without arguments.
    return new T;
}

void RegisterTestControls()
{
    // Both the fixture and StreamsHost call this function. The initializer of a local static runs
    // only once, so the second call registers nothing again.
    static const bool once = [] {
        // These eight classes are listed by name, while nine factories follow: TTestSection gets a
        // factory only, as a collection item that Sections already ties to its class.
        rtl::RegisterClasses({TTestWindow::StaticClass(), TTestLabel::StaticClass(), TTestList::StaticClass(),
                              TTestHeader::StaticClass(), TWinControl::StaticClass(), TMainMenu::StaticClass(),
                              TPopupMenu::StaticClass(), TMenuItem::StaticClass()});
        rtl::RegisterClassFactory(TTestWindow::StaticClass(), Make<TTestWindow>);
        rtl::RegisterClassFactory(TTestLabel::StaticClass(), Make<TTestLabel>);
        rtl::RegisterClassFactory(TTestList::StaticClass(), Make<TTestList>);
        rtl::RegisterClassFactory(TTestHeader::StaticClass(), Make<TTestHeader>);
        rtl::RegisterClassFactory(TTestSection::StaticClass(), Make<TTestSection>);
        rtl::RegisterClassFactory(TWinControl::StaticClass(), Make<TWinControl>);
        rtl::RegisterClassFactory(TMainMenu::StaticClass(), Make<TMainMenu>);
        rtl::RegisterClassFactory(TPopupMenu::StaticClass(), Make<TPopupMenu>);
        rtl::RegisterClassFactory(TMenuItem::StaticClass(), Make<TMenuItem>);
        return true;
    }();
    (void)once;
}

template <class T>
T* Named(rtl::TComponent& root, const char* name)
{
    // Null comes back both when no component has the name and when the one found is not a T, so
    // callers check the result before using it.
    return dynamic_cast<T*>(root.FindComponent(name));
}

TMenuItem* Item(rtl::TComponent& root, const char* name, const char* caption, TMenuItem* into)
{
    // The root owns the item, while its place in the menu comes from Add below. The two relations
    // are separate: Exit1 belongs to the form but sits under File1.
    auto* item = new TMenuItem(&root);
    item->SetName(name);
    item->SetCaption(caption);
    into->Add(item);
    return item;
}

// Form1 holding Panel1 (with Label1 and List1 inside), Label2 in a font of
// its own, Header1 with two sections, a main menu File > Open, Exit and a
// pop-up menu Copy that List1 refers to.
std::unique_ptr<TTestWindow> Sample()
{
    // Each component below is created with the form as its owner, so freeing the form through this
    // pointer frees them too. The raw pointers that follow need no delete.
    auto form = std::make_unique<TTestWindow>();
    form->SetName("Form1");
    form->SetCaption("A form");
    form->SetBounds(10, 20, 400, 300);
    auto* panel = new TTestWindow(form.get());
    panel->SetName("Panel1");
    panel->SetParent(form.get());
    // Top alignment stretches the panel across its parent, so its width becomes the form's 400
    // although none is set here. Only the height of 120 is its own.
    panel->SetAlign(alTop);
    panel->SetHeight(120);
    panel->SetColor(0x00FF00);
    // The owner is the form but the parent is the panel, so the test can tell whether both
    // relations survive the stream.
    auto* label1 = new TTestLabel(form.get());
    label1->SetName("Label1");
    label1->SetParent(panel);
    label1->SetCaption("Name:");
    label1->SetBounds(8, 8, 60, 16);
    // A height its point size would not give back.
    label1->Font().SetHeight(-22);
    auto* list = new TTestList(form.get());
    list->SetName("List1");
    list->SetParent(panel);
    list->SetBounds(8, 30, 200, 80);
    list->SetTabStop(true);
    list->Items.SetText("alpha\nbeta\ngamma");
    auto* label2 = new TTestLabel(form.get());
    label2->SetName("Label2");
    label2->SetParent(form.get());
    label2->SetCaption("Notes");
    // Changing the font also ends the label's link to its parent's font; ParentFont is never set
    // here, yet the test expects it to be false.
    label2->Font().SetName("Courier");
    label2->Font().SetHeight(-15);
    label2->Font().SetStyle(1);
    auto* header = new TTestHeader(form.get());
    header->SetName("Header1");
    header->SetParent(form.get());
    header->SetBounds(0, 200, 400, 20);
    static_cast<TTestSection*>(header->Sections.Add())->Text = "Nick";
    auto* mode = static_cast<TTestSection*>(header->Sections.Add());
    mode->Text = "Mode";
    mode->Width = 80;
    auto* main = new TMainMenu(form.get());
    main->SetName("MainMenu1");
    TMenuItem* file = Item(*form, "File1", "&File", main->Items());
    Item(*form, "Open1", "&Open...", file);
    Item(*form, "Exit1", "E&xit", file)->SetShortCut(TextToShortCut("Ctrl+Q"));
    auto* popup = new TPopupMenu(form.get());
    popup->SetName("PopupMenu1");
    Item(*form, "Copy1", "&Copy", popup->Items());
    // The list only refers to the menu, which the form owns, and the menu has to exist before it
    // can be assigned.
    list->SetPopupMenu(popup);
    return form;
}

std::string Written(rtl::TComponent& c)
{
    rtl::TStringStream s;
    rtl::WriteComponent(s, c);
    // The stream is binary and may hold zero bytes; std::string carries its own length, so they
    // are kept.
    return s.DataString();
}

class ComponentStreamingControls : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so a single test picked by a filter also finds
    // the classes registered.
    static void SetUpTestSuite() { RegisterTestControls(); }
};

TEST_F(ComponentStreamingControls, AWindowOfControlsAndMenusReadsBackEqualEachChildInItsParent)
{
    const std::unique_ptr<TTestWindow> sample = Sample();
    const std::string bytes = Written(*sample);
    rtl::TStringStream in(bytes);
    // With no existing component passed in, the reader creates the root itself. The pointer then
    // owns the whole tree that was read, apart from the sample.
    const std::unique_ptr<rtl::TComponent> read(rtl::ReadComponent(in, nullptr));
    auto* form = dynamic_cast<TTestWindow*>(read.get());
    ASSERT_NE(form, nullptr);
    // Writing the copy again covers everything streamed in one comparison, but a value left out of
    // both writes would go unnoticed. The checks below therefore look at the objects themselves.
    EXPECT_EQ(Written(*form), bytes);

    // Every component belongs to the form; the controls sit in their parents
    // in their order, the menu items under their menus.
    EXPECT_EQ(form->ComponentCount(), sample->ComponentCount());
    // Counts direct children only: Panel1, Label2 and Header1. Label1 and List1 are also owned by
    // the form but are counted by the panel.
    ASSERT_EQ(form->ControlCount(), 3);
    auto* panel = Named<TTestWindow>(*form, "Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(form->Controls(0), panel);
    // Graphic and window controls share one index, so Label2 keeps its place between the panel and
    // the header.
    EXPECT_EQ(form->Controls(1), Named<TTestLabel>(*form, "Label2"));
    EXPECT_EQ(form->Controls(2), Named<TTestHeader>(*form, "Header1"));
    ASSERT_EQ(panel->ControlCount(), 2);
    EXPECT_EQ(panel->Controls(0)->Name(), "Label1");
    auto* list = Named<TTestList>(*form, "List1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Parent(), panel);
    // The widgets have a parent chain of their own, which must match that of the controls.
    EXPECT_EQ(list->Widget()->parentWidget(), panel->Widget());
    EXPECT_EQ(panel->Align(), alTop);
    EXPECT_EQ(panel->Color(), 0x00FF00);
    EXPECT_EQ(form->Width(), 400);
    EXPECT_EQ(panel->Width(), 400);  // aligned to the top of the form
    EXPECT_TRUE(list->TabStop());
    // Text ends each line with CR LF, the last one included, so the three lines set with plain
    // line feeds read back in this form.
    EXPECT_EQ(list->Items.Text(), "alpha\r\nbeta\r\ngamma\r\n");
    auto* label2 = Named<TTestLabel>(*form, "Label2");
    EXPECT_EQ(label2->Font().Name(), "Courier");
    EXPECT_EQ(label2->Font().Height(), -15);
    EXPECT_EQ(label2->Font().Style(), 1u);
    EXPECT_FALSE(label2->ParentFont());
    EXPECT_EQ(Named<TTestLabel>(*form, "Label1")->Font().Height(), -22);
    // Looks for the property name behind its length byte: "Font.Height" has 11 characters, which
    // is 0x0b. The literal is split because F is a hex digit and would otherwise be taken into the
    // escape.
    EXPECT_NE(bytes.find("\x0b" "Font.Height"), std::string::npos);
    EXPECT_EQ(bytes.find("Font.Size"), std::string::npos);
    EXPECT_TRUE(panel->ParentFont());
    auto* header = Named<TTestHeader>(*form, "Header1");
    ASSERT_EQ(header->Sections.Count(), 2);
    EXPECT_EQ(static_cast<TTestSection*>(header->Sections.Items(1))->Width, 80);

    auto* main = Named<TMainMenu>(*form, "MainMenu1");
    auto* popup = Named<TPopupMenu>(*form, "PopupMenu1");
    ASSERT_TRUE(main && popup);
    ASSERT_EQ(main->Items()->Count(), 1);
    TMenuItem* file = main->Items()->Items(0);
    EXPECT_EQ(file->Caption(), "&File");
    ASSERT_EQ(file->Count(), 2);
    EXPECT_EQ(file->Items(1)->Caption(), "E&xit");
    EXPECT_EQ(file->Items(1)->ShortCut(), TextToShortCut("Ctrl+Q"));
    // The item sits under File1, yet its owner must again be the form, as Item set it up.
    EXPECT_EQ(file->Items(1)->Owner(), form);
    ASSERT_EQ(popup->Items()->Count(), 1);
    EXPECT_EQ(popup->Items()->Items(0)->Caption(), "&Copy");
    // The reference resolves to the pop-up menu read, not the sample's.
    EXPECT_EQ(list->PopupMenu(), popup);
}

TEST_F(ComponentStreamingControls, AWindowStreamCutAtAnyByteRaisesAFilerErrorAndLeavesNoControl)
{
    const std::unique_ptr<TTestWindow> sample = Sample();
    const std::string bytes = Written(*sample);
    // Counted after the sample and its bytes exist, so the sample's own objects are part of the
    // baseline.
    const size_t live = rtl::LiveObjectCount();
    // Starts with an empty stream and stops one byte short of the full one, which would read
    // without error. A stream of 3 bytes would be cut at 0, 1 and 2.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        rtl::TStringStream in(bytes.substr(0, cut));
        try {
            // If a cut stream is read after all, the result is deleted so that the count below
            // does not fail for that reason too. ADD_FAILURE does not end the test, so the
            // remaining cuts are still tried.
            delete rtl::ReadComponent(in, nullptr);
            ADD_FAILURE() << "read a stream cut at " << cut;
        } catch (const rtl::Exception& e) {
            EXPECT_TRUE(dynamic_cast<const rtl::EReadError*>(&e) || dynamic_cast<const rtl::EFilerError*>(&e))
                << "cut at " << cut << ": " << e.ClassName() << " " << e.Message;
        }
        // Checked outside the handler, when the exception object is gone, so that only objects
        // left by the broken read can raise the count.
        EXPECT_EQ(rtl::LiveObjectCount(), live) << "cut at " << cut;
    }
}

TRAI2Adapter& StreamsHost()
{
    static TRAI2Adapter host;
    // An empty function list marks a host that has not been filled yet. Later calls skip the block
    // and return the same host.
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        RegisterControlsBindings(host);
        RegisterMenusBindings(host);
        RegisterTestControls();
    }
    return host;
}

TEST_F(ComponentStreamingControls, ScriptTable)
{
    scripttest::RunBindingTable("bind-component-streams.txt", StreamsHost());
}

} // namespace
