// A real form with a panel, two labels, an edit and a list box in the binary
// form format: written and read back into a new form, bare and behind a
// resource header, every published value of every component and the
// parent/child tree come back equal, the controls made by the class
// registry; a copy cut at any byte raises the read error and, once the form
// is freed, leaves no component or widget behind.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "extension/RAI2All.h"
#include "rtl/ComponentStreaming.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Program.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

using namespace vcl;

// Form1 holding Panel1 (aligned to the top, with Label1 and Edit1 inside),
// Label2 in a font of its own and ListBox1 with items; each with values
// off their defaults, so that they travel.
std::unique_ptr<TForm> Sample()
{
    auto form = std::make_unique<TForm>();
    form->SetName("Form1");
    form->SetCaption("Channel notes");
    form->SetBounds(40, 30, 420, 310);
    form->SetColor(0x00E0F0F0);
    form->Font().SetName("DejaVu Sans");
    form->Font().SetHeight(-13);
    form->SetKeyPreview(true);
    form->SetBorderIcons(1 | 2);
    form->HorzScrollBar().SetIncrement(16);
    form->HorzScrollBar().SetRange(800);
    auto* panel = new TPanel(form.get());
    panel->SetName("Panel1");
    panel->SetParent(form.get());
    panel->SetAlign(alTop);
    panel->SetHeight(64);
    panel->SetCaption("");
    panel->SetBevelOuter(bvLowered);
    panel->SetColor(0x0080FF80);
    panel->SetBevelInner(bvRaised);
    panel->SetBorderWidth(2);
    auto* label1 = new TLabel(form.get());
    label1->SetName("Label1");
    label1->SetParent(panel);
    label1->SetBounds(8, 10, 70, 16);
    label1->SetCaption("&Nick:");
    label1->SetAlignment(taRightJustify);
    auto* edit = new TEdit(form.get());
    edit->SetName("Edit1");
    edit->SetParent(panel);
    edit->SetBounds(84, 6, 180, 24);
    edit->SetText("Kelvarn");
    edit->SetMaxLength(30);
    edit->SetCharCase(ecLowerCase);
    edit->SetReadOnly(true);
    edit->SetHint("Your nick");
    edit->SetShowHint(true);
    label1->SetFocusControl(edit);
    auto* label2 = new TLabel(form.get());
    label2->SetName("Label2");
    label2->SetParent(form.get());
    label2->SetBounds(8, 72, 200, 18);
    label2->SetCaption("Channels");
    label2->Font().SetName("DejaVu Sans Mono");
    label2->Font().SetHeight(-15);
    label2->Font().SetStyle(1);
    label2->Font().SetColor(0x000000C0);
    label2->SetLayout(tlCenter);
    auto* list = new TListBox(form.get());
    list->SetName("ListBox1");
    list->SetParent(form.get());
    list->SetBounds(8, 96, 300, 150);
    list->Items().SetText("#debian\n#qt\n#kelvarn");
    list->SetTabOrder(0);
    list->SetMultiSelect(true);
    list->SetColumns(2);
    list->SetItemHeight(20);
    return form;
}

// Every published value of O but its events, keyed by Path plus the
// property's name: nested persistents under dotted names, string lists as
// their text, collections item by item, components by name.
void Snapshot(const rtl::TPersistent& o, const std::string& path, std::map<std::string, std::string>& out,
              int depth = 0)
{
    ASSERT_LT(depth, 8) << path;
    std::vector<rtl::TClass> chain;
    for (rtl::TClass c = o.ClassType(); c; c = c->Parent)
        chain.insert(chain.begin(), c);
    for (rtl::TClass c : chain)
        for (const rtl::TPropInfo& p : c->Properties) {
            if (!p.Get || p.Kind == rtl::TTypeKind::tkMethod || rtl::GetPropInfo(o.ClassType(), p.Name) != &p)
                continue;
            rtl::TPropValue v;
            p.Get(&o, v);
            const std::string key = path + p.Name;
            switch (p.Kind) {
            case rtl::TTypeKind::tkClass:
                if (!v.Object)
                    out[key] = "nil";
                else if (auto* component = dynamic_cast<const rtl::TComponent*>(v.Object))
                    out[key] = "-> " + component->Name();
                else if (auto* strings = dynamic_cast<const rtl::TStrings*>(v.Object))
                    out[key] = strings->Text();
                else if (auto* collection = dynamic_cast<const rtl::TCollection*>(v.Object)) {
                    out[key] = std::to_string(collection->Count()) + " items";
                    for (int i = 0; i < collection->Count(); ++i)
                        Snapshot(*collection->Items(i), key + "[" + std::to_string(i) + "].", out, depth + 1);
                } else if (auto* nested = dynamic_cast<const rtl::TPersistent*>(v.Object))
                    Snapshot(*nested, key + ".", out, depth + 1);
                break;
            case rtl::TTypeKind::tkFloat: out[key] = std::to_string(v.Float); break;
            case rtl::TTypeKind::tkString:
            case rtl::TTypeKind::tkLString:
            case rtl::TTypeKind::tkWString: out[key] = v.Text; break;
            default: out[key] = std::to_string(v.Ordinal);
            }
        }
}

