// The component reader.
#include <cstring>
#include <memory>
#include <string>

#include "rtl/ComponentStreaming.h"
#include "rtl/ComponentStreamingDetail.h"

namespace rtl {

using namespace streaming;

// Rebuilds a component tree from its binary form, in stream order: header, properties up to a zero
// byte, then nested children up to another. Properties are found by name through the run-time type
// information and set at once, except references to components, which wait as fixups until the
// whole tree exists. Depth and the numbers of components, items and references are limited, since
// the stream dictates them all. Errors raised by property setters come out as read errors that
// name the component and the property path.
struct TReader::Value {
    TValueType Type = vaNull;
    // Holds the integer tags' value, and 0 or 1 for vaFalse and vaTrue.
    int64_t Ordinal = 0;
    double Float = 0;
    std::string Text;
};

// A component reference read, set once the whole stream is read: the
// property is found again from Component along Steps (property names, and
// "#N:S" for item N of a collection, the item made S-th in this read) when
// the names are resolved, so that an item a later value replaced is never
// reached.
struct TReader::Fixup {
    TComponent* Component;
    // A reference in the first item of a collection Links could be stored as Links, #0:1, Target;
    // the last step is the property to set.
    std::vector<std::string> Steps;
    std::string Name;
};

namespace {

bool IsNumber(TValueType t) { return t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64; }

[[noreturn]] void PropertyError(const TComponent& instance, const std::string& path, const std::string& what)
{
    throw EReadError("Error reading " + instance.Name() + "." + path + ": " + what);
}

// Runs Body; what another part of the library raises there becomes the
// read error about Path.
template <class Body>
void Guarded(const TComponent& instance, const std::string& path, Body body)
{
    try {
        body();
    } catch (const EStreamError&) {
        // Already an error about the stream, so it passes unchanged and is not wrapped a second
        // time by an outer call.
        throw;
    } catch (const Exception& e) {
        PropertyError(instance, path, e.Message);
    }
}

std::string Joined(const std::vector<std::string>& steps)
{
    std::string path;
    for (const std::string& s : steps)
        path += (path.empty() ? "" : ".") + s;
    return path;
}

// The persistent object a class property of Target holds (none when it
// holds no persistent, or holds a component: that is a reference).
TPersistent* SubObject(TPersistent& target, const std::string& name)
{
    const TPropInfo* p = GetPropInfo(target.ClassType(), name);
    if (!p || p->Kind != TTypeKind::tkClass || !Streamed(*p, target.ClassType()))
        return nullptr;
    TPropValue v;
    p->Get(&target, v);
    // The cast gives null when the property holds nothing, and the caller then reports the step as
    // missing.
    auto* sub = dynamic_cast<TPersistent*>(v.Object);
    return dynamic_cast<TComponent*>(sub) ? nullptr : sub;
}

// Ends the update in the destructor, so a read error halfway through does not leave the
// collection's update count raised.
struct CollectionUpdate {
    explicit CollectionUpdate(TCollection& c) : C(c) { C.BeginUpdate(); }
    ~CollectionUpdate() { C.EndUpdate(); }
    TCollection& C;
};
struct StringsUpdate {
    explicit StringsUpdate(TStrings& s) : S(s) { S.BeginUpdate(); }
    ~StringsUpdate() { S.EndUpdate(); }
    TStrings& S;
};

} // namespace

TReader::TReader(TStream& Stream) : stream_(Stream) {}
TReader::~TReader() = default;

// ---- values ----

template <class T>
T TReader::Raw()
{
    T v;
    stream_.ReadBuffer(&v, sizeof v);
    return v;
}

uint8_t TReader::Byte() { return Raw<uint8_t>(); }

// Needs a stream that can seek back. At the end of the stream the read raises, so the loops that
// wait for a zero byte cannot run on past it.
uint8_t TReader::Peek()
{
    const uint8_t b = Byte();
    stream_.Seek(-1, soFromCurrent);
    return b;
}

std::string TReader::Bytes(int64_t count)
{
    // Tested before the string is allocated, so a wrong length costs no memory.
    if (count < 0 || count > MaxText || count > stream_.Size() - stream_.Position())
        InvalidFormat();
    std::string text(size_t(count), '\0');
    stream_.ReadBuffer(text.data(), count);
    return text;
}

std::string TReader::ShortString() { return Bytes(Byte()); }

// Takes the tag and its data together. Lists and collections are refused here; ReadProperty and
// ReadClassValue read those themselves, item by item.
TReader::Value TReader::ReadValue()
{
    Value v;
    v.Type = TValueType(Byte());
    switch (v.Type) {
    case vaInt8: v.Ordinal = Raw<int8_t>(); break;
    case vaInt16: v.Ordinal = Raw<int16_t>(); break;
    case vaInt32: v.Ordinal = Raw<int32_t>(); break;
    case vaInt64: v.Ordinal = Raw<int64_t>(); break;
    case vaFalse: v.Ordinal = 0; break;
    case vaTrue: v.Ordinal = 1; break;
    case vaNil: break;
    case vaString:
    case vaIdent: v.Text = ShortString(); break;
    case vaLString: v.Text = Bytes(Raw<int32_t>()); break;
    case vaExtended: {
        // The stream holds 10 bytes, while a long double usually takes up more in memory; the rest
        // stays zero. The conversion to double then rounds the 64-bit mantissa to 53 bits.
        uint8_t bytes[sizeof(long double)] = {};
        stream_.ReadBuffer(bytes, 10);
        long double x;
        std::memcpy(&x, bytes, sizeof x);
        v.Float = double(x);
        break;
    }
    case vaSingle: v.Float = Raw<float>(); break;
    case vaDate: v.Float = Raw<double>(); break;
    default: throw EReadError("Invalid property value");
    }
    return v;
}

void TReader::Made(int& count, int limit, const char* what)
{
    // The limit itself is allowed: 4096 components pass and the next one raises.
    if (++count > limit)
        throw EReadError(std::string("Too many ") + what + " in the stream");
}

// ---- components ----

TComponent* TReader::ReadRootComponent(TComponent* Root)
{
    char signature[4];
    if (stream_.Read(signature, 4) != 4 || std::memcmp(signature, Signature, 4) != 0)
        InvalidFormat();
    // The root's flags are dropped; only a child's can mean that it is inherited.
    ReadPrefix();
    std::unique_ptr<TComponent> made;
    if (!Root) {
        // The class name is read ahead to make the component, then the stream goes back so that a
        // new root and a given one are read by the same code.
        const int64_t at = stream_.Position();
        made = MakeComponent(ShortString());
        stream_.SetPosition(at);
        Root = made.get();
    }
    root_ = Root;
    ShortString();  // the class, which made the root or is the caller's
    const std::string name = ShortString();
    Guarded(*Root, "Name", [&] { Root->SetName(name); });
    ReadBody(*Root, 0);
    // Only now do all components exist, so a reference may name one that came later in the stream.
    // Loaded follows, with the references in place.
    ResolveFixups();
    // Until here an error frees a component made for this read. For a root the caller passed in,
    // made is empty and this does nothing.
    made.release();
    Root->Loaded();
    return Root;
}

std::unique_ptr<TComponent> TReader::MakeComponent(const std::string& className)
{
    // Nothing of a class that is unknown or no component is made.
    const TClass cls = FindClass(className);
    if (!TObject::ClassInheritsFrom(cls, TComponent::StaticClass()))
        throw EClassNotFound("Class " + className + " is no component");
    // Counted before it is made, so the one over the limit is never created.
    Made(components_, MaxComponents, "components");
    std::unique_ptr<TPersistent> made;
    try {
        made.reset(CreateInstance(cls));
    } catch (const EStreamError&) {
        throw;
    } catch (const Exception& e) {
        throw EReadError(e.Message);
    }
    // The factory is free to return something other than the registered class. If it is no
    // component, made still owns it and frees it.
    auto* component = dynamic_cast<TComponent*>(made.get());
    if (!component)
        InvalidFormat();
    made.release();
    return std::unique_ptr<TComponent>(component);
}

// A zero byte where a name's length would stand ends each of the two lists, so neither a property
// name nor a class name can be empty.
void TReader::ReadBody(TComponent& instance, int depth)
{
    while (Peek() != vaNull)
        ReadProperty(instance, instance, {}, ShortString(), depth);
    Byte();
    while (Peek() != vaNull)
        ReadChild(instance, depth + 1);
    Byte();
}

void TReader::ReadChild(TComponent& parent, int depth)
{
    // The root is at depth 0, so children are read down to depth 63.
    if (depth >= MaxDepth)
        InvalidFormat();
    if (ReadPrefix() & ffInherited) {
        // Read into the one the ancestor left, never a new one.
        const std::string className = ShortString();
        const std::string name = ShortString();
        // A child control is owned by the root, not by the component it is nested in, so the root
        // is searched second.
        TComponent* there = name.empty() ? nullptr : parent.FindComponent(name);
        if (!there && !name.empty())
            there = root_->FindComponent(name);
        if (!there || !SameText(there->ClassName(), className))
            throw EReadError("Ancestor for '" + name + "' not found");
        ReadBody(*there, depth);
        return;
    }
    const int64_t at = stream_.Position();
    std::unique_ptr<TComponent> child = MakeComponent(ShortString());
    stream_.SetPosition(at);
    ShortString();
    const std::string name = ShortString();
    TComponent* c = child.get();
    Guarded(parent, name, [&] {
        // Named before it is inserted, so InsertComponent checks the name against the new
        // siblings.
        c->SetName(name);
        // A child with a parent belongs to the root, as it was written.
        (c->HasParent() ? *root_ : parent).InsertComponent(c);
        // The owner frees it from here on. Releasing earlier would lose the child if the insertion
        // raised, and keeping it longer would leave two owners.
        child.release();
        if (c->HasParent())
            c->SetParentComponent(&parent);
    });
    ReadBody(*c, depth);
}

uint8_t TReader::ReadPrefix()
{
    // A class name's length byte stands in the same place, so without a prefix that name can have
    // at most 239 characters; 240 and up reads as a prefix.
    if ((Peek() & 0xF0) != 0xF0)
        return 0;
    const uint8_t flags = Byte() & 0x0F;
    // The position is read to get past it and then ignored. A prefix of 0xF3 means inherited with
    // a position following.
    if ((flags & ffChildPos) && !IsNumber(ReadValue().Type))
        InvalidFormat();
    return flags;
}

// ---- properties ----

void TReader::ReadProperty(TComponent& instance, TPersistent& base, std::vector<std::string> steps,
                           const std::string& path, int depth)
{
    TPersistent* target = &base;
    size_t from = 0;
    // For Font.Name the loop steps into the object held by Font and leaves Name as the last part.
    // Each dot counts towards the nesting depth.
    for (size_t dot; (dot = path.find('.', from)) != std::string::npos; from = dot + 1) {
        const std::string step = path.substr(from, dot - from);
        if (step.empty() || ++depth >= MaxDepth)
            InvalidFormat();
        TPersistent* sub = SubObject(*target, step);
        if (!sub)
            PropertyError(instance, path, "Property " + step + " does not exist");
        target = sub;
        steps.push_back(step);
    }
    const std::string last = path.substr(from);
    if (auto* strings = dynamic_cast<TStrings*>(target); strings && SameText(last, "Strings")) {
        if (Byte() != vaList)
            PropertyError(instance, path, "Invalid property value");
        // Declared before Clear, so emptying and refilling the list fall within one update.
        StringsUpdate update(*strings);
        Guarded(instance, path, [&] { strings->Clear(); });
        while (Peek() != vaNull) {
            const Value v = ReadValue();
            if (v.Type != vaString && v.Type != vaLString)
                PropertyError(instance, path, "Invalid property value");
            Guarded(instance, path, [&] { strings->Add(v.Text); });
        }
        Byte();
        return;
    }
    const TPropInfo* p = GetPropInfo(target->ClassType(), last);
    if (!p || !Streamed(*p, target->ClassType())) {
        ReadValue();  // a value that cannot be read is the format's error
        PropertyError(instance, path, "Property " + last + " does not exist");
    }
    steps.push_back(last);
    if (p->Kind == TTypeKind::tkClass)
        ReadClassValue(instance, *target, *p, std::move(steps), depth);
    else
        ReadPlainValue(instance, *target, *p, path);
}

void TReader::ReadPlainValue(TComponent& instance, TPersistent& target, const TPropInfo& p, const std::string& path)
{
    const Value v = ReadValue();
    TPropValue value;
    const bool number = IsNumber(v.Type);
    const bool text = v.Type == vaString || v.Type == vaLString;
    const bool real = v.Type == vaExtended || v.Type == vaSingle || v.Type == vaDate;
    // Whether the tag suits the kind of property. The value has been consumed either way, and the
    // setter runs only when it fits.
    bool fits;
    if (IsText(p)) {
        fits = text;
        value.Text = v.Text;
    } else if (p.Kind == TTypeKind::tkChar || p.Kind == TTypeKind::tkWChar) {
        fits = text && v.Text.size() == 1;
        // Through uint8_t so that a byte above 127 does not turn negative: 0xE9 becomes 233, not
        // -23.
        value.Ordinal = fits ? uint8_t(v.Text[0]) : 0;
    } else if (p.Kind == TTypeKind::tkFloat) {
        // A float property also takes an integer tag.
        fits = real || number;
        value.Float = real ? v.Float : double(v.Ordinal);
    } else if (IsBoolean(p)) {
        fits = v.Type == vaFalse || v.Type == vaTrue;
        value.Ordinal = v.Ordinal;
    } else {
        // The range covers signed and unsigned 32-bit values alike, from -2147483648 to
        // 4294967295.
        fits = number && v.Ordinal >= INT32_MIN && v.Ordinal <= UINT32_MAX;
        value.Ordinal = v.Ordinal;
    }
    if (!fits)
        PropertyError(instance, path, "Invalid property value");
    Guarded(instance, path, [&] { p.Set(&target, value); });
}

void TReader::ReadClassValue(TComponent& instance, TPersistent& target, const TPropInfo& p,
                             std::vector<std::string> steps, int depth)
{
    const std::string path = Joined(steps);
    // Only looked at, because ReadValue needs the tag of a reference still in the stream.
    const uint8_t type = Peek();
    if (type == vaIdent) {
        fixups_.push_back({&instance, std::move(steps), ReadValue().Text});
        if (fixups_.size() > size_t(MaxItems))
            throw EReadError("Too many references in the stream");
        return;
    }
    if (type == vaNil) {
        Byte();
        Guarded(instance, path, [&] { p.Set(&target, TPropValue{}); });
        return;
    }
    // The collection the object already holds is emptied and refilled in place; it is not replaced
    // by another.
    TPropValue held;
    p.Get(&target, held);
    auto* collection = dynamic_cast<TCollection*>(held.Object);
    if (type != vaCollection || !collection)
        PropertyError(instance, path, "Invalid property value");
    if (++depth >= MaxDepth)
        InvalidFormat();
    Byte();
    CollectionUpdate update(*collection);
    Guarded(instance, path, [&] { collection->Clear(); });
    while (Peek() != vaNull) {
        if (IsNumber(TValueType(Peek())))
            ReadValue();  // the item's order, which is its place here
        if (Byte() != vaList)
            PropertyError(instance, path, "Invalid property value");
        Made(items_, MaxItems, "collection items");
        TCollectionItem* item = nullptr;
        Guarded(instance, path, [&] { item = collection->Add(); });
        // A new item may get the address of one freed earlier in this read. The new serial then
        // overwrites the old, so a fixup for the freed item no longer matches.
        itemSerials_[item] = ++serial_;
        std::vector<std::string> at = steps;
        // Each item gets its own copy of the steps; the very first item read in a stream adds
        // #0:1.
        at.push_back("#" + std::to_string(collection->Count() - 1) + ":" + std::to_string(serial_));
        while (Peek() != vaNull)
            ReadProperty(instance, *item, at, ShortString(), depth);
        Byte();
    }
    Byte();
}

// ---- references ----

namespace {

// Panel1.Label1 finds Panel1 among the root's components, then Label1 among those Panel1 owns. The
// first part may also be the root's own name, but an owned component of that name comes first.
TComponent* Resolve(TComponent& root, const std::string& name)
{
    if (SameText(name, "Owner"))
        return &root;
    const size_t dot = name.find('.');
    const std::string first = name.substr(0, dot);
    TComponent* found = root.FindComponent(first);
    if (!found && !first.empty() && SameText(root.Name(), first))
        found = &root;
    if (dot == std::string::npos || !found)
        return found;
    return found->FindComponent(name.substr(dot + 1));
}

} // namespace

void TReader::ResolveFixups()
{
    for (const Fixup& f : fixups_) {
        TComponent* value = Resolve(*root_, f.Name);
        if (!value)
            continue;  // nothing read holds the name: the property stays
        TPersistent* target = f.Component;
        // Stops one short of the end, since the last step is the property to set and not an object
        // to walk through.
        for (size_t i = 0; target && i + 1 < f.Steps.size(); ++i) {
            const std::string& step = f.Steps[i];
            if (step[0] == '#') {
                auto* collection = dynamic_cast<TCollection*>(target);
                const size_t colon = step.find(':');
                // For #2:17 the colon is at 2, so the index is 2 and the serial 17.
                const int index = std::stoi(step.substr(1, colon - 1));
                const uint64_t serial = std::stoull(step.substr(colon + 1));
                target = collection && index < collection->Count() ? collection->Items(index) : nullptr;
                const auto made = itemSerials_.find(target);
                // The index alone is not enough, as another item may stand there by now. A null
                // target is not in the map either, so it also ends here.
                if (made == itemSerials_.end() || made->second != serial)
                    target = nullptr;
            } else {
                // Fetched again rather than remembered, since a setter may have put another object
                // there since the reference was read.
                target = SubObject(*target, step);
            }
        }
        if (!target)
            continue;
        const TPropInfo* p = GetPropInfo(target->ClassType(), f.Steps.back());
        if (!p || p->Kind != TTypeKind::tkClass || !p->Set)
            continue;
        TPropValue v;
        v.Object = value;
        Guarded(*f.Component, Joined(f.Steps), [&] { p->Set(target, v); });
    }
    fixups_.clear();
}

} // namespace rtl
