// The event bridge of script unit "Classes": one object serves both event
// types of the unit, TNotifyEvent and THelpEvent.
#pragma once

#include "rtl/Methods.h"
#include "script/RAI2Event.h"

class TRAI2ClassesEvent : public TRAI2Event, public rtl::TNotifyMethod, public rtl::THelpMethod {
    RTL_CLASS(TRAI2ClassesEvent, TRAI2Event)
public:
    using TRAI2Event::TRAI2Event;

    // The routine gets the sender.
    void Notify(rtl::TObject* sender) override;
    // The routine gets the command (16-bit unsigned), the data and the flag;
    // its result is the event's, and the flag comes back from its third
    // parameter.
    bool Help(uint16_t command, int32_t data, bool& callHelp) override;
};
