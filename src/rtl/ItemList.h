// A list that owns its items, for items that join their list when created
// and leave it when freed: an item's constructor calls Attach(this), its
// destructor Detach(this). Freeing an item through the list (Delete, Clear)
// thus also takes it out.
#pragma once

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/System.h"

namespace rtl {

template <class Item>
class TItemList {
public:
    TItemList() = default;
    TItemList(const TItemList&) = delete;
    TItemList& operator=(const TItemList&) = delete;
    // Frees every item.
    ~TItemList() { Clear(); }

    int Count() const { return int(items_.size()); }
    // Raises EListError "List index out of bounds (N)" for an index out of
    // range.
    Item* Get(int Index) const
    {
        if (Index < 0 || Index >= Count())
            throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
        return items_[size_t(Index)];
    }
    Item* operator[](int Index) const { return Get(Index); }
    // -1 when the item is not in the list.
    int IndexOf(const Item* AItem) const
    {
        auto it = std::find(items_.begin(), items_.end(), AItem);
        return it == items_.end() ? -1 : int(it - items_.begin());
    }
    // Frees the item at Index / every item, the last first. The item is
    // taken out before it is freed, so an item whose owner was changed
    // cannot stay behind.
    void Delete(int Index)
    {
        Item* item = Get(Index);
        items_.erase(items_.begin() + Index);
        Free(item);
    }
    void Clear()
    {
        while (!items_.empty()) {
            Item* item = items_.back();
            items_.pop_back();
            Free(item);
        }
    }

    // For the items: appends AItem / takes AItem out (nothing when it is not
    // in the list). Neither frees anything.
    void Attach(Item* AItem) { items_.push_back(AItem); }
    void Detach(const Item* AItem)
    {
        if (AItem == leaving_)
            return; // already taken out by Delete or Clear
        // From the end: the newest items are the likeliest to go.
        auto it = std::find(items_.rbegin(), items_.rend(), AItem);
        if (it != items_.rend())
            items_.erase(std::next(it).base());
    }

protected:
    std::vector<Item*> items_;

private:
    // Frees an item already taken out, so its Detach need not search.
    void Free(Item* item)
    {
        const Item* const outer = std::exchange(leaving_, item);
        delete item;
        leaving_ = outer;
    }

    const Item* leaving_ = nullptr;
};

} // namespace rtl
