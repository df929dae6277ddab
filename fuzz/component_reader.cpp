// The component reader over any bytes, into a fresh component: it reads or
// raises a filer error, and what it read writes, reads back and writes the
// same bytes again. The classes are stand-ins of the library's shapes: a
// gadget with a value of every kind (texts, floats, a string list, a
// collection whose items refer to components, a nested persistent, a
// reference) and a window whose children are parented, owned by the root.
//
// KV_WRITE_SEEDS=<folder> fuzz_component_reader -runs=0 writes the seeds of
// fuzz/corpus/component_reader with the real writer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "rtl/ComponentStreaming.h"

namespace {

using namespace rtl;

template <class C>
C& Of(TObject* self)
{
    return *static_cast<C*>(self);
}
template <class C>
const C& Of(const TObject* self)
{
    return *static_cast<const C*>(self);
}
TComponent* Held(TObjectId id) { return dynamic_cast<TComponent*>(FindObject(id)); }

class TFuzzStyle : public TPersistent {
    RTL_CLASS_PUBLISHED(TFuzzStyle, TPersistent)
public:
    static TPropertyTable PublishedProperties()
    {
        static const TPropInfo props[] = {
            {"Name", TTypeKind::tkLString, "String", [](const TObject* s, TPropValue& v) { v.Text = Of<TFuzzStyle>(s).Name; },
             [](TObject* s, const TPropValue& v) { Of<TFuzzStyle>(s).Name = v.Text; }},
            {"Size", TTypeKind::tkInteger, "Integer",
             [](const TObject* s, TPropValue& v) { v.Ordinal = Of<TFuzzStyle>(s).Size; },
             [](TObject* s, const TPropValue& v) { Of<TFuzzStyle>(s).Size = int32_t(v.Ordinal); }},
        };
        return props;
    }
    std::string Name;
    int32_t Size = 0;
};

class TFuzzColumn : public TCollectionItem {
    RTL_CLASS_PUBLISHED(TFuzzColumn, TCollectionItem)
public:
    static TPropertyTable PublishedProperties()
    {
        static const TPropInfo props[] = {
            {"Caption", TTypeKind::tkLString, "String",
             [](const TObject* s, TPropValue& v) { v.Text = Of<TFuzzColumn>(s).Caption; },
             [](TObject* s, const TPropValue& v) { Of<TFuzzColumn>(s).Caption = v.Text; }},
            {"Target", TTypeKind::tkClass, "TComponent",
             [](const TObject* s, TPropValue& v) { v.Object = Held(Of<TFuzzColumn>(s).Target); },
             [](TObject* s, const TPropValue& v) { Of<TFuzzColumn>(s).Target = RegisterObject(v.Object); }},
        };
        return props;
    }
    std::string Caption;
    TObjectId Target = 0;
};

class TFuzzGadget : public TComponent {
    RTL_CLASS_PUBLISHED(TFuzzGadget, TComponent)
public:
    static TPropertyTable PublishedProperties()
    {
        static const TPropInfo props[] = {
            {"Caption", TTypeKind::tkLString, "String",
             [](const TObject* s, TPropValue& v) { v.Text = Of<TFuzzGadget>(s).Caption; },
             [](TObject* s, const TPropValue& v) { Of<TFuzzGadget>(s).Caption = v.Text; }},
            {"Ratio", TTypeKind::tkFloat, "Double",
             [](const TObject* s, TPropValue& v) { v.Float = Of<TFuzzGadget>(s).Ratio; },
             [](TObject* s, const TPropValue& v) { Of<TFuzzGadget>(s).Ratio = v.Float; }},
            {"Letter", TTypeKind::tkChar, "Char",
             [](const TObject* s, TPropValue& v) { v.Ordinal = uint8_t(Of<TFuzzGadget>(s).Letter); },
             [](TObject* s, const TPropValue& v) { Of<TFuzzGadget>(s).Letter = char(v.Ordinal); }},
            {"Flag", TTypeKind::tkEnumeration, "Boolean",
             [](const TObject* s, TPropValue& v) { v.Ordinal = Of<TFuzzGadget>(s).Flag; },
             [](TObject* s, const TPropValue& v) { Of<TFuzzGadget>(s).Flag = v.Ordinal != 0; }},
            {"Lines", TTypeKind::tkClass, "TStrings",
             [](const TObject* s, TPropValue& v) { v.Object = &const_cast<TFuzzGadget&>(Of<TFuzzGadget>(s)).Lines; },
             [](TObject* s, const TPropValue& v) {
                 if (auto* l = dynamic_cast<TStrings*>(v.Object))
                     Of<TFuzzGadget>(s).Lines.Assign(*l);
             }},
            {"Columns", TTypeKind::tkClass, "TCollection",
             [](const TObject* s, TPropValue& v) { v.Object = &const_cast<TFuzzGadget&>(Of<TFuzzGadget>(s)).Columns; },
             [](TObject* s, const TPropValue& v) {
                 if (auto* c = dynamic_cast<TCollection*>(v.Object))
                     Of<TFuzzGadget>(s).Columns.Assign(*c);
             }},
            {"Style", TTypeKind::tkClass, "TFuzzStyle",
             [](const TObject* s, TPropValue& v) { v.Object = &const_cast<TFuzzGadget&>(Of<TFuzzGadget>(s)).Style; },
             [](TObject*, const TPropValue&) {}},
            {"Buddy", TTypeKind::tkClass, "TComponent",
             [](const TObject* s, TPropValue& v) { v.Object = Held(Of<TFuzzGadget>(s).Buddy); },
             [](TObject* s, const TPropValue& v) { Of<TFuzzGadget>(s).Buddy = RegisterObject(v.Object); }},
        };
        return props;
    }
    using TComponent::TComponent;
    std::string Caption;
    double Ratio = 0;
    char Letter = 0;
    bool Flag = false;
    TStringList Lines;
    TCollection Columns{TFuzzColumn::StaticClass()};
    TFuzzStyle Style;
    TObjectId Buddy = 0;
};

// Parented like a window control: its children are the root's, listed here.
class TFuzzWindow : public TFuzzGadget {
    RTL_CLASS(TFuzzWindow, TFuzzGadget)
public:
    using TFuzzGadget::TFuzzGadget;
    ~TFuzzWindow() override
    {
        for (TFuzzWindow* c : children_)
            c->parent_ = nullptr;
        SetParentComponent(nullptr);
    }
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return parent_; }
    void SetParentComponent(TComponent* Value) override
    {
        if (parent_)
            parent_->children_.erase(std::find(parent_->children_.begin(), parent_->children_.end(), this));
        parent_ = dynamic_cast<TFuzzWindow*>(Value);
        if (parent_)
            parent_->children_.push_back(this);
    }
    void GetChildren(const std::function<void(TComponent*)>& Proc, const TComponent* Root) const override
    {
        for (TFuzzWindow* c : children_)
            if (c->Owner() == Root)
                Proc(c);
        TComponent::GetChildren(Proc, Root);
    }

private:
    TFuzzWindow* parent_ = nullptr;
    std::vector<TFuzzWindow*> children_;
};

