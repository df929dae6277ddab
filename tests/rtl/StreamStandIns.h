// Stand-ins of the library's streamed shapes, for the component reader's
// tests and fuzzer: a gadget with a value of every kind the format carries
// (texts, floats, a character, a Boolean, a string list, a collection whose
// items refer to components, a nested persistent, a reference).
#pragma once

#include <cstdint>
#include <string>

#include "rtl/ComponentStreaming.h"

namespace streamtest {

using namespace rtl;

// The cast is unchecked, so self must really be a C. The accessors below name the class in whose
// table they stand.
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

// Component references are kept by live id, as the controls keep theirs.
inline TComponent* Held(TObjectId id) { return dynamic_cast<TComponent*>(FindObject(id)); }

// A persistent with properties of its own, held by a gadget.
class TStyle : public TPersistent {
    RTL_CLASS_PUBLISHED(TStyle, TPersistent)
public:
    static TPropertyTable PublishedProperties()
    {
        // Each entry has a getter and a setter, which pass the value in the field of v that suits
        // its kind: Text, Ordinal, Float or Object. Points divides whole numbers and so loses
        // detail: Size 12 gives 9 and 9 gives 12 again, but Size 10 gives 7 and 7 gives 9. Storing
        // it as well could overwrite an exact Size with a rounded one, hence the closing false.
        static const TPropInfo props[] = {
            {"Name", TTypeKind::tkLString, "String", [](const TObject* s, TPropValue& v) { v.Text = Of<TStyle>(s).Name; },
             [](TObject* s, const TPropValue& v) { Of<TStyle>(s).Name = v.Text; }},
            {"Size", TTypeKind::tkInteger, "Integer", [](const TObject* s, TPropValue& v) { v.Ordinal = Of<TStyle>(s).Size; },
             [](TObject* s, const TPropValue& v) { Of<TStyle>(s).Size = int32_t(v.Ordinal); }},
            // Derived from Size: not stored.
            {"Points", TTypeKind::tkInteger, "Integer",
             [](const TObject* s, TPropValue& v) { v.Ordinal = Of<TStyle>(s).Size * 3 / 4; },
             [](TObject* s, const TPropValue& v) { Of<TStyle>(s).Size = int32_t(v.Ordinal * 4 / 3); }, false},
            {"Bold", TTypeKind::tkEnumeration, "Boolean",
             [](const TObject* s, TPropValue& v) { v.Ordinal = Of<TStyle>(s).Bold; },
             [](TObject* s, const TPropValue& v) { Of<TStyle>(s).Bold = v.Ordinal != 0; }},
        };
        // props is static, so its entries outlast the call and the returned table may refer to
        // them.
        return props;
    }
    std::string Name;
    int32_t Size = 0;
    bool Bold = false;
};

class TColumn : public TCollectionItem {
    RTL_CLASS_PUBLISHED(TColumn, TCollectionItem)
public:
    static TPropertyTable PublishedProperties()
    {
        // Target travels as an object but is kept as an id: the setter registers the component and
        // stores the id, and the getter looks it up through Held, which gives null when the id no
        // longer leads to a component.
        static const TPropInfo props[] = {
            {"Caption", TTypeKind::tkLString, "String",
             [](const TObject* s, TPropValue& v) { v.Text = Of<TColumn>(s).Caption; },
             [](TObject* s, const TPropValue& v) { Of<TColumn>(s).Caption = v.Text; }},
            {"Width", TTypeKind::tkInteger, "Integer",
             [](const TObject* s, TPropValue& v) { v.Ordinal = Of<TColumn>(s).Width; },
             [](TObject* s, const TPropValue& v) { Of<TColumn>(s).Width = int32_t(v.Ordinal); }},
            {"Target", TTypeKind::tkClass, "TComponent",
             [](const TObject* s, TPropValue& v) { v.Object = Held(Of<TColumn>(s).Target); },
             [](TObject* s, const TPropValue& v) { Of<TColumn>(s).Target = RegisterObject(v.Object); }},
        };
        return props;
    }
    std::string Caption;
    int32_t Width = 0;
    // Not to be read as a component directly; go through Held. It is 0 until a target is set.
    TObjectId Target = 0;
};

// A component with a value of every kind the format carries.
class TGadget : public TComponent {
    RTL_CLASS_PUBLISHED(TGadget, TComponent)
public:
    static TPropertyTable PublishedProperties()
    {
        // Letter passes through uint8_t so that a character above 127 stays positive where char is
        // signed: byte 0xE9 gives 233, not -23. Lines, Columns and Style hand out the address of
        // the gadget's own member, which the caller must not free. The setter of Style does
        // nothing, so a style changes through the properties of the object its getter returns, not
        // by assigning another one.
        static const TPropInfo props[] = {
            {"Caption", TTypeKind::tkLString, "String",
             [](const TObject* s, TPropValue& v) { v.Text = Of<TGadget>(s).Caption; },
             [](TObject* s, const TPropValue& v) { Of<TGadget>(s).Caption = v.Text; }},
            {"Ratio", TTypeKind::tkFloat, "Double", [](const TObject* s, TPropValue& v) { v.Float = Of<TGadget>(s).Ratio; },
             [](TObject* s, const TPropValue& v) { Of<TGadget>(s).Ratio = v.Float; }},
            {"Letter", TTypeKind::tkChar, "Char",
             [](const TObject* s, TPropValue& v) { v.Ordinal = uint8_t(Of<TGadget>(s).Letter); },
             [](TObject* s, const TPropValue& v) { Of<TGadget>(s).Letter = char(v.Ordinal); }},
            {"Flag", TTypeKind::tkEnumeration, "Boolean",
             [](const TObject* s, TPropValue& v) { v.Ordinal = Of<TGadget>(s).Flag; },
             [](TObject* s, const TPropValue& v) { Of<TGadget>(s).Flag = v.Ordinal != 0; }},
            {"Lines", TTypeKind::tkClass, "TStrings",
             [](const TObject* s, TPropValue& v) { v.Object = &const_cast<TGadget&>(Of<TGadget>(s)).Lines; },
             [](TObject* s, const TPropValue& v) {
                 // A null or an object of another class fails the cast and leaves Lines as it was.
                 // Otherwise the contents are assigned, and the gadget keeps its own list object.
                 if (auto* l = dynamic_cast<TStrings*>(v.Object))
                     Of<TGadget>(s).Lines.Assign(*l);
             }},
            {"Columns", TTypeKind::tkClass, "TCollection",
             [](const TObject* s, TPropValue& v) { v.Object = &const_cast<TGadget&>(Of<TGadget>(s)).Columns; },
             [](TObject* s, const TPropValue& v) {
                 // The same guard as for Lines: Columns stays untouched unless a collection is
                 // passed.
                 if (auto* c = dynamic_cast<TCollection*>(v.Object))
                     Of<TGadget>(s).Columns.Assign(*c);
             }},
            {"Style", TTypeKind::tkClass, "TStyle",
             [](const TObject* s, TPropValue& v) { v.Object = &const_cast<TGadget&>(Of<TGadget>(s)).Style; },
             [](TObject*, const TPropValue&) {}},
            {"Buddy", TTypeKind::tkClass, "TComponent",
             [](const TObject* s, TPropValue& v) { v.Object = Held(Of<TGadget>(s).Buddy); },
             [](TObject* s, const TPropValue& v) { Of<TGadget>(s).Buddy = RegisterObject(v.Object); }},
        };
        return props;
    }
    using TComponent::TComponent;

    std::string Caption;
    double Ratio = 0;
    char Letter = 0;
    bool Flag = false;
    TStringList Lines;
    // The item class is fixed here, when the gadget is made.
    TCollection Columns{TColumn::StaticClass()};
    // Held by value, so an address taken by the getter is valid just as long as the gadget lives.
    TStyle Style;
    // An id like TColumn's Target, so a gadget does not own its buddy or keep it alive.
    TObjectId Buddy = 0;
};

} // namespace streamtest
