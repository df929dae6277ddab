// Script unit "System": the root object's members and the basic functions.
#include <cmath>
#include <random>

#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"

using namespace bind;

namespace {

// Binds the script's basic routines and the root class's members to C++ code. A handler takes its
// arguments from TArgs through the Arg helpers and leaves its answer in the Variant it is given;
// one that changes a caller's variable writes the new value back into the argument's slot.
// Routines with plain C++ signatures are wrapped by Forward instead. The two tables tie script
// names to these routines, and RegisterSystemBindings hands both to the adapter. The random
// generator is the one piece of state kept between calls.
constexpr const char* Unit = "System";

// The class a member is read on: an object's class, or a class reference itself.
rtl::TClass ClassOfObj(const TArgs& args)
{
    // A class reference has no instance behind it, so it is its own answer; any other value is
    // read as an object.
    if (args.ObjTyp == varClass)
        return VariantToClass(args.Obj);
    const rtl::TObject* obj = VariantToObject(args.Obj);
    // Raised here because the ClassType call below would go through a null pointer.
    if (!obj)
        throw rtl::EAccessViolation("Access violation: the object no longer exists");
    return obj->ClassType();
}

void ClassType(Variant& r, TArgs& a) { ClassToVariant(ClassOfObj(a), r); }
void ClassName(Variant& r, TArgs& a) { r = Variant(ClassOfObj(a)->Name); }
void ClassNameIs(Variant& r, TArgs& a) { r = Variant(rtl::SameText(ClassOfObj(a)->Name, ArgText(a, 0))); }
void ClassParent(Variant& r, TArgs& a) { ClassToVariant(ClassOfObj(a)->Parent, r); }
void ClassInfo(Variant& r, TArgs& a) { PointerToVariant(uint64_t(rtl::ClassToId(ClassOfObj(a))), r); }
void InstanceSize(Variant& r, TArgs& a) { r = WholeNumber(int64_t(ClassOfObj(a)->InstanceSize)); }
void InheritsFrom(Variant& r, TArgs& a)
{
    r = Variant(rtl::TObject::ClassInheritsFrom(ClassOfObj(a), VariantToClass(Arg(a, 0))));
}

void RefCount(Variant& r, TArgs& a)
{
    // The cast gives null for a null object as well as for one that is no TInterfacedObject, and
    // both report 0 instead of raising.
    const auto* obj = dynamic_cast<const rtl::TInterfacedObject*>(VariantToObject(a.Obj));
    r = Variant(obj ? obj->RefCount() : 0);
}

// Count bytes from argument 0's value into argument 1's, both bounded.
void Move(Variant&, TArgs& a) { WriteRaw(a.Values[1], ReadRaw(Arg(a, 0), ArgInt(a, 2))); }

std::mt19937& Generator()
{
    // Built on the first call with the default seed, so Random repeats the same sequence in every
    // run until Randomize reseeds it.
    static std::mt19937 generator;
    return generator;
}

void Randomize() { Generator().seed(std::random_device()()); }
int32_t Random(int32_t range)
{
    // The distribution below needs its upper bound to be at least its lower one, so an empty or
    // negative range answers 0 without drawing a number.
    if (range <= 0)
        return 0;
    // Both bounds are inclusive, hence the minus one: a range of 6 gives 0 to 5.
    return std::uniform_int_distribution<int32_t>(0, range - 1)(Generator());
}

void UpCase(Variant& r, TArgs& a) { r = OneChar(rtl::UpperChar(ArgChar(a, 0))); }
void VarType(Variant& r, TArgs& a) { r = Variant(int32_t(KindNumber(Arg(a, 0).Kind()))); }
void VarAsTypeOf(Variant& r, TArgs& a)
{
    const int32_t number = ArgInt(a, 1);
    // Two numbers are translated to varByte and varWord; others are cast to a kind as they stand.
    const TVarKind kind = number == 17 ? TVarKind(varByte) : number == 18 ? TVarKind(varWord) : TVarKind(number);
    r = VarAsType(Arg(a, 0), kind);
}
void VarIsEmpty(Variant& r, TArgs& a) { r = Variant(Arg(a, 0).IsEmpty()); }
void VarIsNull(Variant& r, TArgs& a) { r = Variant(Arg(a, 0).IsNull()); }
// Null is answered here with an empty string, before ArgText would have to convert it.
void VarToStrOf(Variant& r, TArgs& a) { r = Variant(Arg(a, 0).IsNull() ? std::string() : ArgText(a, 0)); }
void VarFromDateTime(Variant& r, TArgs& a) { r = Variant::Date(ArgDouble(a, 0)); }
void VarToDateTime(Variant& r, TArgs& a) { r = VarAsType(Arg(a, 0), varDate); }

void Ord(Variant& r, TArgs& a)
{
    const Variant& v = Arg(a, 0);
    // A Boolean gives exactly 1 or 0, whatever nonzero payload stands for true. A string's
    // character goes through uint8_t, so byte 0xE9 gives 233 and not a negative number.
    if (v.Kind() == varBoolean)
        r = Variant(int32_t(v.Payload() ? 1 : 0));
    else
        r = v.IsString() ? Variant(int32_t(uint8_t(ArgChar(a, 0)))) : Variant(VarToInteger(v));
}

void Chr(Variant& r, TArgs& a)
{
    // The code is held to 0..255 first, so that narrowing it to char loses nothing.
    r = OneChar(char(Within(Arg(a, 0), 0, 255)));
}

void Abs(Variant& r, TArgs& a)
{
    const Variant& v = Arg(a, 0);
    // Widened to 64 bits before the sign is dropped: the absolute value of -2147483648 is
    // 2147483648, which 32 bits cannot hold. Other kinds go through double and come back as a
    // double even when whole.
    if (v.Kind() == varInteger)
        r = WholeNumber(std::abs(int64_t(v.Payload())));
    else
        r = Variant(std::fabs(VarToDouble(v)));
}

// Counted in 64 bits, so that a length never wraps.
int64_t LengthOf(std::string_view s) { return int64_t(s.size()); }
std::string CopyOf(std::string_view s, int32_t index, int32_t count) { return rtl::Copy(s, index, count); }
int32_t PosOf(std::string_view sub, std::string_view s) { return rtl::Pos(sub, s); }

// Round half to even, as the processor rounds; anything beyond 32 bits
// comes back whole as a double or raises the range error.
void Round(Variant& r, TArgs& a) { r = WholeNumber(std::nearbyint(ArgDouble(a, 0))); }
// Cuts toward zero, so -2.7 gives -2 where Round gives -3.
void Trunc(Variant& r, TArgs& a) { r = WholeNumber(std::trunc(ArgDouble(a, 0))); }

// Positions count from 1: deleting 3 characters at 2 from "abcdef" leaves "aef". The shortened
// text goes both into the caller's variable and into the result.
void Delete(Variant& r, TArgs& a)
{
    std::string s = ArgText(a, 0);
    const int32_t index = ArgInt(a, 1);
    const int32_t count = ArgInt(a, 2);
    // An index outside the text or a count below 1 changes nothing. Without the test, erase would
    // throw for a start past the end, and a negative count would become a huge one. A count
    // reaching past the end removes just what is there.
    if (index >= 1 && index <= int32_t(s.size()) && count > 0)
        s.erase(size_t(index - 1), size_t(count));
    a.Values[0] = Variant(s);
    r = Variant(std::move(s));
}

void Insert(Variant& r, TArgs& a)
{
    const std::string source = ArgText(a, 0);
    std::string s = ArgText(a, 1);
    // An index out of range is pulled to the nearest end: with "abc", 0 inserts in front and 99
    // becomes 4, which appends.
    const int32_t index = std::clamp(ArgInt(a, 2), 1, int32_t(s.size()) + 1);
    // Checked on the summed length before the string grows.
    CheckStringLength(s.size() + source.size());
    s.insert(size_t(index - 1), source);
    a.Values[1] = Variant(s);
    r = Variant(std::move(s));
}

// Float results the processor would refuse raise its errors.
double Checked(double x, double result)
{
    // Only an error that arises in the operation raises: the square root of -1 does, while a NaN
    // passed in comes out as NaN. Likewise Exp(1000) overflows, but an infinite argument may give
    // an infinite result.
    if (std::isnan(result) && !std::isnan(x))
        throw rtl::EInvalidOp("Invalid floating point operation");
    if (std::isinf(result) && std::isfinite(x))
        throw rtl::EOverflow("Floating point overflow");
    return result;
}

double Sqr(double x) { return Checked(x, x * x); }
double Sqrt(double x) { return Checked(x, std::sqrt(x)); }
double Exp(double x) { return Checked(x, std::exp(x)); }
double Ln(double x)
{
    // The logarithm of 0 is minus infinity, which Checked would report as an overflow; zero gets
    // its own error first.
    if (x == 0)
        throw rtl::EZeroDivide("Floating point division by zero");
    return Checked(x, std::log(x));
}
double Sin(double x) { return Checked(x, std::sin(x)); }
double Cos(double x) { return Checked(x, std::cos(x)); }
double Tan(double x) { return Checked(x, std::tan(x)); }
// Needs no check, since the arc tangent is finite for every argument but NaN.
double ArcTan(double x) { return std::atan(x); }

// The string in the variable resized, new characters zero.
void SetLength(Variant&, TArgs& a)
{
    const int32_t n = Within(Arg(a, 1), 0, INT32_MAX);
    // Tested before resize, so that an overlong request fails before memory is taken and the
    // variable keeps its text.
    CheckStringLength(size_t(n));
    std::string s = ArgText(a, 0);
    s.resize(size_t(n), '\0');
    a.Values[0] = Variant(std::move(s));
}

// The class functions are reached through TObject's class reference as well.
const TRAI2MethodRow ObjectMembers[] = {
    {TRAI2MethodKind::Getter, "ClassType", ClassType, nullptr, 0, {}, varClass},
    {TRAI2MethodKind::ClassGetter, "ClassName", ClassName, nullptr, 0, {}, varString},
    {TRAI2MethodKind::ClassGetter, "ClassNameIs", ClassNameIs, nullptr, 1, {varEmpty}, varBoolean, "Name: string"},
    {TRAI2MethodKind::ClassGetter, "ClassParent", ClassParent, nullptr, 0, {}, varClass},
    {TRAI2MethodKind::ClassGetter, "ClassInfo", ClassInfo, nullptr, 0, {}, varPointer},
    {TRAI2MethodKind::ClassGetter, "InstanceSize", InstanceSize, nullptr, 0, {}, varInteger},
    {TRAI2MethodKind::ClassGetter, "InheritsFrom", InheritsFrom, nullptr, 1, {varEmpty}, varBoolean, "AClass: TClass"},
};

// Each row holds the script name, the handler, the argument count, the argument kinds and the
// result kind. The varByRef marks must stand at the slots the handlers write: 1 for Move and
// Insert, 0 for Delete and SetLength.
const TRAI2FunctionRow Functions[] = {
    {"Move", Move, 3, {varEmpty, varByRef, varEmpty}, varEmpty},
    {"ParamCount", Forward<rtl::ParamCount>, 0, {}, varInteger},
    {"ParamStr", Forward<rtl::ParamStr>, 1, {varEmpty}, varString},
    {"Randomize", Forward<Randomize>, 0, {}, varEmpty},
    {"Random", Forward<Random>, 1, {varInteger}, varInteger},
    {"UpCase", UpCase, 1, {varEmpty}, varString},
    {"VarType", VarType, 1, {varEmpty}, varInteger},
    {"VarAsType", VarAsTypeOf, 2, {varEmpty, varEmpty}, varEmpty},
    {"VarIsEmpty", VarIsEmpty, 1, {varEmpty}, varBoolean},
    {"VarIsNull", VarIsNull, 1, {varEmpty}, varBoolean},
    {"VarToStr", VarToStrOf, 1, {varEmpty}, varString},
    {"VarFromDateTime", VarFromDateTime, 1, {varEmpty}, varDate},
    {"VarToDateTime", VarToDateTime, 1, {varEmpty}, varDate},
    {"ord", Ord, 1, {varEmpty}, varInteger},
    {"Chr", Chr, 1, {varEmpty}, varString},
    {"Abs", Abs, 1, {varEmpty}, varEmpty},
    {"Length", Forward<LengthOf>, 1, {varEmpty}, varInteger},
    {"Copy", Forward<CopyOf>, 3, {varEmpty, varEmpty, varEmpty}, varString},
    {"Round", Round, 1, {varEmpty}, varInteger},
    {"Trunc", Trunc, 1, {varEmpty}, varInteger},
    {"Pos", Forward<PosOf>, 2, {varEmpty, varEmpty}, varInteger},
    {"Delete", Delete, 3, {varByRef, varEmpty, varEmpty}, varString},
    {"Insert", Insert, 3, {varEmpty, varByRef, varEmpty}, varString},
    {"Sqr", Forward<Sqr>, 1, {varEmpty}, varDouble},
    {"Sqrt", Forward<Sqrt>, 1, {varEmpty}, varDouble},
    {"Exp", Forward<Exp>, 1, {varEmpty}, varDouble},
    {"Ln", Forward<Ln>, 1, {varEmpty}, varDouble},
    {"Sin", Forward<Sin>, 1, {varEmpty}, varDouble},
    {"Cos", Forward<Cos>, 1, {varEmpty}, varDouble},
    {"Tan", Forward<Tan>, 1, {varEmpty}, varDouble},
    {"ArcTan", Forward<ArcTan>, 1, {varEmpty}, varDouble},
    {"SetLength", SetLength, 2, {varByRef | varString, varEmpty}, varEmpty},
};

} // namespace

void RegisterSystemBindings(TRAI2Adapter& adapter)
{
    adapter.DeclareClass(Unit, rtl::TObject::StaticClass(), "TObject");
    adapter.DeclareMethods(rtl::TObject::StaticClass(), ObjectMembers);
    adapter.DeclareClass(Unit, rtl::TInterfacedObject::StaticClass(), "TInterfacedObject");
    adapter.DeclareGetter(rtl::TInterfacedObject::StaticClass(), "RefCount", RefCount, 0, {}, varInteger);
    // Routines of text and numbers alone: no name changes in their calls.
    for (TRAI2GetFunc f : {&Forward<LengthOf>, &Forward<CopyOf>, &Forward<PosOf>, &Forward<Sqr>, &Forward<Sqrt>,
                           &Forward<Exp>, &Forward<Ln>, &Forward<Sin>, &Forward<Cos>, &Forward<Tan>,
                           &Forward<ArcTan>})
        MarkContained(f);
    // A compiled expression does not look its names up again after calling a contained function on
    // its values, so a routine that could change what names find must stay out of the list above.
    adapter.DeclareFunctions(Unit, Functions);
}
