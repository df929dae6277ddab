// The component writer.
#include <cstring>

#include "rtl/ComponentStreaming.h"
#include "rtl/ComponentStreamingDetail.h"

namespace rtl {

using namespace streaming;

namespace {

// Writes a component and its children to a stream in binary form, leaving out what matches an
// ancestor. WriteDescendent records both roots and emits the signature, then WriteComponent
// recurses through the tree, with properties before children. WriteProperty fetches each value
// with its base, skips the unchanged and picks the encoding. The two roots must be set first,
// since child look-up and ReferenceName compare owners with them.
bool SameValue(const TPropInfo& p, const TPropValue& a, const TPropValue& b)
{
    if (IsText(p))
        return a.Text == b.Text;
    if (p.Kind == TTypeKind::tkFloat)
        return a.Float == b.Float;
    return a.Ordinal == b.Ordinal;
}

[[noreturn]] void WriteFailed() { throw EWriteError("Stream write error"); }

} // namespace

void TWriter::Byte(uint8_t b) { stream_.WriteBuffer(&b, 1); }

void TWriter::ShortString(const std::string& text)
{
    // The length is stored in one byte, so a size of 256 would wrap to 0.
    if (text.size() > 255)
        WriteFailed();
    Byte(uint8_t(text.size()));
    stream_.WriteBuffer(text.data(), int64_t(text.size()));
}

void TWriter::Integer(int64_t v)
{
    // The argument's type decides how many bytes go out, so the casts in the calls below are part
    // of the format.
    const auto raw = [this](auto x) { stream_.WriteBuffer(&x, sizeof x); };
    if (v >= -128 && v <= 127) {
        Byte(vaInt8);
        raw(int8_t(v));
    } else if (v >= -32768 && v <= 32767) {
        // For example, 200 is above 127 and lands here: a tag and two bytes.
        Byte(vaInt16);
        raw(int16_t(v));
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
        Byte(vaInt32);
        raw(int32_t(v));
    } else {
        Byte(vaInt64);
        raw(v);
    }
}

void TWriter::Text(const std::string& text)
{
    if (text.size() <= 255) {
        Byte(vaString);
        ShortString(text);
        return;
    }
    if (text.size() > size_t(TReader::MaxText))
        WriteFailed();
    Byte(vaLString);
    const int32_t size = int32_t(text.size());
    stream_.WriteBuffer(&size, sizeof size);
    stream_.WriteBuffer(text.data(), int64_t(text.size()));
}

void TWriter::Float(double v)
{
    Byte(vaExtended);
    const long double x = v;
    uint8_t bytes[sizeof(long double)];
    std::memcpy(bytes, &x, sizeof x);
    // On x86 the 80-bit value fills the first 10 bytes; the rest of the long double is padding.
    stream_.WriteBuffer(bytes, 10);
}

void TWriter::WriteDescendent(const TComponent& Root, const TComponent* Ancestor)
{
    root_ = &Root;
    ancestorRoot_ = Ancestor;
    stream_.WriteBuffer(Signature, 4);
    WriteComponent(Root, Ancestor, 0);
}

void TWriter::WriteComponent(const TComponent& instance, const TComponent* ancestor, int depth)
{
    // What the reader would refuse is not written.
    if (depth >= TReader::MaxDepth)
        WriteFailed();
    if (ancestor)
        Byte(0xF0 | ffInherited);
    ShortString(instance.ClassName());
    ShortString(instance.Name());
    WriteProperties(instance, ancestor, "", depth);
    // Ends the property list. It is written even after no properties, as is the one that closes
    // the children, so that the nesting can be followed.
    Byte(vaNull);
    instance.GetChildren(
        [&](TComponent* child) {
            // A child owned by the root is looked up in the root's ancestor, however deep it sits;
            // others use their parent's ancestor. With no match it is written as new, without the
            // inherited prefix.
            const TComponent* in = child->Owner() == root_ ? ancestorRoot_ : ancestor;
            WriteComponent(*child, in ? in->FindComponent(child->Name()) : nullptr, depth + 1);
        },
        root_);
    Byte(vaNull);
}

void TWriter::WriteProperties(const TPersistent& instance, const TPersistent* ancestor, const std::string& prefix,
                              int depth)
{
    if (depth >= TReader::MaxDepth)
        WriteFailed();
    // The ancestor counts for a property when its class gives the very same TPropInfo; otherwise
    // p.Get would be applied to an object that may lack it.
    for (const TPropInfo* p : PropertiesOf(instance.ClassType()))
        WriteProperty(instance, *p, ancestor && GetPropInfo(ancestor->ClassType(), p->Name) == p ? ancestor : nullptr,
                      prefix, depth);
}

void TWriter::WriteProperty(const TPersistent& instance, const TPropInfo& p, const TPersistent* ancestor,
                            const std::string& prefix, int depth)
{
    TPropValue value, base;
    p.Get(&instance, value);
    // Without an ancestor, base stays as constructed and serves as the default to compare with.
    if (ancestor)
        p.Get(ancestor, base);
    const std::string name = prefix + p.Name;
    if (p.Kind != TTypeKind::tkClass) {
        if (SameValue(p, value, base))
            return;
        ShortString(name);
        if (IsText(p))
            Text(value.Text);
        else if (p.Kind == TTypeKind::tkChar || p.Kind == TTypeKind::tkWChar)
            Text(std::string(1, char(value.Ordinal)));
        else if (p.Kind == TTypeKind::tkFloat)
            Float(value.Float);
        else if (IsBoolean(p))
            Byte(value.Ordinal ? vaTrue : vaFalse);
        else
            Integer(value.Ordinal);
        return;
    }

    auto* baseObject = dynamic_cast<const TPersistent*>(base.Object);
    if (!value.Object) {
        // An explicit nil is needed to override a component the ancestor refers to; otherwise the
        // property is left out.
        if (dynamic_cast<const TComponent*>(baseObject)) {
            ShortString(name);
            Byte(vaNil);
        }
        return;
    }
    // The TPersistent test must stay last, as it would also match the kinds handled before it.
    if (const auto* component = dynamic_cast<const TComponent*>(value.Object)) {
        const std::string reference = ReferenceName(*component);
        const auto* baseComponent = dynamic_cast<const TComponent*>(baseObject);
        // Names are compared too, because the ancestor's tree has its own objects: Button1 in both
        // counts as unchanged.
        if (reference.empty() || baseComponent == component ||
            (baseComponent && SameText(baseComponent->Name(), component->Name())))
            return;
        ShortString(name);
        Byte(vaIdent);
        ShortString(reference);
    } else if (const auto* strings = dynamic_cast<const TStrings*>(value.Object)) {
        const auto* baseStrings = dynamic_cast<const TStrings*>(baseObject);
        // A list emptied since the ancestor is still written, with no items.
        if (baseStrings ? baseStrings->Equals(*strings) : strings->Count() == 0)
            return;
        ShortString(name + ".Strings");
        Byte(vaList);
        for (int i = 0; i < strings->Count(); ++i)
            Text(strings->Get(i));
        Byte(vaNull);
    } else if (const auto* collection = dynamic_cast<const TCollection*>(value.Object)) {
        if (const auto* baseCollection = dynamic_cast<const TCollection*>(baseObject)) {
            TMemoryStream mine, theirs;
            TWriter a(mine), b(theirs);
            // Each scratch writer gets its own tree's root, so equal references come out as equal
            // bytes.
            a.root_ = root_;
            b.root_ = ancestorRoot_;
            a.WriteCollection(*collection, depth);
            b.WriteCollection(*baseCollection, depth);
            if (mine.Size() == theirs.Size() && (mine.Size() == 0 ||
                                                 std::memcmp(mine.Memory(), theirs.Memory(), size_t(mine.Size())) == 0))
                return;
        } else if (collection->Count() == 0) {
            return;
        }
        ShortString(name);
        WriteCollection(*collection, depth);
    } else if (const auto* nested = dynamic_cast<const TPersistent*>(value.Object)) {
        // Nested properties are flattened into dotted names, such as Font.Size, with no end mark.
        WriteProperties(*nested, baseObject && baseObject->ClassType() == nested->ClassType() ? baseObject : nullptr,
                        name + ".", depth + 1);
    }
}

void TWriter::WriteCollection(const TCollection& value, int depth)
{
    // Checked here because an empty collection never reaches the test in WriteProperties.
    if (depth + 1 >= TReader::MaxDepth)
        WriteFailed();
    Byte(vaCollection);
    for (int i = 0; i < value.Count(); ++i) {
        Byte(vaList);
        // Items have no ancestor: a changed collection is stored whole.
        WriteProperties(*value.Items(i), nullptr, "", depth + 1);
        Byte(vaNull);
    }
    Byte(vaNull);
}

// An empty result makes WriteProperty leave the reference out.
std::string TWriter::ReferenceName(const TComponent& value) const
{
    // Only names the reader finds again in what it reads: a component
    // outside the root's tree, or one whose name is the root's word, is left.
    if (&value == root_)
        return "Owner";
    if (value.Name().empty() || SameText(value.Name(), "Owner"))
        return {};
    if (value.Owner() == root_)
        return value.Name();
    // Label1 owned by Frame1, itself owned by the root, gives Frame1.Label1; deeper ownership
    // gives nothing.
    if (value.Owner() && value.Owner()->Owner() == root_ && !value.Owner()->Name().empty())
        return value.Owner()->Name() + "." + value.Name();
    return {};
}

} // namespace rtl
