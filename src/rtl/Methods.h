// Method objects: what an event property of kind tkMethod holds, so that a
// handler that is an object (a script's event bridge) can serve an event.
#pragma once

namespace rtl {

class TObject;

// The object of a method value for events of the TNotifyEvent shape.
class TNotifyMethod {
public:
    virtual ~TNotifyMethod() = default;
    virtual void Notify(TObject* Sender) = 0;
};

} // namespace rtl
