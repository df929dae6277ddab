// The component reader over any bytes, into a fresh component: it reads or
// raises a filer error, and what it read writes, reads back and writes the
// same bytes again. The classes are the streaming tests' stand-ins of the
// library's shapes (a gadget with a value of every kind) and a window whose
// children are parented, owned by the root.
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

#include "../tests/rtl/StreamStandIns.h"
#include "FuzzSupport.h"
#include "rtl/ComponentStreaming.h"

namespace {

using namespace rtl;

using namespace streamtest;

// Parented like a window control: its children are the root's, listed here.
class TFuzzWindow : public TGadget {
    RTL_CLASS(TFuzzWindow, TGadget)
public:
    using TGadget::TGadget;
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
    RegisterClasses({TGadget::StaticClass(), TFuzzWindow::StaticClass(), TComponent::StaticClass()});
    RegisterClassFactory(TGadget::StaticClass(), Make<TGadget>);
    RegisterClassFactory(TFuzzWindow::StaticClass(), Make<TFuzzWindow>);
    RegisterClassFactory(TColumn::StaticClass(), Make<TColumn>);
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

    TGadget gadget;
    gadget.SetName("Gadget");
    gadget.Caption = "caption";
    gadget.Ratio = 0.25;
    gadget.Letter = 'z';
    gadget.Flag = true;
    gadget.Lines.SetText("one\ntwo");
    gadget.Style.Name = "Sans";
    gadget.Style.Size = 9;
    auto* other = Add<TGadget>(gadget, "Other");
    gadget.Buddy = RegisterObject(other);
    other->Buddy = RegisterObject(&gadget);
    auto* col = static_cast<TColumn*>(gadget.Columns.Add());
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
    Add<TGadget>(form, "Menu1")->Lines.Add("item");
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
