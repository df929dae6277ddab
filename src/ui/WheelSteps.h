// Whole wheel steps out of the small deltas that touch pads and
// high-resolution wheels send (a classic notch is 120).
#pragma once

class TWheelSteps {
public:
    static constexpr int Notch = 120;

    // StepDelta: the delta one step takes (Notch for one step per notch).
    explicit TWheelSteps(int StepDelta = Notch) : step_(StepDelta) {}

    // Adds a delta and returns the whole steps it completes, positive
    // upwards. A turn the other way drops what was left of the old one.
    int Add(int Delta)
    {
        if ((Delta > 0 && rest_ < 0) || (Delta < 0 && rest_ > 0))
            rest_ = 0;
        rest_ += Delta;
        const int steps = rest_ / step_;
        rest_ -= steps * step_;
        return steps;
    }

private:
    int step_;
    int rest_ = 0;
};