// The root's and every owned component's class, published values and
// children in order.
std::map<std::string, std::string> WholeForm(const TForm& form)
{
    std::map<std::string, std::string> all;
    std::vector<const rtl::TComponent*> components{&form};
    for (int i = 0; i < form.ComponentCount(); ++i)
        components.push_back(form.Components(i));
    all["owned"] = std::to_string(form.ComponentCount());
    for (const rtl::TComponent* c : components) {
        const std::string name = c->Name() + ".";
        all[name + "class"] = c->ClassName();
        Snapshot(*c, name, all);
        if (auto* w = dynamic_cast<const TWinControl*>(c)) {
            std::string children;
            for (int i = 0; i < w->ControlCount(); ++i)
                children += w->Controls(i)->Name() + " ";
            all[name + "children"] = children;
        }
        if (auto* control = dynamic_cast<const TControl*>(c))
            all[name + "parent"] = control->Parent() ? control->Parent()->Name() : "none";
    }
    return all;
}

// The values of Read that are not those of Written, one line each.
std::string Differences(const std::map<std::string, std::string>& written,
                        const std::map<std::string, std::string>& read)
{
    std::string out;
    for (const auto& [key, value] : written) {
        const auto it = read.find(key);
        if (it == read.end())
            out += key + ": missing\n";
        else if (it->second != value)
            out += key + ": wrote '" + value + "', read '" + it->second + "'\n";
    }
    for (const auto& [key, value] : read)
        if (!written.count(key))
            out += key + ": read only\n";
    return out;
}

std::string Written(rtl::TComponent& c)
{
    rtl::TStringStream s;
    rtl::WriteComponent(s, c);
    return s.DataString();
}

// What a read leaves alive: objects, and widgets once the deferred
// deletions ran.
std::pair<size_t, size_t> Alive()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {rtl::LiveObjectCount(), size_t(QApplication::allWidgets().size())};
}

class FormStreaming : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllBindings(); }
};

