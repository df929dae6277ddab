#include "core/TopicHistory.h"

#include <algorithm>

#include "rtl/SysUtils.h"

using namespace rtl;

TTopic::TTopic(TTopicList* List) : Owner(List)
{
    if (Owner)
        Owner->items_.push_back(this);
}

TTopic::~TTopic()
{
    if (Owner) {
        auto& items = Owner->items_;
        auto it = std::find(items.begin(), items.end(), this);
        if (it != items.end())
            items.erase(it);
    }
}

TTopicList::~TTopicList() { Clear(); }

TTopic* TTopicList::GetTopic(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    return items_[size_t(Index)];
}

int TTopicList::IndexOf(const TTopic* Topic) const
{
    auto it = std::find(items_.begin(), items_.end(), Topic);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

void TTopicList::Delete(int Index) { delete GetTopic(Index); }

void TTopicList::Clear()
{
    while (!items_.empty())
        delete items_.back();
}

TTopic* TTopicList::FindTopic(const std::string& Topic, const std::string& Channel) const
{
    for (TTopic* t : items_)
        if (SameText(t->Topic, Topic) && SameText(t->Channel, Channel))
            return t;
    return nullptr;
}

bool TTopicList::SetTopic(const std::string& SetBy, const std::string& Topic,
                          const std::string& Channel, const std::string& SetTime)
{
    try {
        TTopic* t = FindTopic(Topic, Channel);
        if (!t)
            t = new TTopic(this);
        t->SetBy = SetBy;
        t->Topic = Topic;
        t->Channel = Channel;
        t->SetTime = SetTime;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
