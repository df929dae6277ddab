/*
 * Items enter and leave their list through their own constructor and destructor, so deleting one
 * directly keeps the list correct.
 */
#include "dialogs/Settings.h"

#include <algorithm>

#include "rtl/SysUtils.h"

TSetting::TSetting(TSettingList& Owner, std::string Title, std::string FileName)
    : Title(std::move(Title)), FileName(std::move(FileName)), owner_(&Owner)
{
    owner_->items_.push_back(this);
}

TSetting::~TSetting()
{
    auto& items = owner_->items_;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

TSetting* TSettingList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return items_[size_t(Index)];
}

TSetting* TSettingList::FindByTitle(std::string_view Title) const
{
    for (TSetting* s : items_)
        if (rtl::SameText(s->Title, Title))
            return s;
    return nullptr;
}

void TSettingList::Clear()
{
    // The destructor shrinks items_, which ends the loop; iterating over the vector while deleting
    // would use invalidated iterators.
    while (!items_.empty())
        delete items_.back(); // removes itself
}
