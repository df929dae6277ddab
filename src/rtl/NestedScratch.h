#pragma once
// Scratch objects for code that can run nested (a handler that pumps and so
// handles the next line inside the current one): one T per nesting level on
// this thread, kept from one use to the next, so the strings it holds keep
// their capacity and a use costs no allocation once they have grown. Each
// Tag has its own levels. What a level holds lives until the thread ends;
// it is bounded by the deepest nesting and the largest value it was given.
#include <cstddef>
#include <deque>

namespace rtl {

template <class T, class Tag = T>
class TNestedScratch {
public:
    TNestedScratch() : level_(Depth()++)
    {
        std::deque<T>& levels = Levels();
        if (levels.size() <= level_)
            levels.emplace_back(); // a deque keeps the other levels in place
        value_ = &levels[level_];
    }
    ~TNestedScratch() { --Depth(); }
    TNestedScratch(const TNestedScratch&) = delete;
    TNestedScratch& operator=(const TNestedScratch&) = delete;

    // This level's object, as the previous use at this level left it.
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    static std::deque<T>& Levels()
    {
        thread_local std::deque<T> levels;
        return levels;
    }
    static size_t& Depth()
    {
        thread_local size_t depth = 0;
        return depth;
    }

    size_t level_;
    T* value_;
};

} // namespace rtl
