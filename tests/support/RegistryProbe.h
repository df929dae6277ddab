// Reading the registry store in tests.
#pragma once

#include <string>

#include "rtl/Registry.h"
#include "utils/ExtFuncs.h"

namespace kvtest {

// The string value, "<none>" when the key cannot be opened.
inline std::string RegistryValue(rtl::HKEY root, const std::string& key, const std::string& name)
{
    std::string value;
    RegistryReadString(root, key, name, value, "<none>");
    return value;
}

inline bool RegistryKeyExists(rtl::HKEY root, const std::string& key)
{
    rtl::TRegistry reg;
    reg.SetRootKey(root);
    return reg.KeyExists(key);
}

} // namespace kvtest
