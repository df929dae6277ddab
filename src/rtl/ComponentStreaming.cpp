#include "rtl/ComponentStreaming.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "rtl/SysUtils.h"

namespace rtl {

namespace {

enum TValueType : uint8_t {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue,
    vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64
};

constexpr char Signature[4] = {'T', 'P', 'F', '0'};
// Owned components nest at most this deep in what is read.
constexpr int MaxDepth = 64;
// A text read may be at most this long.
constexpr int32_t MaxText = 1 << 24;
constexpr uint16_t RT_RCDATA = 10;
constexpr uint16_t ResourceFlags = 0x1030;

static_assert(std::numeric_limits<long double>::digits == 64, "floats travel as 80-bit extended values");

[[noreturn]] void InvalidFormat() { throw EFilerError("Invalid stream format"); }

// ---- writing ----

class Writer {
public:
    explicit Writer(TStream& s) : S(s) {}

    void Byte(uint8_t b) { S.WriteBuffer(&b, 1); }
    template <class T>
    void Raw(T v)
    {
        S.WriteBuffer(&v, sizeof v);
    }
    void ShortString(const std::string& text)
    {
        if (text.size() > 255)
            throw EWriteError("Stream write error");
        Byte(uint8_t(text.size()));
        S.WriteBuffer(text.data(), int64_t(text.size()));
    }
    void Integer(int64_t v)
    {
        if (v >= -128 && v <= 127) {
            Byte(vaInt8);
            Raw(int8_t(v));
        } else if (v >= -32768 && v <= 32767) {
            Byte(vaInt16);
            Raw(int16_t(v));
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            Byte(vaInt32);
            Raw(int32_t(v));
        } else {
            Byte(vaInt64);
            Raw(v);
        }
    }
    void Text(const std::string& text)
    {
        if (text.size() <= 255) {
            Byte(vaString);
            ShortString(text);
            return;
        }
        if (text.size() > size_t(MaxText))
            throw EWriteError("Stream write error");
        Byte(vaLString);
        Raw(int32_t(text.size()));
        S.WriteBuffer(text.data(), int64_t(text.size()));
    }
    void Float(double v)
    {
        Byte(vaExtended);
        const long double x = v;
        uint8_t bytes[sizeof(long double)];
        std::memcpy(bytes, &x, sizeof x);
        S.WriteBuffer(bytes, 10);
    }

