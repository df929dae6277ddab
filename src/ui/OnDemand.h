// A child widget a window makes the first time it is reached, so a window
// that stays in the background never pays for it. Reaching it through ->,
// Get() or the conversion to T* makes it; Built() only looks. The owner's
// maker adds it to the window and returns it.
#pragma once

#include <cstddef>

template <class T, class Owner>
class TOnDemand {
public:
    using TMaker = T* (Owner::*)();
    TOnDemand(Owner* owner, TMaker maker) : owner_(owner), maker_(maker) {}
    // A null one, and a copy that holds the source's widget (made then), so
    // that `cond ? form->Part : nullptr` reads as it would with a pointer.
    TOnDemand(std::nullptr_t) {}
    TOnDemand(const TOnDemand& other) : widget_(other.Get()) {}
    TOnDemand& operator=(const TOnDemand&) = delete;

    T* Get() const
    {
        if (!widget_ && !making_ && owner_) {
            making_ = true;
            widget_ = (owner_->*maker_)();
            making_ = false;
        }
        return widget_;
    }
    T* Built() const { return widget_; }
    T* operator->() const { return Get(); }
    operator T*() const { return Get(); }

private:
    Owner* owner_ = nullptr;
    TMaker maker_ = nullptr;
    mutable T* widget_ = nullptr;
    mutable bool making_ = false; // a maker that reaches its own widget gets null
};
