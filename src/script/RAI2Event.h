// Event bridges: a host object's event property set to a script routine.
// The bridge remembers the routine by unit and name and runs it through its
// program's InvokeFunctionEx when the host fires the event.
//
// Each call packs its arguments into a block of its own, so a bridge that is
// entered again while its routine runs (a host routine pumping messages)
// leaves the outer call's arguments alone. A bridge that is freed, or whose
// program is freed, takes itself off the host property it was set to.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "rtl/Methods.h"
#include "rtl/System.h"
#include "script/RAI2Adapter.h"

class TRAI2Event : public rtl::TObject {
    RTL_CLASS(TRAI2Event, rtl::TObject)
public:
    TRAI2Event(TRAI2Expression* owner, int32_t instance, std::string unitName, std::string funName);
    ~TRAI2Event() override;
    TRAI2Event(const TRAI2Event&) = delete;
    TRAI2Event& operator=(const TRAI2Event&) = delete;

    TRAI2Expression* Owner() const { return FOwner; }
    int32_t Instance() const { return FInstance; }
    const std::string& UnitName() const { return FUnitName; }
    const std::string& FunName() const { return FFunName; }

    // Runs the routine with Params copied into Args (a block of this call's
    // own when none is given); Result gets its result, Null first. By-reference
    // parameters come back in the block's Values.
    void CallFunction(TArgs* args, std::span<const Variant> params, Variant& result);

    // The host property this bridge was set to; Unhook clears it again when
    // the host still lives and the property still holds this bridge.
    void Hook(rtl::TObject* host, const rtl::TPropInfo* property);
    void Unhook();

    // A bridge another took the place of on its property: it serves nothing
    // more and may go once no call of it runs.
    void Retire() { FHost = 0; FProperty = nullptr; FRetired = true; }
    bool Retired() const { return FRetired; }
    bool Running() const { return FRunning > 0; }

protected:
    // CallFunction with the routine's result dropped.
    template <size_t N>
    void Call(const Variant (&params)[N], TArgs* args = nullptr)
    {
        Variant result;
        CallFunction(args, std::span<const Variant>(params, N), result);
    }

private:
    TRAI2Expression* FOwner;
    int32_t FInstance;
    std::string FUnitName;
    std::string FFunName;
    rtl::TObjectId FHost = 0;
    const rtl::TPropInfo* FProperty = nullptr;
    int32_t FRunning = 0;
    bool FRetired = false;
};

// The factory of bridge class T, as DeclareEventType takes it.
template <class T>
TRAI2Event* MakeBridge(TRAI2Expression* owner, int32_t instance, const std::string& unitName,
                       const std::string& funName)
{
    return new T(owner, instance, unitName, funName);
}

// Declares each of Names as an event type of the unit, served by bridge class T.
template <class T>
void DeclareBridgeTypes(TRAI2Adapter& adapter, const std::string& unitName, std::span<const char* const> names)
{
    for (const char* name : names)
        adapter.DeclareEventType(unitName, name, T::StaticClass(), &MakeBridge<T>);
}

// The bridge of TNotifyEvent properties: the routine gets the sender.
class TRAI2NotifyEvent : public TRAI2Event, public rtl::TNotifyMethod {
    RTL_CLASS(TRAI2NotifyEvent, TRAI2Event)
public:
    using TRAI2Event::TRAI2Event;
    void Notify(rtl::TObject* sender) override;
};

// Declares the event type TNotifyEvent with its bridge into Adapter.
void DeclareNotifyEvent(TRAI2Adapter& adapter);
