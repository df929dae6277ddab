// The small objects scripts receive: users (core/ExtensionServices.h),
// connections and the program version. Each is made with its texts empty
// and its numbers 0.
#pragma once

#include <cstdint>
#include <string>

#include "core/ExtensionServices.h"
#include "rtl/System.h"

class TIRCServer : public rtl::TObject {
    RTL_CLASS(TIRCServer, rtl::TObject)
public:
    int32_t ID = 0;       // the connection's handle
    std::string Address;  // its host name
    int32_t Port = 0;
};

class TVersionInfo : public rtl::TObject {
    RTL_CLASS(TVersionInfo, rtl::TObject)
public:
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Release = 0;
    int32_t Build = 0;
};
