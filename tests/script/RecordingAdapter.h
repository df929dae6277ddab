// A registry that records every declaration instead of keeping it: one line
// per declaration, its kind and name (members as Class.Name), and a tally by
// kind. Every declaration kind is overridden, so nothing a binding unit
// declares slips past it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/RAI2Adapter.h"

namespace scripttest {

// Each override boils its call down to a kind and a name and hands them to Add, which writes both
// Seen and Tally. The code pointers, parameter kinds, flags and values that come with a
// declaration are dropped, and no override calls the base class, so nothing recorded here can be
// looked up or run through the inherited registry. Neither container is ever cleared, so one
// adapter accumulates over all the units declared into it; use a fresh one for separate counts.
class TRecordingAdapter : public TRAI2Adapter {
public:
    // Lines stand in call order and duplicates stay: a name declared twice gives two lines and
    // raises its kind's count by two.
    std::vector<std::string> Seen;
    // Declarations by kind, the first word of their lines.
    std::map<std::string, int> Tally;

    void DeclareSourceUnit(const std::string& name, const std::string&, const std::string&, void*) override
    {
        Add("source-unit", name);
    }
    void DeclareExternalUnit(const std::string& name, void*) override { Add("unit", name); }
    // The name comes from the argument, not from cls->Name, so a class declared under a different
    // name is listed under that one, while its members still carry cls->Name.
    void DeclareClass(const std::string&, rtl::TClass, const std::string& name, void*) override { Add("class", name); }
    void DeclareGetter(rtl::TClass cls, const std::string& name, TRAI2GetFunc, int, const TParamKinds&, TVarKind,
                       void*) override
    {
        Add("getter", Member(cls, name));
    }
    // A class member is a getter too, reached through the class as well.
    void DeclareClassGetter(rtl::TClass cls, const std::string& name, TRAI2GetFunc, int, const TParamKinds&,
                            TVarKind, void*) override
    {
        Add("getter", Member(cls, name));
    }
    void DeclareSetter(rtl::TClass cls, const std::string& name, TRAI2SetFunc, int, const TParamKinds&,
                       void*) override
    {
        Add("setter", Member(cls, name));
    }
    void DeclareIndexedGetter(rtl::TClass cls, const std::string& name, TRAI2GetFunc, int, const TParamKinds&,
                              TVarKind, void*) override
    {
        Add("indexed-getter", Member(cls, name));
    }
    void DeclareIndexedSetter(rtl::TClass cls, const std::string& name, TRAI2SetFunc, int, const TParamKinds&,
                              void*) override
    {
        Add("indexed-setter", Member(cls, name));
    }
    void DeclareDefaultIndexedGetter(rtl::TClass cls, TRAI2GetFunc, int, const TParamKinds&, TVarKind,
                                     void*) override
    {
        // A default indexed property arrives without a name of its own, so the line holds the
        // class alone. Reading cls->Name requires a non-null class.
        Add("default-getter", cls->Name);
    }
    void DeclareDefaultIndexedSetter(rtl::TClass cls, TRAI2SetFunc, int, const TParamKinds&, void*) override
    {
        Add("default-setter", cls->Name);
    }
    void DeclareFunction(const std::string&, const std::string& name, TRAI2GetFunc, int, const TParamKinds&,
                         TVarKind, void*) override
    {
        Add("function", name);
    }
    // Kept as a kind apart from "getter", so the tally tells members reached through
    // TRAI2DirectCode from those reached through TRAI2GetFunc.
    void DeclareDirectGetter(rtl::TClass cls, const std::string& name, TRAI2DirectCode, int, const TParamKinds&,
                             TVarKind, uint8_t, void*) override
    {
        Add("direct-getter", Member(cls, name));
    }
    // A native function is a function to the script as well.
    void DeclareDllFunction(const std::string&, const std::string& name, int32_t, const std::string&,
                            const std::string&, int32_t, int, const TParamKinds&, TVarKind, void*) override
    {
        Add("function", name);
    }
    void DeclareRecord(const std::string&, const std::string& name, int32_t, std::span<const TRAI2RecField>,
                       TRAI2RecCreate, TRAI2RecDestroy, TRAI2RecCopy, void*) override
    {
        Add("record", name);
    }
    void DeclareRecordGetter(const std::string&, const std::string& record, const std::string& name, TRAI2GetFunc,
                             int, const TParamKinds&, TVarKind, void*) override
    {
        // Records are identified by a name and not by a TClass, so Member cannot serve here; the
        // same dot is joined by hand.
        Add("record-getter", record + "." + name);
    }
    void DeclareRecordSetter(const std::string&, const std::string& record, const std::string& name, TRAI2SetFunc,
                             int, const TParamKinds&, void*) override
    {
        Add("record-setter", record + "." + name);
    }
    void DeclareConstant(const std::string&, const std::string& name, const Variant&, void*) override
    {
        Add("constant", name);
    }
    void DeclareScriptFunction(const std::string&, const std::string& name, int32_t, int32_t, int,
                               const TParamKinds&, std::span<const std::string>, TVarKind, void*) override
    {
        Add("script-function", name);
    }
    void DeclareEventType(const std::string&, const std::string& name, rtl::TClass, TRAI2EventCode, void*) override
    {
        Add("event", name);
    }
    void DeclareFunctionNameProperty(const std::string&, rtl::TClass cls, const std::string& name, void*) override
    {
        Add("function-name-property", Member(cls, name));
    }
    void DeclareVariable(const std::string&, const std::string& name, const std::string&, TVarKind,
                         const Variant&) override
    {
        // Type and starting value are lost: an integer c starting at 0 leaves just "variable c".
        Add("variable", name);
    }

private:
    // Class TThing with member Create gives "TThing.Create". The class is dereferenced unchecked,
    // so it must not be null.
    static std::string Member(rtl::TClass cls, const std::string& name) { return std::string(cls->Name) + "." + name; }
    void Add(const std::string& kind, const std::string& name)
    {
        // The first space ends the kind, which is why kinds of several words are hyphenated; a
        // space inside one would break the match between a line's first word and its Tally key.
        Seen.push_back(kind + " " + name);
        // A kind not seen before starts at zero, so its first declaration makes it 1.
        ++Tally[kind];
    }
};

} // namespace scripttest
