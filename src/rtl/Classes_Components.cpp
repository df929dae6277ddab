// Collections, components and the class registry.
#include <algorithm>
#include <unordered_map>

#include "rtl/Classes.h"
#include "rtl/FoldedHash.h"
#include "rtl/LiveObjects.h"
#include "rtl/SysUtils.h"

namespace rtl {

namespace {

// Keeps ordered lists of collection items and owned components, and maps class names to classes
// and factories. Items and components are linked with their container from both sides, and the
// insert and remove methods update both sides together; a destructor takes its object out of the
// list it is in. Collections hold back their change call while an update count is above zero.
// Components pass insertions and removals down the ownership tree and along separate
// free-notification links. Lookup by name and creation are separate in the registry:
// CreateInstance needs a factory for the exact class.
[[noreturn]] void IndexError(int index)
{
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

template <class T>
void Erase(std::vector<T*>& list, const T* item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

// Gives the list's size, not -1, for a missing item; the callers here ask only about the list the
// item is in.
template <class T>
int IndexIn(const std::vector<T*>& list, const T* item)
{
    return int(std::find(list.begin(), list.end(), item) - list.begin());
}

// Moves the entry at From to To, clamped into the list; whether it moved.
template <class T>
bool MoveWithin(std::vector<T*>& list, int from, int to)
{
    // The clamp needs a list that is not empty, which holds because both callers move an entry of
    // that list.
    to = std::clamp(to, 0, int(list.size()) - 1);
    if (from < 0 || to == from)
        return false;
    T* item = list[size_t(from)];
    list.erase(list.begin() + from);
    // To is the final index, since the entry is already out: moving A in A B C D from 0 to 2
    // leaves B C D, then B C A D.
    list.insert(list.begin() + to, item);
    return true;
}

} // namespace

// ---- collections ------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

// This is what takes the entry out of the list, so Clear and Delete only have to delete the item.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

// RemoveItem clears the back pointer and InsertItem sets it. An item that moves to another
// collection goes to its end and gets a new ID there.
void TCollectionItem::SetCollection(TCollection* Value)
{
    if (Value == collection_)
        return;
    if (collection_)
        collection_->RemoveItem(this);
    if (Value)
        Value->InsertItem(this);
}

// The position is searched for on each call rather than stored, so moves and removals cannot leave
// it stale.
int TCollectionItem::Index() const { return collection_ ? IndexIn(collection_->items_, this) : -1; }

void TCollectionItem::SetIndex(int Value)
{
    if (collection_ && MoveWithin(collection_->items_, Index(), Value))
        Changed(true);
}

void TCollectionItem::SetDisplayName(const std::string&) { Changed(false); }

std::string TCollectionItem::GetNamePath() const
{
    if (!collection_)
        return ClassName();
    return collection_->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

// Update gets null for the whole collection or the one item that changed. A change made while
// updates are held is not recorded, as EndUpdate reports the whole collection.
void TCollectionItem::Changed(bool AllItems)
{
    if (collection_ && collection_->updateCount_ == 0)
        collection_->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(TClass ItemClass) : itemClass_(ItemClass)
{
    if (!TObject::ClassInheritsFrom(ItemClass, TCollectionItem::StaticClass()))
        throw EInvalidCast("Invalid class typecast");
}

TCollection::~TCollection()
{
    // With the count already at one, neither the removal of each item nor the EndUpdate in Clear
    // finds it at zero, so Update is not called during destruction.
    updateCount_ = 1;
    Clear();
}

TCollectionItem* TCollection::Add()
{
    // The base item class works without a registered factory; for a derived class without one
    // CreateInstance raises.
    TPersistent* made = itemClass_ == TCollectionItem::StaticClass() ? new TCollectionItem()
                                                                       : CreateInstance(itemClass_);
    auto* item = dynamic_cast<TCollectionItem*>(made);
    if (!item) {
        delete made;
        throw EInvalidCast("Invalid class typecast");
    }
    item->SetCollection(this);
    return item;
}

void TCollection::Assign(const TPersistent& Source)
{
    const auto* source = dynamic_cast<const TCollection*>(&Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Clearing first would destroy the very items to be copied.
    if (source == this)
        return;
    BeginUpdate();
    try {
        Clear();
        // Each copy is of this collection's own item class and takes a fresh ID from nextID_, not
        // the source item's.
        for (const TCollectionItem* item : source->items_)
            Add()->Assign(*item);
    } catch (...) {
        // The count must come down on failure too, or the collection would never report a change
        // again.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::EndUpdate()
{
    // Nested updates report once: from 2 the first call only lowers the count to 1, the second
    // reaches 0 and reports. A call at zero does nothing.
    if (updateCount_ > 0 && --updateCount_ == 0)
        Changed();
}

void TCollection::Clear()
{
    if (items_.empty())
        return;
    BeginUpdate();
    // Each item's destructor removes its own entry, which is what ends the loop. Taking the last
    // one shifts no other entries. nextID_ is not reset, so old IDs do not come back.
    while (!items_.empty())
        delete items_.back();
    EndUpdate();
}

void TCollection::Delete(int Index)
{
    CheckIndex(Index);
    delete items_[size_t(Index)];
}

TCollectionItem* TCollection::FindItemID(int ID) const
{
    for (TCollectionItem* item : items_)
        if (item->id_ == ID)
            return item;
    return nullptr;
}

TCollectionItem* TCollection::Items(int Index) const
{
    CheckIndex(Index);
    return items_[size_t(Index)];
}

void TCollection::SetItems(int Index, const TCollectionItem& Value) { Items(Index)->Assign(Value); }

void TCollection::Changed()
{
    if (updateCount_ == 0)
        Update(nullptr);
}

// Pointer and ID are set before the change is reported, so Update sees a complete item.
void TCollection::InsertItem(TCollectionItem* Item)
{
    items_.push_back(Item);
    Item->collection_ = this;
    Item->id_ = nextID_++;
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item)
{
    Erase(items_, Item);
    Item->collection_ = nullptr;
    Changed();
}

void TCollection::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
}

// ---- components -----------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner)
{
    // The name is still empty here, so it cannot clash with a sibling's. The owner's Notification
    // gets an object whose derived constructors have not run yet.
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // The order matters: the whole subtree is marked first, so DestroyComponents takes its plain
    // delete path; linked components hear of the removal next, and the owner last, unless it
    // already detached this one.
    Destroying();
    DropFreeNotifies();
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::DropFreeNotifies()
{
    // The list is read afresh each round because a handler may change it. Both ends of the link
    // are cut before the call, so the other component holds no link to this one when it is told.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        Erase(other->freeNotifies_, this);
        other->Notification(this, opRemove);
    }
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        IndexError(Index);
    return components_[size_t(Index)];
}

int TComponent::ComponentIndex() const { return owner_ ? IndexIn<TComponent>(owner_->components_, this) : -1; }

void TComponent::SetComponentIndex(int Value)
{
    // A reorder leaves listChanges_ alone: a Notification pass under way works on a copy, and
    // every entry in it is still owned.
    if (owner_)
        MoveWithin(owner_->components_, ComponentIndex(), Value);
}

void TComponent::SetName(const std::string& NewName)
{
    // The comparison is exact, so a change of case alone still goes through.
    if (NewName == name_)
        return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError("'" + NewName + "' is not a valid component name");
    // The owner checks because it knows the siblings. The name is stored only after the check, so
    // a refused one leaves the old name in place.
    if (owner_)
        owner_->ValidateRename(this, name_, NewName);
    else
        ValidateRename(nullptr, name_, NewName);
    name_ = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName)
{
    // Without the SameText test a change from Button1 to BUTTON1 would find the component itself
    // and be refused.
    if (AComponent && !SameText(CurName, NewName) && FindComponent(NewName))
        throw EComponentError("A component named " + NewName + " already exists");
}

TComponent* TComponent::FindComponent(const std::string& AName) const
{
    // Unnamed components are legal and may be many, so an empty name must not match the first of
    // them.
    if (AName.empty())
        return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, AName))
            return c;
    return nullptr;
}

// The link is recorded on both sides, once each, so whichever component goes first can tell the
// other and cut both ends.
void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    // An owner frees what it owns anyway; siblings see each other go.
    if (!owner_ || AComponent->owner_ != owner_) {
        if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end())
            freeNotifies_.push_back(AComponent);
        if (std::find(AComponent->freeNotifies_.begin(), AComponent->freeNotifies_.end(), this) ==
            AComponent->freeNotifies_.end())
            AComponent->freeNotifies_.push_back(this);
    }
    SetState(csFreeNotification, true);
}

// Erase ignores an entry that is not there, so calling this for components that were never linked,
// or twice, does no harm.
void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    if (!AComponent)
        return;
    Erase(freeNotifies_, AComponent);
    Erase(AComponent->freeNotifies_, this);
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    if (!AComponent)
        return;
    // The walk starts at this component, so it catches self-ownership as well as a longer cycle,
    // which would make the walks over the ownership tree endless.
    for (const TComponent* c = this; c; c = c->owner_)
        if (c == AComponent)
            throw EComponentError("A component cannot own itself or one of its owners");
    if (AComponent->owner_ == this)
        return;
    // Checked before the old owner lets go, so a name clash leaves the component where it was. The
    // empty current name makes any real name count as new.
    ValidateRename(AComponent, {}, AComponent->name_);
    if (AComponent->owner_)
        AComponent->owner_->RemoveComponent(AComponent);
    Insert(AComponent);
    // The new component is already in the list, so it hears of its own insertion along with its
    // siblings.
    Notification(AComponent, opInsert);
}

// Detaches without deleting. The notice goes out first, while the component is still in the list
// and has its owner.
void TComponent::RemoveComponent(TComponent* AComponent)
{
    if (!AComponent || AComponent->owner_ != this)
        return;
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::DestroyComponents()
{
    // Called on its own (not from the destructor), each one is freed as
    // its own Free would, so what it runs on the way sees everything live.
    const bool explicitCall = !(state_ & (1u << csDestroying));
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // Detached before it is freed, so its destructor finds no owner and does not call back
        // into RemoveComponent.
        Remove(last);
        if (explicitCall)
            FreeObject(last);
        else
            delete last;
    }
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& Proc, const TComponent*) const
{
    for (TComponent* c : components_)
        if (!c->HasParent())
            Proc(c);
}

void TComponent::Destroying()
{
    // The flag is set before going down, so a branch already marked is not walked again.
    if (state_ & (1u << csDestroying))
        return;
    SetState(csDestroying, true);
    for (TComponent* c : components_)
        c->Destroying();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // A copy: a handler may change the list, and then each one left is
    // looked for (unchanged, the pass stays linear in the list).
    const std::vector<TComponent*> owned = components_;
    const uint32_t changes = listChanges_;
    // While the counter is unchanged every copied pointer is still owned. After a change a pointer
    // may be to a freed component, so it is only compared with the list until it is found there.
    for (TComponent* c : owned)
        if (listChanges_ == changes || std::find(components_.begin(), components_.end(), c) != components_.end())
            c->Notification(AComponent, Operation);
}

void TComponent::SetState(TComponentStateBit Bit, bool On)
{
    if (On)
        state_ |= 1u << Bit;
    else
        state_ &= ~(1u << Bit);
}

// Insert and Remove neither check nor notify; that is left to their callers. Raising listChanges_
// tells a running Notification that its copy may be out of date.
void TComponent::Insert(TComponent* AComponent)
{
    components_.push_back(AComponent);
    AComponent->owner_ = this;
    ++listChanges_;
}

void TComponent::Remove(TComponent* AComponent)
{
    Erase(components_, AComponent);
    AComponent->owner_ = nullptr;
    ++listChanges_;
}

TPropertyTable TComponent::PublishedProperties()
{
    // Writing Name goes through SetName, so a streamed name meets the same checks as one set in
    // code.
    static const TPropInfo props[] = {
        {"Name", TTypeKind::tkString, "TComponentName",
         [](const TObject* self, TPropValue& v) { v.Text = static_cast<const TComponent*>(self)->Name(); },
         [](TObject* self, const TPropValue& v) { static_cast<TComponent*>(self)->SetName(v.Text); }},
        {"Tag", TTypeKind::tkInteger, "Longint",
         [](const TObject* self, TPropValue& v) { v.Ordinal = static_cast<const TComponent*>(self)->Tag(); },
         [](TObject* self, const TPropValue& v) { static_cast<TComponent*>(self)->SetTag(int32_t(v.Ordinal)); }},
    };
    return props;
}

// ---- the class registry -----------------------------------------------------------

namespace {

struct ClassRegistry {
    std::unordered_map<std::string, TClass, FoldedHash, FoldedEqual> ByName;
    std::unordered_map<TClass, TPersistentFactory> Factories;
    std::vector<TClass> Given;  // the classes RegisterClass was given, first time each
};

ClassRegistry& Registry()
{
    // Made on first use, so classes can be registered from static initializers in any order, and
    // never deleted, so lookups during program exit still work.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

} // namespace

void RegisterClass(TClass AClass)
{
    if (!TObject::ClassInheritsFrom(AClass, TPersistent::StaticClass()))
        throw EInvalidCast("Invalid class typecast");
    ClassRegistry& registry = Registry();
    // Ancestors up to TPersistent become known by name too, but get no factory and no entry in
    // Given. Registering the same class again is harmless; a different class under a taken name
    // raises.
    for (TClass c = AClass; c; c = c->Parent) {
        const auto [it, added] = registry.ByName.emplace(c->Name, c);
        if (!added && it->second != c)
            throw EFilerError(std::string("A class named ") + c->Name + " already exists");
        if (c == TPersistent::StaticClass())
            break;
    }
    if (std::find(registry.Given.begin(), registry.Given.end(), AClass) == registry.Given.end())
        registry.Given.push_back(AClass);
}

std::vector<TClass> RegisteredClasses() { return Registry().Given; }

void RegisterClasses(std::initializer_list<TClass> Classes)
{
    for (TClass c : Classes)
        RegisterClass(c);
}

TClass GetClass(const std::string& ClassName)
{
    const auto& byName = Registry().ByName;
    const auto it = byName.find(ClassName);
    return it == byName.end() ? nullptr : it->second;
}

TClass FindClass(const std::string& ClassName)
{
    if (TClass c = GetClass(ClassName))
        return c;
    throw EClassNotFound("Class " + ClassName + " not found");
}

// A later factory replaces an earlier one for the same class; a null class or factory is ignored.
void RegisterClassFactory(TClass AClass, TPersistentFactory Factory)
{
    if (AClass && Factory)
        Registry().Factories[AClass] = Factory;
}

TPersistent* CreateInstance(TClass AClass)
{
    // Only the exact class counts: a class without its own factory raises even when its parent has
    // one. GetClass finding a name therefore does not mean the class can be made.
    const auto& factories = Registry().Factories;
    const auto it = factories.find(AClass);
    if (it == factories.end())
        throw EClassNotFound(std::string("Class ") + (AClass ? AClass->Name : "nil") + " not found");
    return it->second();
}

} // namespace rtl
