// A message-loop timer: OnTimer runs every Interval ms while Enabled. A
// component, so an owner may free it.
#pragma once

#include <functional>
#include <memory>

#include "rtl/Classes.h"

class QTimer;

namespace rtl {

class TTimer : public TComponent {
    RTL_CLASS_PUBLISHED(TTimer, TComponent)
public:
    // Interval, Enabled and OnTimer; OnTimer takes a TNotifyMethod object.
    static TPropertyTable PublishedProperties();

    explicit TTimer(TComponent* AOwner = nullptr);
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int Interval() const { return interval_; }
    // Changing the interval starts the count again.
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // Exceptions from the handler go to Application's exception handler.
    std::function<void()> OnTimer;
    // OnTimer calls Method's Notify while Method lives; nullptr clears it.
    void SetOnTimerMethod(TObject* method);
    // The method object last set, while it lives and OnTimer is its handler.
    TObject* OnTimerMethod() const;

private:
    void Update();

    int interval_ = 1000;
    int firing_ = 0;  // handlers running
    bool enabled_ = true;
    TObjectId method_ = 0;
    std::unique_ptr<QTimer> timer_;
};

} // namespace rtl
