// Objects kept for reuse: the interpreter's argument blocks, frames and
// variables, which every call and statement would otherwise make anew.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A kept object, else a new one.
template <class T>
std::unique_ptr<T> TakeSpare(std::vector<std::unique_ptr<T>>& spares)
{
    if (spares.empty())
        return std::make_unique<T>();
    std::unique_ptr<T> object = std::move(spares.back());
    spares.pop_back();
    return object;
}

// Keeps Object, emptied by the caller, unless Max are kept already.
template <class T>
void KeepSpare(std::vector<std::unique_ptr<T>>& spares, std::unique_ptr<T> object, size_t max)
{
    if (object && spares.size() < max)
        spares.push_back(std::move(object));
}