TEST_F(FormStreaming, AFormReadsBackWithEveryPublishedValueAndItsTree)
{
    const std::unique_ptr<TForm> sample = Sample();
    const std::string bytes = Written(*sample);
    rtl::TStringStream in(bytes);
    TForm form;
    EXPECT_EQ(rtl::ReadComponent(in, &form), &form);
    EXPECT_EQ(Differences(WholeForm(*sample), WholeForm(form)), "");
    EXPECT_EQ(Written(form), bytes);

    // A few by hand, as a user would see them.
    EXPECT_EQ(form.Caption(), "Channel notes");
    ASSERT_EQ(form.ControlCount(), 3);
    auto* panel = dynamic_cast<TPanel*>(form.FindComponent("Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Parent(), &form);
    EXPECT_EQ(panel->Width(), form.ClientWidth());
    EXPECT_TRUE(form.Widget()->isAncestorOf(panel->Widget()));
    auto* list = dynamic_cast<TListBox*>(form.FindComponent("ListBox1"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items().Count(), 3);
    EXPECT_EQ(list->Items().Get(2), "#kelvarn");
    auto* label1 = dynamic_cast<TLabel*>(form.FindComponent("Label1"));
    ASSERT_NE(label1, nullptr);
    EXPECT_EQ(label1->FocusControl(), form.FindComponent("Edit1"));
    EXPECT_EQ(label1->Parent(), panel);
    // The form read, as a user sees it (form-read.png in the temporary folder).
    EXPECT_TRUE(form.Widget()->grab().save(QDir::temp().filePath("form-read.png")));
}

// A form that inherits the sample writes only what differs from it (its
// components marked inherited) and reads back over the sample's stream.
TEST_F(FormStreaming, ADescendantFormReadsBackOverItsAncestor)
{
    const std::unique_ptr<TForm> ancestor = Sample();
    const std::unique_ptr<TForm> descendant = Sample();
    descendant->SetCaption("Channel notes (copy)");
    dynamic_cast<TEdit&>(*descendant->FindComponent("Edit1")).SetText("Guest");
    dynamic_cast<TListBox&>(*descendant->FindComponent("ListBox1")).Items().Add("#ngircd");
    auto* button = new TButton(descendant.get());
    button->SetName("Button1");
    button->SetParent(dynamic_cast<TPanel*>(descendant->FindComponent("Panel1")));
    button->SetBounds(280, 6, 80, 26);
    button->SetCaption("&Join");

    rtl::TStringStream diff;
    rtl::WriteDescendent(diff, *descendant, ancestor.get());
    const std::string bytes = diff.DataString();
    EXPECT_LT(bytes.size(), Written(*descendant).size());
    EXPECT_EQ(bytes.find("Channels"), std::string::npos);  // Label2's caption is the ancestor's

    TForm form;
    rtl::TStringStream base(Written(*ancestor));
    rtl::ReadComponent(base, &form);
    rtl::TStringStream over(bytes);
    rtl::ReadComponent(over, &form);
    EXPECT_EQ(Differences(WholeForm(*descendant), WholeForm(form)), "");
}

// The registry holds the controls, not TForm: a form is read into the form
// that is being made, never made by its name.
TEST_F(FormStreaming, AFormStreamReadWithoutAFormRaisesClassNotFoundAndMakesNothing)
{
    const std::unique_ptr<TForm> sample = Sample();
    const std::string bytes = Written(*sample);
    const auto before = Alive();
    rtl::TStringStream in(bytes);
    try {
        delete rtl::ReadComponent(in, nullptr);
        ADD_FAILURE() << "made a form by its name";
    } catch (const rtl::EClassNotFound& e) {
        EXPECT_EQ(e.Message, "Class TForm not found");
    }
    EXPECT_EQ(Alive(), before);
}

TEST_F(FormStreaming, TheResourceFormCarriesTheSameForm)
{
    const std::unique_ptr<TForm> sample = Sample();
    const std::string bare = Written(*sample);
    rtl::TMemoryStream res;
    rtl::WriteComponentRes(res, "TForm1", *sample);

    res.SetPosition(0);
    rtl::ReadResHeader(res);
    const int64_t body = res.Position();
    EXPECT_EQ(res.Size() - body, int64_t(bare.size()));
    res.SetPosition(0);
    TForm form;
    EXPECT_EQ(rtl::ReadComponentRes(res, &form), &form);
    EXPECT_EQ(Differences(WholeForm(*sample), WholeForm(form)), "");
    EXPECT_EQ(res.Position(), res.Size());

    // The bare form has no header; a header whose size runs past the end
    // is refused too.
    rtl::TStringStream noHeader(bare);
    TForm other;
    EXPECT_THROW(rtl::ReadComponentRes(noHeader, &other), rtl::EInvalidImage);
    rtl::TStringStream cut(std::string(static_cast<const char*>(res.Memory()), size_t(res.Size() - 1)));
    EXPECT_THROW(rtl::ReadResHeader(cut), rtl::EInvalidImage);
}

TEST_F(FormStreaming, ACopyCutAtAnyByteRaisesTheReadErrorAndLeavesNothing)
{
    std::string bytes;
    {
        const std::unique_ptr<TForm> sample = Sample();
        bytes = Written(*sample);
    }
    const auto before = Alive();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        rtl::TStringStream in(bytes.substr(0, cut));
        {
            TForm form;
            EXPECT_THROW(rtl::ReadComponent(in, &form), rtl::EStreamError) << "cut at " << cut;
        }
        ASSERT_EQ(Alive(), before) << "cut at " << cut << " of " << bytes.size();
    }
}

// The same through the start-up registration: a script builds the form,
// writes it behind a resource header, skips the header and reads the form
// into another.
TEST_F(FormStreaming, AScriptWritesAFormAndReadsItIntoAnother)
{
    TRAI2Program p;
    p.SetSource(R"(unit T;
uses Classes, Controls, Forms, StdCtrls, ExtCtrls;
function main: variant;
var F, G: TForm; P: TPanel; L: TLabel; E: TEdit; B: TListBox; M: TMemoryStream;
begin
  F := TForm.Create(nil);
  F.Name := 'Form1';
  F.Caption := 'Notes';
  P := TPanel.Create(F); P.Name := 'Panel1'; P.Parent := F; P.Align := alTop;
  L := TLabel.Create(F); L.Name := 'Label1'; L.Parent := P; L.Caption := 'Nick:';
  E := TEdit.Create(F); E.Name := 'Edit1'; E.Parent := P; E.Text := 'Kelvarn';
  L := TLabel.Create(F); L.Name := 'Label2'; L.Parent := F; L.Caption := 'Channels';
  B := TListBox.Create(F); B.Name := 'ListBox1'; B.Parent := F;
  B.Items.Add('#kelvarn'); B.Items.Add('#qt');
  M := TMemoryStream.Create;
  M.WriteComponentRes('TFORM1', F);
  M.Position := 0;
  M.ReadResHeader;
  G := TForm.Create(nil);
  M.ReadComponent(G);
  E := G.FindComponent('Edit1');
  B := G.FindComponent('ListBox1');
  L := G.FindComponent('Label1');
  Result := G.Caption + ' ' + IntToStr(G.ComponentCount) + ' ' + E.Text + ' ' + B.Items.Strings[1] + ' ' +
    L.Caption + ' in ' + L.Parent.Name + ' ' + IntToStr(M.Position - M.Size);
  F.Free; G.Free; M.Free;
end;
end.
)");
    const auto before = Alive();
    p.Execute();
    EXPECT_EQ(VarToString(p.ResultValue), "Notes 5 Kelvarn #qt Nick: in Panel1 0");
    EXPECT_EQ(Alive(), before);
}

} // namespace
