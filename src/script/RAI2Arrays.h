// Script arrays: up to ten dimensions with their own bounds, elements of one
// kind, zero-filled (empty strings) at creation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/RAI2Values.h"

constexpr int MaxArrayDimensions = 10;
// The most elements one array may hold; a larger declaration is refused as
// an invalid range.
constexpr int64_t MaxArrayElements = int64_t(1) << 24;

struct TRAI2Array {
    int Dimensions = 0;
    int32_t Low[MaxArrayDimensions] = {};
    int32_t High[MaxArrayDimensions] = {};
    TVarKind ElementKind = varEmpty;
    int ElementSize = 0;  // bytes per element; 0 for strings
    int32_t Count = 0;
    // Storage by element kind: numbers and object ids, floats, or strings.
    std::vector<int32_t> Ordinals;
    std::vector<double> Floats;
    std::vector<std::string> Strings;
};

// Storage size of an element kind: 2, 3, 5, 7, 16, byte or string; -1 when
// arrays of that kind are not supported.
int ArrayElementSize(TVarKind kind);

// Raises 174 for a dimension count outside 1..10, 175 for a high bound below
// its low bound or more than MaxArrayElements elements, and the
// not-implemented error for an element kind without storage.
std::shared_ptr<TRAI2Array> NewArray(int dimensions, const int32_t* low, const int32_t* high,
                                     TVarKind elementKind);
// A one-dimensional array.
std::shared_ptr<TRAI2Array> NewArray(int32_t low, int32_t high, TVarKind elementKind);

int32_t ArrayElementCount(const TRAI2Array& a);
// The linear index (first index fastest). Raises 172 or 173 for a wrong
// number of indexes and 171 for an index outside its bounds.
int32_t ArrayElementIndex(const TRAI2Array& a, std::span<const int32_t> indexes);
Variant ArrayGet(const TRAI2Array& a, std::span<const int32_t> indexes);
// Converts Value to the element kind and stores it (a byte takes the low
// byte of the integer value).
void ArrayPut(TRAI2Array& a, std::span<const int32_t> indexes, const Variant& value);