template <class T>
TPersistent* Make()
{
    return new T;
}

void Register()
{
    RegisterClasses({TFuzzGadget::StaticClass(), TFuzzWindow::StaticClass(), TComponent::StaticClass()});
    RegisterClassFactory(TFuzzGadget::StaticClass(), Make<TFuzzGadget>);
    RegisterClassFactory(TFuzzWindow::StaticClass(), Make<TFuzzWindow>);
    RegisterClassFactory(TFuzzColumn::StaticClass(), Make<TFuzzColumn>);
    RegisterClassFactory(TComponent::StaticClass(), Make<TComponent>);
}

std::string Written(TComponent& c)
{
    TStringStream s;
    WriteComponent(s, c);
    return s.DataString();
}

template <class T>
T* Add(TComponent& owner, const char* name)
{
    auto* c = new T(&owner);
    c->SetName(name);
    return c;
}

void WriteSeeds(const std::string& folder)
{
    const auto save = [&](const char* name, TComponent& c) {
        std::ofstream(folder + "/" + name, std::ios::binary) << Written(c);
    };
    TComponent plain;
    plain.SetName("Plain");
    plain.SetTag(12);
    Add<TComponent>(plain, "Owned")->SetTag(-300);
    save("plain", plain);

    TFuzzGadget gadget;
    gadget.SetName("Gadget");
    gadget.Caption = "caption";
    gadget.Ratio = 0.25;
    gadget.Letter = 'z';
    gadget.Flag = true;
    gadget.Lines.SetText("one\ntwo");
    gadget.Style.Name = "Sans";
    gadget.Style.Size = 9;
    auto* other = Add<TFuzzGadget>(gadget, "Other");
    gadget.Buddy = RegisterObject(other);
    other->Buddy = RegisterObject(&gadget);
    auto* col = static_cast<TFuzzColumn*>(gadget.Columns.Add());
    col->Caption = "Nick";
    col->Target = RegisterObject(other);
    save("gadget", gadget);

    // Windows nested in windows, with a plain component beside them.
    TFuzzWindow form;
    form.SetName("Form1");
    auto* panel = Add<TFuzzWindow>(form, "Panel1");
    panel->SetParentComponent(&form);
    auto* inner = Add<TFuzzWindow>(form, "Inner");
    inner->SetParentComponent(panel);
    inner->Caption = "inside";
    inner->Buddy = RegisterObject(panel);
    Add<TFuzzWindow>(form, "Deepest")->SetParentComponent(inner);
    Add<TFuzzGadget>(form, "Menu1")->Lines.Add("item");
    save("windows", form);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartApplication(argc, argv);
    Register();
    if (const char* folder = std::getenv("KV_WRITE_SEEDS"))
        WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string first;
    try {
        TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
        const std::unique_ptr<TComponent> read(ReadComponent(in, nullptr));
        first = Written(*read);
    } catch (const EReadError&) {
        return 0;
    } catch (const EFilerError&) {
        return 0;
    }
    // What was read is written in the format, so it reads back as it was.
    TStringStream again(first);
    const std::unique_ptr<TComponent> back(ReadComponent(again, nullptr));
    fuzz::Check(Written(*back) == first);
    return 0;
}
