// Shared by the second set of common controls: published property entries
// over member functions and event slots, and the dispatch of a widget's
// signal into a control by its id.
#pragma once

#include <deque>
#include <initializer_list>
#include <vector>

#include "rtl/Application.h"
#include "rtl/Methods.h"
#include "vcl/ComCtrlsRich.h"

namespace vcl::comctl {

using rtl::TObject;
using rtl::TPropInfo;
using rtl::TPropValue;
using rtl::TTypeKind;

template <class C, auto Get>
void Ord(const TObject* s, TPropValue& v)
{
    v.Ordinal = int64_t((const_cast<C*>(static_cast<const C*>(s))->*Get)());
}
template <class C, auto Set>
void SetOrd(TObject* s, const TPropValue& v)
{
    (static_cast<C*>(s)->*Set)(int32_t(v.Ordinal));
}
template <class C, auto Get>
void Flag(const TObject* s, TPropValue& v)
{
    v.Ordinal = (static_cast<const C*>(s)->*Get)() ? 1 : 0;
}
template <class C, auto Set>
void SetFlag(TObject* s, const TPropValue& v)
{
    (static_cast<C*>(s)->*Set)(v.Ordinal != 0);
}
template <class C, auto Get>
void Str(const TObject* s, TPropValue& v)
{
    v.Text = (static_cast<const C*>(s)->*Get)();
}
template <class C, auto Set>
void SetStr(TObject* s, const TPropValue& v)
{
    (static_cast<C*>(s)->*Set)(v.Text);
}
template <class C, TEventSlot C::*M>
void Ev(const TObject* s, TPropValue& v)
{
    v.Object = (static_cast<const C*>(s)->*M).Get();
}
template <class C, TEventSlot C::*M>
void SetEv(TObject* s, const TPropValue& v)
{
    (static_cast<C*>(s)->*M).Set(v.Object);
}

// The control catalogue's entries Names followed by Own, kept for the run.
inline rtl::TPropertyTable Join(std::initializer_list<const char*> names, std::initializer_list<TPropInfo> own)
{
    static std::deque<std::vector<TPropInfo>> tables;
    const rtl::TPropertyTable common = PickControlProperties(names);
    std::vector<TPropInfo>& table = tables.emplace_back(common.begin(), common.end());
    table.insert(table.end(), own.begin(), own.end());
    return table;
}

// Runs F on the object of Id inside the application's guard, the dispatch
// counted; nothing when it is gone.
template <class T, class F>
void Dispatch(rtl::TObjectId id, F&& f)
{
    TDispatchScope scope;
    rtl::Application.Guard([&] {
        if (auto* t = dynamic_cast<T*>(rtl::FindObject(id)))
            f(*t);
    });
}

// Fires a notify event's handler, when one is set.
inline void Notify(const TEventSlot& slot, rtl::TObject* sender)
{
    if (auto* m = slot.As<rtl::TNotifyMethod>())
        m->Notify(sender);
}

// Byte-sized ordinal within 0 .. High; the range error outside.
int32_t Within(int32_t v, int32_t low, int32_t high);

} // namespace vcl::comctl

#define KV_ORD(C, Name, Type, Get, Set) \
    {Name, rtl::TTypeKind::tkInteger, Type, comctl::Ord<C, &C::Get>, comctl::SetOrd<C, &C::Set>}
#define KV_ENUM(C, Name, Type, Get, Set) \
    {Name, rtl::TTypeKind::tkEnumeration, Type, comctl::Ord<C, &C::Get>, comctl::SetOrd<C, &C::Set>}
#define KV_FLAG(C, Name, Get, Set) \
    {Name, rtl::TTypeKind::tkEnumeration, "Boolean", comctl::Flag<C, &C::Get>, comctl::SetFlag<C, &C::Set>}
#define KV_STR(C, Name, Get, Set) \
    {Name, rtl::TTypeKind::tkLString, "String", comctl::Str<C, &C::Get>, comctl::SetStr<C, &C::Set>}
#define KV_EV(C, Name, Type) {#Name, rtl::TTypeKind::tkMethod, Type, comctl::Ev<C, &C::Name>, comctl::SetEv<C, &C::Name>}
