// Components with their owners and free notifications, collections, the
// class registry and its factories, and timers owned by components.
#include "rtl/Classes.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtl/Timer.h"
#include "support/TestFiles.h"

using namespace rtl;

namespace {

using kvtest::MessageOf;

// Records the notifications it is sent and counts the live ones.
class TWatcher : public TComponent {
    // Lets TWatcher be used as a class reference, which the registry test below depends on when it
    // calls TWatcher::StaticClass().
    RTL_CLASS(TWatcher, TComponent)
public:
    // The log is borrowed and may be null. It must outlive the watcher, because notifications can
    // still arrive while a tree is being torn down, so tests declare the vector before the
    // components.
    explicit TWatcher(TComponent* AOwner = nullptr, std::vector<std::string>* log = nullptr)
        : TComponent(AOwner), Log(log)
    {
        ++Live;
    }
    ~TWatcher() override { --Live; }
    // Shared by every test in the process, so a test saves the value at its start and compares
    // against that instead of against zero.
    static inline int Live = 0;
    std::vector<std::string>* Log;

protected:
    // Calls the inherited method first, and that call passes the news on to owned components.
    // Owned watchers therefore log before their owner does, and swapping the two steps would
    // reverse the order that the tests expect.
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        // The receiver's name comes first and the subject's last: "Second -Child" means Second was
        // told that Child is going away.
        if (Log)
            Log->push_back(Name() + (Operation == opInsert ? " +" : " -") + AComponent->Name());
    }
};

TEST(Components, AnOwnerFreesWhatItOwnsAndAComponentLeavesItsOwner)
{
    const int live = TWatcher::Live;
    {
        TWatcher owner;
        auto* a = new TWatcher(&owner);
        auto* b = new TWatcher(&owner);
        // Owned by b, not by owner, so it adds to Live but not to owner.ComponentCount(), which
        // stays at 2.
        new TWatcher(b);
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_EQ(a->Owner(), &owner);
        EXPECT_EQ(b->ComponentIndex(), 1);
        // Deleting an owned component directly takes it out of its owner's list. b slides from
        // index 1 to 0, which is why index 1 is out of bounds just below.
        delete a;
        EXPECT_EQ(owner.ComponentCount(), 1);
        EXPECT_EQ(owner.Components(0), b);
        EXPECT_EQ(MessageOf<Exception>([&] { owner.Components(1); }), "List index out of bounds (1)");
        // Three are left: owner, b and the component that b owns.
        EXPECT_EQ(TWatcher::Live, live + 3);
    }
    EXPECT_EQ(TWatcher::Live, live);

    TComponent first, second;
    auto* moved = new TComponent(&first);
    moved->SetName("Moved");
    // Inserting a component that already has an owner moves it, so first must end up empty without
    // a RemoveComponent call.
    second.InsertComponent(moved);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.FindComponent("MOVED"), moved);
    // Removal detaches without destroying. Nobody owns the component afterwards, so the test has
    // to delete it itself.
    second.RemoveComponent(moved);
    EXPECT_EQ(moved->Owner(), nullptr);
    delete moved;
    // The lambda first gives moved a new object, since the old one was just deleted, and then
    // tries to insert first into itself. The new object stays owned by first, which the next check
    // needs to try a cycle through a descendant.
    EXPECT_EQ(MessageOf<Exception>([&] { moved = new TComponent(&first); first.InsertComponent(&first); }),
              "A component cannot own itself or one of its owners");
    EXPECT_EQ(MessageOf<Exception>([&] { moved->InsertComponent(&first); }),
              "A component cannot own itself or one of its owners");
}

TEST(Components, NamesAreIdentifiersUniqueWithinTheirOwner)
{
    TComponent owner;
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Button1");
    // Names are compared without case, and the message quotes the name asked for, not the spelling
    // already in use.
    EXPECT_EQ(MessageOf<Exception>([&] { b->SetName("BUTTON1"); }), "A component named BUTTON1 already exists");
    EXPECT_EQ(MessageOf<Exception>([&] { b->SetName("1st"); }), "'1st' is not a valid component name");
    // Both refused names must leave b as it was, that is, unnamed.
    EXPECT_EQ(b->Name(), "");
    a->SetName("button1");  // the same name in another case
    EXPECT_EQ(a->Name(), "button1");
    // An unnamed component takes any owner; a named one not where its name is taken.
    auto* c = new TComponent();
    c->SetName("Button1");
    EXPECT_EQ(MessageOf<Exception>([&] { owner.InsertComponent(c); }), "A component named Button1 already exists");
    // A refused insertion leaves the component without an owner, so freeing it remains the test's
    // job.
    EXPECT_EQ(c->Owner(), nullptr);
    delete c;
    // Name and Tag are published.
    TPropValue v, seven;
    seven.Ordinal = 7;
    // Property names are looked up without case too. An integer property travels in
    // TPropValue::Ordinal and a string property in Text.
    GetPropInfo(TComponent::StaticClass(), "tag")->Set(a, seven);
    GetPropInfo(TComponent::StaticClass(), "NAME")->Get(a, v);
    EXPECT_EQ(a->Tag(), 7);
    EXPECT_EQ(v.Text, "button1");
}

