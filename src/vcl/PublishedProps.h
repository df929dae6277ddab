// Accessors of published properties over a class's getters and setters:
// ordinals, flags, texts, string lists (assigned by copy), graphics objects
// and event slots.
#pragma once

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "vcl/StdCtrls.h"

namespace vcl::props {

using rtl::TObject;
using rtl::TPropValue;

// The cast is unchecked, so a row built for C may stand only in the property table of C or of a
// class derived from it.
template <class C>
C* Of(TObject* self) { return static_cast<C*>(self); }
// Drops the const so that Get may also name a non-const getter, such as one that returns an owned
// sub-object by reference.
template <class C>
C* Of(const TObject* self) { return const_cast<C*>(static_cast<const C*>(self)); }

template <class C, auto Get>
void Ordinal(const TObject* self, TPropValue& v) { v.Ordinal = int64_t((Of<C>(self)->*Get)()); }
// The value is cut to 32 bits and must then convert implicitly to the setter's parameter: an
// integer type works, an enumeration type does not compile.
template <class C, auto Set>
void SetOrdinal(TObject* self, const TPropValue& v) { (Of<C>(self)->*Set)(int32_t(v.Ordinal)); }
template <class C, auto Get>
void Flag(const TObject* self, TPropValue& v) { v.Ordinal = (Of<C>(self)->*Get)() ? 1 : 0; }
template <class C, auto Set>
void SetFlag(TObject* self, const TPropValue& v) { (Of<C>(self)->*Set)(v.Ordinal != 0); }
template <class C, auto Get>
void Text(const TObject* self, TPropValue& v) { v.Text = (Of<C>(self)->*Get)(); }
template <class C, auto Set>
void SetText(TObject* self, const TPropValue& v) { (Of<C>(self)->*Set)(v.Text); }
// An owned sub-object (a string list, a brush): read as the object, written by Assign.
template <class C, auto Get>
void Object(const TObject* self, TPropValue& v) { v.Object = &(Of<C>(self)->*Get)(); }
// No object is the library's nil-assignment error, another class the invalid typecast.
template <class C, class T, auto Get>
void SetObject(TObject* self, const TPropValue& v)
{
    // Taken before the nil check because the error text needs the target's class name.
    auto& target = (Of<C>(self)->*Get)();
    if (!v.Object)
        throw rtl::EConvertError("Cannot assign a nil to a " + target.ClassName());
    // A class derived from T passes too, so a TStrings row accepts every kind of string list.
    auto* src = dynamic_cast<T*>(v.Object);
    if (!src)
        throw rtl::EInvalidCast("Invalid class typecast");
    // The target stays the same object, so pointers to it held elsewhere remain good after the
    // write.
    target.Assign(*src);
}
// Slot is a pointer to a data member, not to a getter; that member must offer Get and Set over an
// object.
template <class C, auto Slot>
void Event(const TObject* self, TPropValue& v) { v.Object = (Of<C>(self)->*Slot).Get(); }
template <class C, auto Slot>
void SetEvent(TObject* self, const TPropValue& v) { (Of<C>(self)->*Slot).Set(v.Object); }

} // namespace vcl::props

#define KV_ORD(C, Name, Type, Get, Set) \
    rtl::TPropInfo{Name, rtl::TTypeKind::tkEnumeration, Type, vcl::props::Ordinal<C, Get>, vcl::props::SetOrdinal<C, Set>}
#define KV_INT(C, Name, Get, Set) \
    rtl::TPropInfo{Name, rtl::TTypeKind::tkInteger, "Integer", vcl::props::Ordinal<C, Get>, vcl::props::SetOrdinal<C, Set>}
#define KV_BOOL(C, Name, Get, Set) \
    rtl::TPropInfo{Name, rtl::TTypeKind::tkEnumeration, "Boolean", vcl::props::Flag<C, Get>, vcl::props::SetFlag<C, Set>}
#define KV_STR(C, Name, Get, Set) \
    rtl::TPropInfo{Name, rtl::TTypeKind::tkLString, "String", vcl::props::Text<C, Get>, vcl::props::SetText<C, Set>}
// Get serves both directions, since a write assigns into the object the getter returns; hence
// there is no setter argument.
#define KV_OBJ(C, Name, TypeName, T, Get) \
    rtl::TPropInfo{Name, rtl::TTypeKind::tkClass, TypeName, vcl::props::Object<C, Get>, vcl::props::SetObject<C, T, Get>}
#define KV_LIST(C, Name, Get) KV_OBJ(C, Name, "TStrings", rtl::TStrings, Get)
#define KV_EV(C, Name, Type, Slot) \
    rtl::TPropInfo{Name, rtl::TTypeKind::tkMethod, Type, vcl::props::Event<C, Slot>, vcl::props::SetEvent<C, Slot>}
