#include "rtl/System.h"

#include <cerrno>
#include <cstring>

namespace rtl {

TObject::~TObject() = default;

TClass TObject::StaticClass()
{
    static const TClassInfo info{"TObject", nullptr};
    return &info;
}

TClass TObject::ClassType() const { return StaticClass(); }

bool TObject::ClassInheritsFrom(TClass cls, TClass ancestor)
{
    for (; cls; cls = cls->Parent)
        if (cls == ancestor)
            return true;
    return false;
}

bool TObject::InheritsFrom(TClass cls) const { return ClassInheritsFrom(ClassType(), cls); }

void RaiseLastOSError(int errorCode)
{
    if (errorCode == 0)
        errorCode = errno;
    if (errorCode == 0)
        throw EOSError("A call to an OS function failed");
    throw EOSError("System Error.  Code: " + std::to_string(errorCode) + ".\r\n" +
                       std::strerror(errorCode),
                   errorCode);
}

} // namespace rtl
