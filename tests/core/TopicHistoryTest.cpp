#include <gtest/gtest.h>

#include "core/TopicHistory.h"

TEST(TopicHistory, OneEntryPerTopicAndChannel)
{
    TTopicList list;
    ASSERT_TRUE(list.SetTopic("alice", "Welcome", "#kelvarn", "Mon 10:00"));
    ASSERT_TRUE(list.SetTopic("bob", "Welcome", "#other", "Mon 10:05"));
    ASSERT_EQ(list.Count(), 2);  // same text, two channels

    // Again on the same channel: the entry is updated, not doubled.
    ASSERT_TRUE(list.SetTopic("carol", "Welcome", "#kelvarn", "Tue 09:00"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->SetBy, "carol");
    EXPECT_EQ(list[0]->SetTime, "Tue 09:00");

    // Differing only in case: the same entry, which takes the new case.
    ASSERT_TRUE(list.SetTopic("dave", "WELCOME", "#KELVARN", "Wed"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->Topic, "WELCOME");
    EXPECT_EQ(list[0]->Channel, "#KELVARN");
    EXPECT_EQ(list[0]->SetBy, "dave");
    EXPECT_EQ(list.GetTopic(1)->SetBy, "bob");

    EXPECT_EQ(list.FindTopic("welcome", "#kelvarn"), list[0]);
    EXPECT_EQ(list.FindTopic("Welcome", "#nowhere"), nullptr);
    EXPECT_EQ(list.FindTopic("Other", "#kelvarn"), nullptr);
}

TEST(TopicHistory, EntriesLeaveTheirListWhenFreed)
{
    TTopicList list;
    TTopic* a = new TTopic(&list);
    a->Topic = "a";
    list.SetTopic("x", "b", "#c", "t");
    EXPECT_EQ(a->Owner, &list);
    delete a;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Topic, "b");
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.GetTopic(0), rtl::EListError);
}
