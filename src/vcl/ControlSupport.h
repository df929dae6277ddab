// Small helpers the control units share: a control by id, checked
// enumeration values, the list index error and the views' image questions.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "vcl/Controls.h"

namespace vcl::support {

// The control of Id as T while it lives and is not put off.
template <class T>
T* Live(rtl::TObjectId id)
{
    auto* c = dynamic_cast<T*>(rtl::FindObject(id));
    return c && !static_cast<const TControl*>(c)->Doomed() ? c : nullptr;
}

// V as an enumeration value up to High; the range error outside.
template <class E>
E EnumIn(int32_t v, E high)
{
    if (v < 0 || v > int32_t(high))
        throw rtl::ERangeError("Range check error");
    return E(v);
}

// The accessors of an image list property.
template <class C, auto Get>
void ImagesOf(const rtl::TObject* self, rtl::TPropValue& v)
{
    v.Object = (static_cast<const C*>(self)->*Get)();
}
template <class C, auto Set>
void SetImagesOf(rtl::TObject* self, const rtl::TPropValue& v)
{
    (static_cast<C*>(self)->*Set)(dynamic_cast<TCustomImageList*>(v.Object));
}
#define KV_IMAGES(Class, Name)                                                                             \
    {#Name, rtl::TTypeKind::tkClass, "TCustomImageList", ::vcl::support::ImagesOf<Class, &Class::Name>, \
     ::vcl::support::SetImagesOf<Class, &Class::Set##Name>}

// Runs Ask on each object of Ids (as T) while View lives, counted as one
// dispatch inside the application's guard and with Asking held; a handler
// may free any of them, the view too. Message pumping stays off.
template <class T, class F>
void AskEach(TControl& View, bool& Asking, const std::vector<rtl::TObjectId>& Ids, F&& Ask)
{
    const rtl::TObjectId self = rtl::FindLiveId(&View);
    TDispatchScope scope;
    TPaintScope hold;
    Asking = true;
    rtl::Application.Guard([&] {
        for (rtl::TObjectId id : Ids) {
            T* object = dynamic_cast<T*>(rtl::FindObject(id));
            if (!object || rtl::FindObject(self) != &View || View.Doomed())
                return;
            Ask(*object);
        }
    });
    if (rtl::FindObject(self) == &View)
        Asking = false;
}

[[noreturn]] inline void ListIndexError(int index)
{
    throw rtl::EListError(rtl::Format("List index out of bounds (%d)", {index}));
}

} // namespace vcl::support
