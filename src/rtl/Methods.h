// Method objects: what an event property of kind tkMethod holds, so that a
// handler that is an object (a script's event bridge) can serve an event.
#pragma once

#include <cstdint>

namespace rtl {

class TObject;

// The object of a method value for events of the TNotifyEvent shape.
class TNotifyMethod {
public:
    virtual ~TNotifyMethod() = default;
    virtual void Notify(TObject* Sender) = 0;
};

// The object of a method value for help events: True when the help was
// given; CallHelp says whether the help system is still to be called.
class THelpMethod {
public:
    virtual ~THelpMethod() = default;
    virtual bool Help(uint16_t Command, int32_t Data, bool& CallHelp) = 0;
};

} // namespace rtl
