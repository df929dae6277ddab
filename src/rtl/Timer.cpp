#include "rtl/Timer.h"

#include <QTimer>

#include "rtl/Application.h"
#include "rtl/Methods.h"

namespace rtl {

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), timer_(std::make_unique<QTimer>())
{
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        if (OnTimer) {
            auto handler = OnTimer; // the handler may free or reassign the timer's handler
            ++firing_;
            const TObjectId self = RegisterObject(this);
            Application.Guard(handler);
            // The handler may have freed the timer: nothing of it is touched then.
            if (FindObject(self) == this)
                --firing_;
        }
    });
    Update();
}

TTimer::~TTimer()
{
    // Freed by its own handler: the Qt timer is still sending its signal,
    // so it goes once control is back in the event loop.
    if (firing_ > 0) {
        timer_->stop();
        QObject::disconnect(timer_.get(), nullptr, nullptr, nullptr);
        timer_.release()->deleteLater();
    }
}

void TTimer::SetInterval(int ms)
{
    interval_ = ms;
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

void TTimer::SetOnTimerMethod(TObject* method)
{
    method_ = method ? RegisterObject(method) : 0;
    if (!method) {
        OnTimer = nullptr;
        return;
    }
    // Looked up by id at each tick: a freed method object is never called.
    OnTimer = [this, id = method_] {
        if (auto* m = dynamic_cast<TNotifyMethod*>(FindObject(id)))
            m->Notify(this);
    };
}

TObject* TTimer::OnTimerMethod() const { return OnTimer && method_ ? FindObject(method_) : nullptr; }

TPropertyTable TTimer::PublishedProperties()
{
    static const TPropInfo props[] = {
        {"Enabled", TTypeKind::tkEnumeration, "Boolean",
         [](const TObject* self, TPropValue& v) { v.Ordinal = static_cast<const TTimer*>(self)->Enabled(); },
         [](TObject* self, const TPropValue& v) { static_cast<TTimer*>(self)->SetEnabled(v.Ordinal != 0); }},
        {"Interval", TTypeKind::tkInteger, "Cardinal",
         [](const TObject* self, TPropValue& v) { v.Ordinal = static_cast<const TTimer*>(self)->Interval(); },
         [](TObject* self, const TPropValue& v) { static_cast<TTimer*>(self)->SetInterval(int(v.Ordinal)); }},
        {"OnTimer", TTypeKind::tkMethod, "TNotifyEvent",
         [](const TObject* self, TPropValue& v) { v.Object = static_cast<const TTimer*>(self)->OnTimerMethod(); },
         [](TObject* self, const TPropValue& v) { static_cast<TTimer*>(self)->SetOnTimerMethod(v.Object); }},
    };
    return props;
}

void TTimer::Update()
{
    timer_->stop();
    if (enabled_ && interval_ > 0)
        timer_->start(interval_);
}

} // namespace rtl