TEST(Components, FreeNotificationsReachTheOtherSideOnceAndNeverDangle)
{
    std::vector<std::string> log;
    auto owner = std::make_unique<TWatcher>(nullptr, &log);
    // Names are set after construction, so entries logged during the setup may carry empty names.
    // The log is cleared before each part that checks it.
    owner->SetName("Owner");
    auto* child = new TWatcher(owner.get(), &log);
    child->SetName("Child");
    auto watched = std::make_unique<TWatcher>(nullptr, &log);
    watched->SetName("Watched");
    auto watcher = std::make_unique<TWatcher>(nullptr, &log);
    watcher->SetName("Watcher");
    watcher->FreeNotification(watched.get());
    watcher->FreeNotification(watched.get());  // once is enough
    // ComponentState is a set of bits in which the enumerator gives the bit's position, hence the
    // shift.
    EXPECT_TRUE(watcher->ComponentState() & (1u << csFreeNotification));
    log.clear();
    // Two registrations must still give a single entry, as a receiver told twice would handle the
    // same loss twice.
    watched.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"Watcher -Watched"}));
    // Either side may go first.
    auto other = std::make_unique<TWatcher>(nullptr, &log);
    other->SetName("Other");
    // The link is now tested from the other end: the watched component goes first, then the one
    // that registered. Destroying other must not reach back to the freed watcher, and the log
    // stays empty.
    other->FreeNotification(watcher.get());
    watcher.reset();
    log.clear();
    other.reset();
    EXPECT_EQ(log, (std::vector<std::string>{}));
    // An owner hears of what leaves it, and passes it on to what it owns
    // (which, here, log before their owner does).
    auto* second = new TWatcher(owner.get(), &log);
    second->SetName("Second");
    log.clear();
    // The owner hears of the removal and its inherited Notification forwards it to Second, which
    // logs before the owner's own entry is added.
    delete child;
    EXPECT_EQ(log, (std::vector<std::string>{"Second -Child", "Owner -Child"}));
}

TEST(Components, DestroyingMarksTheWholeTree)
{
    TComponent owner;
    auto* a = new TComponent(&owner);
    // Destroying sets the state bit down the tree but frees nothing, so a can still be read on the
    // next line. DestroyComponents does the freeing.
    owner.Destroying();
    EXPECT_TRUE(a->ComponentState() & (1u << csDestroying));
    owner.DestroyComponents();
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(owner.ComponentStyle(), 1u << csInheritable);
}

TEST(Components, ATimerIsAComponentItsOwnerFrees)
{
    TComponent owner;
    auto* timer = new TTimer(&owner);
    timer->SetName("Clock");
    EXPECT_EQ(owner.FindComponent("clock"), timer);
    EXPECT_TRUE(timer->InheritsFrom(TComponent::StaticClass()));
    // The timer's own properties and the component's are both published.
    EXPECT_NE(GetPropInfo(timer->ClassType(), "Interval"), nullptr);
    EXPECT_NE(GetPropInfo(timer->ClassType(), "Name"), nullptr);
    // The id makes it possible to ask whether the timer still exists without touching a pointer
    // that is dangling after DestroyComponents.
    const TObjectId id = RegisterObject(timer);
    owner.DestroyComponents();
    EXPECT_EQ(FindObject(id), nullptr);
}

// ---- collections ----------------------------------------------------------------

class TNamedItem : public TCollectionItem {
    RTL_CLASS(TNamedItem, TCollectionItem)
public:
    std::string Text;
    std::string DisplayName() const override { return Text; }
    // Copies Text from another TNamedItem and leaves any other source to the inherited method.
    // Collection copies depend on this override to carry the text over.
    void Assign(const TPersistent& Source) override
    {
        if (const auto* item = dynamic_cast<const TNamedItem*>(&Source))
            Text = item->Text;
        else
            TCollectionItem::Assign(Source);
    }
};

TPersistent* MakeNamedItem() { return new TNamedItem(); }

TEST(Collections, ItemsKeepIdsAndOrderAndLeaveWhenFreed)
{
    TCollection c(TCollectionItem::StaticClass());
    TCollectionItem* a = c.Add();
    TCollectionItem* b = c.Add();
    // Constructing an item with a collection adds it just as Add does, so the three ids run 0, 1,
    // 2.
    auto* loose = new TCollectionItem(&c);
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(loose->ID(), 2);
    delete a;
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(b->Index(), 0);
    EXPECT_EQ(c.Add()->ID(), 3);  // ids are not reused
    // An index past the end is cut to the last position. With b, loose and the item just added, 99
    // becomes 2.
    loose->SetIndex(99);
    EXPECT_EQ(loose->Index(), 2);
    EXPECT_EQ(c.FindItemID(1), b);
    EXPECT_EQ(c.FindItemID(0), nullptr);
    EXPECT_EQ(b->GetNamePath(), "TCollection[0]");
    TCollection other(TCollectionItem::StaticClass());
    // Changing the collection moves the item: c drops from three items to two while other gains
    // one.
    b->SetCollection(&other);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(MessageOf<Exception>([&] { c.Items(2); }), "List index out of bounds (2)");
    // The item class has to descend from TCollectionItem, and this is checked when the collection
    // is constructed.
    EXPECT_EQ(MessageOf<Exception>([] { TCollection bad(TComponent::StaticClass()); }), "Invalid class typecast");
}