    TStream& S;
};

bool IsBoolean(const TPropInfo& p) { return p.TypeName && SameText(p.TypeName, "Boolean"); }

bool Streamed(const TPropInfo& p)
{
    using K = TTypeKind;
    if (!p.Get || !p.Set || SameText(p.Name, "Name"))
        return false;
    switch (p.Kind) {
    case K::tkInteger:
    case K::tkChar:
    case K::tkWChar:
    case K::tkEnumeration:
    case K::tkSet:
    case K::tkFloat:
    case K::tkString:
    case K::tkLString:
    case K::tkWString:
        return true;
    default:
        return false;
    }
}

bool IsText(const TPropInfo& p)
{
    return p.Kind == TTypeKind::tkString || p.Kind == TTypeKind::tkLString || p.Kind == TTypeKind::tkWString;
}

bool SameValue(const TPropInfo& p, const TPropValue& a, const TPropValue& b)
{
    if (IsText(p))
        return a.Text == b.Text;
    if (p.Kind == TTypeKind::tkFloat)
        return a.Float == b.Float;
    return a.Ordinal == b.Ordinal;
}

// The published properties of Cls, the root class's first.
std::vector<const TPropInfo*> PropertiesOf(TClass cls)
{
    std::vector<TClass> chain;
    for (; cls; cls = cls->Parent)
        chain.push_back(cls);
    std::vector<const TPropInfo*> props;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const TPropInfo& p : (*it)->Properties)
            if (Streamed(p) && GetPropInfo(chain.front(), p.Name) == &p)
                props.push_back(&p);
    return props;
}

void WriteProperties(Writer& w, const TComponent& instance, const TComponent* ancestor)
{
    for (const TPropInfo* p : PropertiesOf(instance.ClassType())) {
        TPropValue value, base;
        p->Get(&instance, value);
        if (ancestor && GetPropInfo(ancestor->ClassType(), p->Name) == p)
            p->Get(ancestor, base);
        if (SameValue(*p, value, base))
            continue;
        w.ShortString(p->Name);
        if (IsText(*p))
            w.Text(value.Text);
        else if (p->Kind == TTypeKind::tkChar || p->Kind == TTypeKind::tkWChar)
            w.Text(std::string(1, char(value.Ordinal)));
        else if (p->Kind == TTypeKind::tkFloat)
            w.Float(value.Float);
        else if (IsBoolean(*p))
            w.Byte(value.Ordinal ? vaTrue : vaFalse);
        else
            w.Integer(value.Ordinal);
    }
    w.Byte(vaNull);
}

void WriteData(Writer& w, const TComponent& instance, const TComponent* ancestor)
{
    w.ShortString(instance.ClassName());
    w.ShortString(instance.Name());
    WriteProperties(w, instance, ancestor);
    for (int i = 0; i < instance.ComponentCount(); ++i) {
        const TComponent* child = instance.Components(i);
        const TComponent* childAncestor = ancestor ? ancestor->FindComponent(child->Name()) : nullptr;
        WriteData(w, *child, childAncestor);
    }
    w.Byte(vaNull);
}

// Runs Body between a resource header and its patched size.
template <class Body>
void WithResourceHeader(TStream& s, const std::string& resName, Body body)
{
    Writer w(s);
    w.Byte(0xFF);
    w.Raw(RT_RCDATA);
    for (char c : UpperCase(resName))
        if (c != '\0')
            w.Byte(uint8_t(c));
    w.Byte(0);
    w.Raw(ResourceFlags);
    const int64_t sizeAt = s.Position();
    w.Raw(int32_t(0));
    const int64_t start = s.Position();
    body();
    const int64_t end = s.Position();
    if (end - start > INT32_MAX)
        throw EWriteError("Stream write error");
    s.SetPosition(sizeAt);
    w.Raw(int32_t(end - start));
    s.SetPosition(end);
}

// ---- reading ----

class Reader {
public:
    explicit Reader(TStream& s) : S(s) {}

    template <class T>
    T Raw()
    {
        T v;
        S.ReadBuffer(&v, sizeof v);
        return v;
    }
    uint8_t Byte() { return Raw<uint8_t>(); }
    std::string Bytes(int64_t count)
    {
        if (count < 0 || count > MaxText || count > S.Size() - S.Position())
            InvalidFormat();
        std::string text(size_t(count), '\0');
        S.ReadBuffer(text.data(), count);
        return text;
    }
    std::string ShortString() { return Bytes(Byte()); }
    // The next byte without taking it.
    uint8_t Peek()
    {
        const uint8_t b = Byte();
        S.Seek(-1, soFromCurrent);
        return b;
    }

