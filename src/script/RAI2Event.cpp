/*
 * Connects host events to script routines: a fired event packs its parameters into an argument
 * block and runs the routine through the owner's InvokeFunctionEx. Hook records the host by object
 * id, so that Unhook, which the destructor also calls, can tell whether the host still exists
 * before touching its property.
 */
#include "script/RAI2Event.h"

#include <memory>

#include "script/RAI2Errors.h"
#include "script/RAI2Expression.h"

TRAI2Event::TRAI2Event(TRAI2Expression* owner, int32_t instance, std::string unitName, std::string funName)
    : FOwner(owner), FInstance(instance), FUnitName(std::move(unitName)), FFunName(std::move(funName))
{
    // Hosts reach the bridge by id; scripts may not free it.
    rtl::RegisterObject(this, rtl::TObjectOwner::Interpreter);
}

TRAI2Event::~TRAI2Event() { Unhook(); }

void TRAI2Event::CallFunction(TArgs* args, std::span<const Variant> params, Variant& result)
{
    if (params.size() > static_cast<size_t>(MaxArgs))
        RaiseScriptError(ieTooManyParams, -1);
    std::unique_ptr<TArgs> own;
    if (!args) {
        own = std::make_unique<TArgs>();
        args = own.get();
    }
    args->Clear();
    for (size_t i = 0; i < params.size(); ++i)
        args->Values[i] = params[i];
    args->Count = static_cast<int32_t>(params.size());
    result = Variant::Null();
    // Counted down by a destructor, so a routine that raises does not leave Running() true and the
    // bridge impossible to drop.
    struct Running {
        int32_t& Count;
        explicit Running(int32_t& c) : Count(c) { ++Count; }
        ~Running() { --Count; }
    } running(FRunning);
    result = FOwner->InvokeFunctionEx(FInstance, FUnitName, FFunName, params, args);
}

void TRAI2Event::Hook(rtl::TObject* host, const rtl::TPropInfo* property)
{
    FHost = rtl::RegisterObject(host);
    FProperty = property;
}

void TRAI2Event::Unhook()
{
    if (!FProperty)
        return;
    rtl::TObject* host = rtl::FindObject(FHost);
    const rtl::TPropInfo* property = FProperty;
    // Cleared before the property is touched, so a nested or second Unhook returns at once.
    FHost = 0;
    FProperty = nullptr;
    if (!host || !property->Get || !property->Set)
        return;
    rtl::TPropValue now;
    property->Get(host, now);
    // Another bridge may have been set since; that one stays.
    if (now.Object == this)
        property->Set(host, rtl::TPropValue{});
}

void TRAI2NotifyEvent::Notify(rtl::TObject* sender)
{
    Variant params[1];
    ObjectToVariant(sender, params[0]);
    Call(params);
}

void DeclareNotifyEvent(TRAI2Adapter& adapter)
{
    adapter.DeclareEventType("", "TNotifyEvent", TRAI2NotifyEvent::StaticClass(), &MakeBridge<TRAI2NotifyEvent>);
}
