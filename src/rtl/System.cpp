/*
 * Keeps the run-time registries behind the object model: live objects by number, and class
 * descriptors by number. RegisterObject enters an object in two maps, one from id to object and
 * one from address to id, and the destructor or DropObjectId takes it out of both, so lookups by a
 * stale id find nothing. Class questions, such as inheritance and published properties, are
 * answered by walking the Parent links of the static descriptors. The rest reads the command line
 * through Qt and turns system error codes into exceptions.
 */
#include "rtl/System.h"
#include "rtl/LiveObjects.h"

#include <QCoreApplication>
#include <QStringList>

#include "rtl/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace rtl {

namespace {

struct LiveEntry {
    TObject* Object;
    TObjectOwner Owner;
};

// Both maps hold the same set of objects and must be changed together. LastId just grows, which
// keeps a number from being given out twice.
struct LiveTable {
    std::unordered_map<TObjectId, LiveEntry> Entries;
    std::unordered_map<const TObject*, TObjectId> ByObject;
    TObjectId LastId = 0;
};

// Never destroyed, so objects that outlive static destruction can still leave.
LiveTable& Live()
{
    static LiveTable* table = new LiveTable;
    return *table;
}

// A class's id is its position in ById plus one, so entries may be appended but not removed or
// reordered.
struct ClassTable {
    std::vector<TClass> ById;
    std::unordered_map<TClass, int32_t> Ids;
};

ClassTable& Classes()
{
    static ClassTable* table = new ClassTable;
    return *table;
}

// Folds just a to z; other bytes, including those above 0x7F, must match exactly.
bool SameAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

TObject::~TObject()
{
    // Objects that were never registered skip the tables. After DropObjectId the number is still
    // set, and the erases then find nothing to remove.
    if (FLiveId != 0) {
        Live().Entries.erase(FLiveId);
        Live().ByObject.erase(this);
    }
}

TObjectId RegisterObject(TObject* obj, TObjectOwner owner)
{
    if (!obj)
        return 0;
    // This also holds after DropObjectId: the old number comes back and the object is not entered
    // again.
    if (obj->FLiveId != 0)
        return obj->FLiveId;
    LiveTable& table = Live();
    // Tested before the increment, so the id never overflows into negative numbers, which
    // FindObject rejects.
    if (table.LastId == INT32_MAX)
        throw EOutOfResources("Too many live objects");
    const TObjectId id = ++table.LastId;
    table.Entries.emplace(id, LiveEntry{obj, owner});
    table.ByObject.emplace(obj, id);
    obj->FLiveId = id;
    return id;
}

void DropObjectId(TObject* obj)
{
    // The object keeps its number, which now finds nothing.
    const TObjectId id = FindLiveId(obj);
    if (id == 0)
        return;
    Live().Entries.erase(id);
    Live().ByObject.erase(obj);
}

namespace {
TFreeHook& FreeHookSlot()
{
    static TFreeHook hook = nullptr;
    return hook;
}
} // namespace

void SetFreeHook(TFreeHook hook) { FreeHookSlot() = hook; }

// A hook that returns true has dealt with the object, and it is not deleted here. Without a hook,
// or when it returns false, the object is deleted; a null pointer does nothing and never reaches
// the hook.
void FreeObject(TObject* obj)
{
    if (obj && FreeHookSlot() && FreeHookSlot()(obj))
        return;
    delete obj;
}

TObject* FindObject(TObjectId id)
{
    if (id <= 0)
        return nullptr;
    const auto& entries = Live().Entries;
    const auto it = entries.find(id);
    return it == entries.end() ? nullptr : it->second.Object;
}

TObjectId FindLiveId(const TObject* obj)
{
    const auto& byObject = Live().ByObject;
    const auto it = byObject.find(obj);
    return it == byObject.end() ? 0 : it->second;
}

bool GetObjectOwner(TObjectId id, TObjectOwner& owner)
{
    const auto& entries = Live().Entries;
    const auto it = entries.find(id);
    if (it == entries.end())
        return false;
    owner = it->second.Owner;
    return true;
}

bool SetObjectOwner(TObjectId id, TObjectOwner owner)
{
    auto& entries = Live().Entries;
    const auto it = entries.find(id);
    if (it == entries.end())
        return false;
    it->second.Owner = owner;
    return true;
}

std::size_t LiveObjectCount() { return Live().Entries.size(); }

TObjectId LastObjectId() { return Live().LastId; }

std::vector<TObjectId> LiveObjectsOf(TObjectOwner owner, TObjectId after)
{
    std::vector<TObjectId> ids;
    for (const auto& [id, entry] : Live().Entries)
        if (id > after && entry.Owner == owner)
            ids.push_back(id);
    // The hash map has no useful order; sorted ids give the order of registration. Since after is
    // exclusive, a value taken earlier from LastObjectId selects the objects registered since
    // then.
    std::sort(ids.begin(), ids.end());
    return ids;
}

int32_t ClassToId(TClass cls)
{
    if (!cls)
        return 0;
    ClassTable& table = Classes();
    // The proposed id is the next free position plus one and is used only if the class is new; a
    // known class keeps its first id.
    const auto [it, added] = table.Ids.emplace(cls, static_cast<int32_t>(table.ById.size() + 1));
    if (added)
        table.ById.push_back(cls);
    return it->second;
}

TClass IdToClass(int32_t id)
{
    const auto& classes = Classes().ById;
    if (id <= 0 || static_cast<size_t>(id) > classes.size())
        return nullptr;
    return classes[static_cast<size_t>(id) - 1];
}

const TPropInfo* GetPropInfo(TClass cls, std::string_view name)
{
    // A class's own table is searched before its parent's, so a property published again in a
    // derived class hides the inherited one.
    for (; cls; cls = cls->Parent)
        for (const TPropInfo& prop : cls->Properties)
            if (SameAscii(prop.Name, name))
                return &prop;
    return nullptr;
}

TClass TObject::StaticClass()
{
    static const TClassInfo info{"TObject", nullptr};
    return &info;
}

TClass TObject::ClassType() const { return StaticClass(); }

// A class counts as its own ancestor. Descriptors are compared by address, which works because
// each StaticClass returns one static object.
bool TObject::ClassInheritsFrom(TClass cls, TClass ancestor)
{
    for (; cls; cls = cls->Parent)
        if (cls == ancestor)
            return true;
    return false;
}

bool TObject::InheritsFrom(TClass cls) const { return ClassInheritsFrom(ClassType(), cls); }

int32_t ParamCount()
{
    // The argument list includes the program itself, hence the minus one.
    return QCoreApplication::instance() ? int32_t(QCoreApplication::arguments().size()) - 1 : 0;
}

std::string ParamStr(int32_t index)
{
    if (!QCoreApplication::instance())
        return {};
    const QStringList args = QCoreApplication::arguments();
    // The program's path comes from Qt, not from the first argument, which holds whatever the
    // caller passed.
    if (index == 0)
        return FromQString(QCoreApplication::applicationFilePath());
    return index > 0 && index < args.size() ? FromQString(args[index]) : std::string();
}

void RaiseLastOSError(int errorCode)
{
    // A code of 0 means the caller gave none, so errno is read before any other call can change
    // it.
    if (errorCode == 0)
        errorCode = errno;
    if (errorCode == 0)
        throw EOSError("A call to an OS function failed");
    throw EOSError("System Error.  Code: " + std::to_string(errorCode) + ".\r\n" +
                       std::strerror(errorCode),
                   errorCode);
}

} // namespace rtl
