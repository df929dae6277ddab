/*
 * Script arrays of one or more dimensions are kept as a single flat run of elements, in whichever
 * of three vectors suits the element kind: strings, doubles or 32-bit ordinals. NewArray checks
 * the bounds and kind, then sizes that one vector. ArrayGet and ArrayPut both turn their indexes
 * into a flat position through ArrayElementIndex, then switch on ElementKind, so the two switches
 * and the allocation must agree on which vector a kind uses.
 */
#include "script/RAI2Arrays.h"

#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

int ArrayElementSize(TVarKind kind)
{
    switch (kind) {
    case varSmallint:
    case varWord: return 2;
    case varByte: return 1;
    case varInteger:
    case varObject: return 4;
    case varDouble:
    case varDate: return 8;
    // Zero marks a supported kind without a fixed size, while -1 makes NewArray refuse the kind.
    case varString: return 0;
    default: return -1;
    }
}

std::shared_ptr<TRAI2Array> NewArray(int dimensions, const int32_t* low, const int32_t* high,
                                     TVarKind elementKind)
{
    if (dimensions < 1 || dimensions > MaxArrayDimensions)
        RaiseScriptError(ieArrayDimension, -1);
    int64_t count = 1;
    for (int d = 0; d < dimensions; ++d) {
        // Equal bounds are allowed and give one element, so a dimension is never empty.
        if (high[d] < low[d])
            RaiseScriptError(ieArrayRange, -1);
        count *= int64_t(high[d]) - low[d] + 1;  // each factor <= 2^32, checked at once
        if (count > MaxArrayElements)
            RaiseScriptError(ieArrayRange, -1);
    }
    const int size = ArrayElementSize(elementKind);
    if (size < 0)
        RaiseNotImplemented(VarTypeName(elementKind) + " array type");
    auto a = std::make_shared<TRAI2Array>();
    a->Dimensions = dimensions;
    for (int d = 0; d < dimensions; ++d) {
        a->Low[d] = low[d];
        a->High[d] = high[d];
    }
    a->ElementKind = elementKind;
    a->ElementSize = size;
    a->Count = static_cast<int32_t>(count);
    if (elementKind == varString)
        a->Strings.resize(a->Count);
    else if (elementKind == varDouble || elementKind == varDate)
        a->Floats.resize(a->Count);
    else
        a->Ordinals.resize(a->Count);
    return a;
}

std::shared_ptr<TRAI2Array> NewArray(int32_t low, int32_t high, TVarKind elementKind)
{
    return NewArray(1, &low, &high, elementKind);
}

int32_t ArrayElementCount(const TRAI2Array& a)
{
    // Widening to 64 bits before subtracting matters, since high minus low can exceed the 32-bit
    // range when low is negative.
    int64_t count = 1;
    for (int d = 0; d < a.Dimensions; ++d)
        count *= int64_t(a.High[d]) - a.Low[d] + 1;
    return static_cast<int32_t>(count);
}

int32_t ArrayElementIndex(const TRAI2Array& a, std::span<const int32_t> indexes)
{
    if (indexes.size() > static_cast<size_t>(a.Dimensions))
        RaiseScriptError(ieTooManyArrayBounds, -1);
    if (indexes.size() < static_cast<size_t>(a.Dimensions))
        RaiseScriptError(ieNotEnoughArrayBounds, -1);
    // The first dimension varies fastest. With bounds 0..2 and 1..4, indexes (2, 3) give 2 * 1 +
    // (3 - 1) * 3 = 8, out of 12 elements.
    int64_t index = 0, stride = 1;
    for (int d = 0; d < a.Dimensions; ++d) {
        // Each index is checked against its own dimension, because a bad one could still land on a
        // valid flat position belonging to another element.
        if (indexes[d] < a.Low[d] || indexes[d] > a.High[d])
            RaiseScriptError(ieArrayIndexOutOfBounds, -1);
        index += (int64_t(indexes[d]) - a.Low[d]) * stride;
        stride *= int64_t(a.High[d]) - a.Low[d] + 1;
    }
    return static_cast<int32_t>(index);
}

Variant ArrayGet(const TRAI2Array& a, std::span<const int32_t> indexes)
{
    const size_t i = ArrayElementIndex(a, indexes);
    switch (a.ElementKind) {
    case varSmallint: return Variant::Smallint(static_cast<int16_t>(a.Ordinals[i]));
    case varWord: return Variant::Word(static_cast<uint16_t>(a.Ordinals[i]));
    case varInteger: return Variant(a.Ordinals[i]);
    case varByte: return Variant::Byte(static_cast<uint8_t>(a.Ordinals[i]));
    case varObject: return Variant::Object(a.Ordinals[i]);
    case varDouble: return Variant(a.Floats[i]);
    case varDate: return Variant::Date(a.Floats[i]);
    // Only strings reach this branch in an array built by NewArray, which rejects unsupported
    // kinds.
    default: return Variant(a.Strings[i]);
    }
}

void ArrayPut(TRAI2Array& a, std::span<const int32_t> indexes, const Variant& value)
{
    const size_t i = ArrayElementIndex(a, indexes);
    switch (a.ElementKind) {
    case varSmallint:
    case varWord:
        a.Ordinals[i] = static_cast<int32_t>(VarAsType(value, a.ElementKind).Payload());
        break;
    case varInteger:
        a.Ordinals[i] = VarToInteger(value);
        break;
    case varByte:
        // Keeps the low eight bits instead of rejecting large values: 300 is stored as 44 and -1
        // as 255.
        a.Ordinals[i] = VarToInteger(value) & 0xFF;
        break;
    case varObject:
        // An object id, never a number that would pass for one.
        if (value.Kind() != varObject && !value.IsEmpty() && !value.IsNull())
            RaiseCastError(value.Kind(), varObject);
        a.Ordinals[i] = static_cast<int32_t>(value.Payload());
        break;
    case varDouble:
    case varDate:
        // Dates are stored as plain doubles; ArrayGet restores the date kind from ElementKind.
        a.Floats[i] = VarToDouble(value);
        break;
    default:
        a.Strings[i] = VarToString(value);
    }
}