    struct Value {
        TValueType Type;
        int64_t Ordinal = 0;
        double Float = 0;
        std::string Text;
    };
    Value ReadValue()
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
        case vaString:
        case vaIdent: v.Text = ShortString(); break;
        case vaLString: v.Text = Bytes(Raw<int32_t>()); break;
        case vaExtended: {
            uint8_t bytes[sizeof(long double)] = {};
            S.ReadBuffer(bytes, 10);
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

    TStream& S;
};

void ReadProperty(Reader& r, TComponent& instance, const std::string& name)
{
    const TPropInfo* p = GetPropInfo(instance.ClassType(), name);
    const Reader::Value v = r.ReadValue();
    if (!p || !Streamed(*p))
        throw EReadError("Error reading " + instance.Name() + "." + name + ": Property " + name + " does not exist");
    TPropValue value;
    const bool number = v.Type == vaInt8 || v.Type == vaInt16 || v.Type == vaInt32 || v.Type == vaInt64;
    const bool text = v.Type == vaString || v.Type == vaLString;
    const bool real = v.Type == vaExtended || v.Type == vaSingle || v.Type == vaDate;
    bool fits;
    if (IsText(*p)) {
        fits = text;
        value.Text = v.Text;
    } else if (p->Kind == TTypeKind::tkChar || p->Kind == TTypeKind::tkWChar) {
        fits = text && v.Text.size() == 1;
        value.Ordinal = fits ? uint8_t(v.Text[0]) : 0;
    } else if (p->Kind == TTypeKind::tkFloat) {
        fits = real || number;
        value.Float = real ? v.Float : double(v.Ordinal);
    } else if (IsBoolean(*p)) {
        fits = v.Type == vaFalse || v.Type == vaTrue;
        value.Ordinal = v.Ordinal;
    } else {
        fits = number && v.Ordinal >= INT32_MIN && v.Ordinal <= UINT32_MAX;
        value.Ordinal = v.Ordinal;
    }
    if (!fits)
        throw EReadError("Error reading " + instance.Name() + "." + name + ": Invalid property value");
    p->Set(&instance, value);
}

void ReadData(Reader& r, TComponent& instance, int depth)
{
    r.ShortString();  // the class, which made the instance or is the caller's
    instance.SetName(r.ShortString());
    while (r.Peek() != vaNull)
        ReadProperty(r, instance, r.ShortString());
    r.Byte();
    while (r.Peek() != vaNull) {
        if (depth >= MaxDepth)
            InvalidFormat();
        // The child's class, read ahead of its data.
        const int64_t at = r.S.Position();
        const std::string childClass = r.ShortString();
        r.S.SetPosition(at);
        std::unique_ptr<TPersistent> made(CreateInstance(FindClass(childClass)));
        auto* child = dynamic_cast<TComponent*>(made.get());
        if (!child)
            InvalidFormat();
        ReadData(r, *child, depth + 1);
        instance.InsertComponent(child);
        made.release();
    }
    r.Byte();
}

} // namespace

void WriteComponent(TStream& Stream, TComponent& Instance) { WriteDescendent(Stream, Instance, nullptr); }

void WriteDescendent(TStream& Stream, TComponent& Instance, TComponent* Ancestor)
{
    Writer w(Stream);
    Stream.WriteBuffer(Signature, 4);
    WriteData(w, Instance, Ancestor);
}

void WriteComponentRes(TStream& Stream, const std::string& ResName, TComponent& Instance)
{
    WriteDescendentRes(Stream, ResName, Instance, nullptr);
}

void WriteDescendentRes(TStream& Stream, const std::string& ResName, TComponent& Instance, TComponent* Ancestor)
{
    WithResourceHeader(Stream, ResName, [&] { WriteDescendent(Stream, Instance, Ancestor); });
}

TComponent* ReadComponent(TStream& Stream, TComponent* Instance)
{
    Reader r(Stream);
    char signature[4];
    if (Stream.Read(signature, 4) != 4 || std::memcmp(signature, Signature, 4) != 0)
        InvalidFormat();
    std::unique_ptr<TPersistent> made;
    if (!Instance) {
        const int64_t at = Stream.Position();
        made.reset(CreateInstance(FindClass(r.ShortString())));
        Stream.SetPosition(at);
        Instance = dynamic_cast<TComponent*>(made.get());
        if (!Instance)
            InvalidFormat();
    }
    ReadData(r, *Instance, 0);
    made.release();
    return Instance;
}

void ReadResHeader(TStream& Stream)
{
    Reader r(Stream);
    try {
        if (r.Byte() != 0xFF || r.Raw<uint16_t>() != RT_RCDATA)
            throw EInvalidImage("Invalid stream format");
        for (int n = 0; r.Byte() != 0; ++n)
            if (n > 255)
                throw EInvalidImage("Invalid stream format");
        r.Raw<uint16_t>();
        const int32_t size = r.Raw<int32_t>();
        if (size < 0 || size > Stream.Size() - Stream.Position())
            throw EInvalidImage("Invalid stream format");
    } catch (const EReadError&) {
        throw EInvalidImage("Invalid stream format");
    }
}

TComponent* ReadComponentRes(TStream& Stream, TComponent* Instance)
{
    ReadResHeader(Stream);
    return ReadComponent(Stream, Instance);
}

} // namespace rtl
