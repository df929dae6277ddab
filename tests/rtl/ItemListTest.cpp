/*
 * Checks an owning item list whose items attach and detach themselves. Whether an item is freed
 * directly, by Delete or by Clear, its destructor must run once, which the tests count through a
 * shared integer.
 */
#include <gtest/gtest.h>

#include "rtl/ItemList.h"

namespace {

struct Entry;
using EntryList = rtl::TItemList<Entry>;

// An item that joins its list when made and leaves it when freed.
struct Entry {
    explicit Entry(EntryList* list, int* freed) : Owner(list), Freed(freed)
    {
        if (Owner)
            Owner->Attach(this);
    }
    ~Entry()
    {
        // This also runs while the list is freeing the item, so Delete and Clear must bear a call
        // back into Detach.
        if (Owner)
            Owner->Detach(this);
        ++*Freed;
    }
    EntryList* Owner;
    int* Freed;
};

TEST(TItemList, ItemsJoinAndLeaveTheirList)
{
    int freed = 0;
    EntryList list;
    Entry* a = new Entry(&list, &freed);
    Entry* b = new Entry(&list, &freed);
    new Entry(&list, &freed);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf(b), 1);
    delete b;
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(b), -1);
    // With b gone, index 0 is a and index 1 the third item; afterwards one item is left, so Get(1)
    // is out of range.
    list.Delete(0);
    EXPECT_EQ(list.IndexOf(a), -1);
    EXPECT_EQ(freed, 2);
    EXPECT_THROW(list.Get(1), rtl::EListError);
    list.Clear();
    EXPECT_EQ(freed, 3);
}

TEST(TItemList, ClearEndsEvenWhenAnItemForgotItsOwner)
{
    int freed = 0;
    EntryList list;
    Entry* stray = new Entry(&list, &freed);
    new Entry(&list, &freed);
    stray->Owner = nullptr; // it no longer takes itself out
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(freed, 2);
}

} // namespace