TEST(Collections, UpdatesWaitForTheOutermostEnd)
{
    TCollection c(TCollectionItem::StaticClass());
    // Taken as a baseline, so the test does not depend on whether construction itself counts as an
    // update.
    const int before = c.UpdateCalls();
    c.BeginUpdate();
    c.BeginUpdate();
    c.Add();
    c.Add();
    c.EndUpdate();
    // Two BeginUpdate calls need two EndUpdate calls. The inner end reports nothing, and the outer
    // one reports both additions as a single update.
    EXPECT_EQ(c.UpdateCalls(), before);
    c.EndUpdate();
    EXPECT_EQ(c.UpdateCalls(), before + 1);
}

TEST(Collections, ItemsOfADescendantClassComeFromItsFactory)
{
    TCollection c(TNamedItem::StaticClass());
    // This must run before the factory is registered below, because Add can create a descendant
    // item only through its factory.
    EXPECT_EQ(MessageOf<Exception>([&] { c.Add(); }), "Class TNamedItem not found");
    RegisterClassFactory(TNamedItem::StaticClass(), MakeNamedItem);
    auto* item = dynamic_cast<TNamedItem*>(c.Add());
    ASSERT_NE(item, nullptr);
    item->Text = "first";
    TCollection copy(TNamedItem::StaticClass());
    copy.Assign(c);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0)->DisplayName(), "first");
    copy.Add();
    // SetItems copies the content into the existing item at index 1, which is why Add comes first.
    // The source item stays in c.
    copy.SetItems(1, *item);
    EXPECT_EQ(copy.Items(1)->DisplayName(), "first");
}

// ---- the class registry -----------------------------------------------------------

class TOtherPersistent : public TPersistent {
    RTL_CLASS(TOtherPersistent, TPersistent)
};
// Another class under a name already taken.
class TClashing : public TPersistent {
public:
    // Written by hand instead of with RTL_CLASS so that the reported name can differ from the C++
    // one. The static local gives the class one fixed address, and class references are compared
    // by address.
    static TClass StaticClass()
    {
        static const TClassInfo info{"TOtherPersistent", TPersistent::StaticClass(), sizeof(TClashing)};
        return &info;
    }
    TClass ClassType() const override { return StaticClass(); }
};

TEST(ClassRegistry, ClassesAreFoundByNameWithTheirAncestors)
{
    // GetClass answers an unknown name with null, while FindClass raises.
    EXPECT_EQ(GetClass("TOtherPersistent"), nullptr);
    EXPECT_EQ(MessageOf<Exception>([] { FindClass("TOtherPersistent"); }), "Class TOtherPersistent not found");
    // Registering TWatcher also registers its ancestors up to TPersistent, as the lookups below
    // show.
    RegisterClasses({TOtherPersistent::StaticClass(), TWatcher::StaticClass()});
    RegisterClass(TOtherPersistent::StaticClass());  // again: nothing changes
    EXPECT_EQ(FindClass("totherpersistent"), TOtherPersistent::StaticClass());
    EXPECT_EQ(GetClass("TComponent"), TComponent::StaticClass());  // an ancestor of TWatcher
    EXPECT_EQ(GetClass("TPersistent"), TPersistent::StaticClass());
    EXPECT_EQ(GetClass("TObject"), nullptr);  // above the persistent root
    EXPECT_EQ(MessageOf<Exception>([] { RegisterClass(TClashing::StaticClass()); }),
              "A class named TOtherPersistent already exists");
    // TList does not descend from TPersistent, so the registry refuses it.
    EXPECT_EQ(MessageOf<Exception>([] { RegisterClass(TList::StaticClass()); }), "Invalid class typecast");

    // Making an object is the factories' part, apart from the names.
    EXPECT_EQ(MessageOf<Exception>([] { CreateInstance(TOtherPersistent::StaticClass()); }), "Class TOtherPersistent not found");
    // The cast gives the lambda the return type TPersistent*, the same as MakeNamedItem has.
    RegisterClassFactory(TOtherPersistent::StaticClass(), [] { return static_cast<TPersistent*>(new TOtherPersistent); });
    std::unique_ptr<TPersistent> made(CreateInstance(FindClass("TOtherPersistent")));
    EXPECT_EQ(made->ClassType(), TOtherPersistent::StaticClass());
}

} // namespace
