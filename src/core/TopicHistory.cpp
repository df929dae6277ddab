/*
 * Records topics per channel: a record attaches itself to its list when constructed and detaches
 * when destroyed, and setting a topic reuses the matching record.
 */
#include "core/TopicHistory.h"

#include "rtl/SysUtils.h"

using namespace rtl;

TTopic::TTopic(TTopicList* List) : Owner(List)
{
    if (Owner)
        Owner->Attach(this);
}

TTopic::~TTopic()
{
    if (Owner)
        Owner->Detach(this);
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
        // No insert follows, since the constructor attaches the record to this list.
        if (!t)
            t = new TTopic(this);
        // A match ignores case, so "Hello" set after "hello" rewrites that record with the new
        // spelling.
        t->SetBy = SetBy;
        t->Topic = Topic;
        t->Channel = Channel;
        t->SetTime = SetTime;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
