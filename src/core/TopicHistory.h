// The channel topics a session has seen, with who set them and when. Kept
// in memory for the session's life.
#pragma once

#include <string>

#include "rtl/ItemList.h"
#include "rtl/System.h"

class TTopicList;

// One remembered topic. It adds itself to its list on creation and leaves
// it when freed.
class TTopic : public rtl::TObject {
    RTL_CLASS(TTopic, rtl::TObject)
public:
    explicit TTopic(TTopicList* List);
    TTopic(const TTopic&) = delete;
    TTopic& operator=(const TTopic&) = delete;
    ~TTopic() override;

    TTopicList* Owner = nullptr;
    std::string SetBy;
    std::string Topic;
    std::string SetTime;  // as the caller formats it
    std::string Channel;
};

// At most one entry per pair of topic text and channel (without case).
// Count, Get, operator[], IndexOf, Delete and Clear come from TItemList.
// Freeing the list frees every entry.
class TTopicList : public rtl::TObject, public rtl::TItemList<TTopic> {
    RTL_CLASS(TTopicList, rtl::TObject)
public:
    TTopicList() = default;

    // Raises EListError for an index out of range.
    TTopic* GetTopic(int Index) const { return Get(Index); }

    // The first entry whose topic and channel both equal the arguments
    // without case; nullptr when none.
    TTopic* FindTopic(const std::string& Topic, const std::string& Channel) const;
    // The entry FindTopic finds, or a new one, gets all four values (the
    // topic and channel in the case given now). True; False when it raised.
    bool SetTopic(const std::string& SetBy, const std::string& Topic, const std::string& Channel,
                  const std::string& SetTime);
};
