// What the component writer and reader share: the value tags of the format
// and which published properties travel.
#pragma once

#include <limits>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace rtl::streaming {

enum TValueType : uint8_t {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue,
    vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64
};

// Flags in the prefix byte 0xF0 | flags before a component's class name: it
// is found in the ancestor (and read into the one already there), its
// place among its siblings follows as an integer, it is inline.
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

inline constexpr char Signature[4] = {'T', 'P', 'F', '0'};

static_assert(std::numeric_limits<long double>::digits == 64, "floats travel as 80-bit extended values");

[[noreturn]] inline void InvalidFormat() { throw EFilerError("Invalid stream format"); }

inline bool IsBoolean(const TPropInfo& p) { return p.TypeName && SameText(p.TypeName, "Boolean"); }

inline bool IsText(const TPropInfo& p)
{
    return p.Kind == TTypeKind::tkString || p.Kind == TTypeKind::tkLString || p.Kind == TTypeKind::tkWString;
}

// Whether property P of an object of class Cls travels: readable, writable,
// Stored, of a kind the format carries; a component's Name is its header's.
inline bool Streamed(const TPropInfo& p, TClass cls)
{
    using K = TTypeKind;
    if (!p.Get || !p.Set || !p.Stored)
        return false;
    if (SameText(p.Name, "Name") && TObject::ClassInheritsFrom(cls, TComponent::StaticClass()))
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
    case K::tkClass:
        return true;
    default:
        return false;
    }
}

// The published properties of Cls that travel, the root class's first.
inline std::vector<const TPropInfo*> PropertiesOf(TClass cls)
{
    std::vector<TClass> chain;
    for (TClass c = cls; c; c = c->Parent)
        chain.push_back(c);
    std::vector<const TPropInfo*> props;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const TPropInfo& p : (*it)->Properties)
            if (Streamed(p, cls) && GetPropInfo(cls, p.Name) == &p)
                props.push_back(&p);
    return props;
}

} // namespace rtl::streaming
