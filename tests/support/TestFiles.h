// Small helpers for tests that look at files and string lists byte for byte.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/Classes.h"

namespace kvtest {

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// The entries of a string list, for comparing with a vector.
inline std::vector<std::string> Entries(const rtl::TStrings& list)
{
    std::vector<std::string> r;
    for (int i = 0; i < list.Count(); ++i)
        r.push_back(list[i]);
    return r;
}

} // namespace kvtest
