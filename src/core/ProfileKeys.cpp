/*
 * Builds the table of profile keys at compile time and answers questions about it: which row a
 * section and key have, whether it is secret, and what its default is. Lookups go through a hash
 * index made on first use, and the default readers then check the row's type before they choose a
 * fixed value, another key's default or a computed one. Computed defaults come from providers
 * registered at run time, held by row address, or from a function named in the row. Unknown keys
 * and wrong types raise EProfileKeyError in the default routines, while FindProfileKey and
 * IsSecretProfileKey just report nothing found.
 */
#include "core/ProfileKeys.h"

#include <algorithm>
#include <concepts>
#include <map>
#include <type_traits>
#include <unordered_map>

#include "platform/Colors.h"
#include "rtl/FoldedHash.h"
#include "rtl/SysUtils.h"
#include "utils/SystemFonts.h"
#include "utils/Version.h"

using platform::TColor;
using K = TProfileKeyType;
using D = TProfileDefaultKind;

namespace {

// The row makers of ProfileKeyList.inc, for a key of type T: each takes
// only its own type's default, so a row whose default is of another type
// does not compile.
template <K T>
struct Row {
    // V is deduced and must be exactly bool, so a row written with 1 instead of true does not
    // compile; an ordinary bool parameter would convert it silently.
    template <class V>
        requires(T == K::Bool && std::same_as<V, bool>)
    static constexpr TProfileKey B(std::string_view s, std::string_view k, V v)
    {
        // A Bool default is stored as 1 or 0 in Int, which lets ProfileDefaultBool go through the
        // integer reader.
        return {s, k, K::Bool, D::Fixed, v ? 1 : 0, {}, {}, {}, nullptr};
    }
    template <class V>
        requires(T == K::Int && std::same_as<V, int32_t>)
    static constexpr TProfileKey I(std::string_view s, std::string_view k, V v)
    {
        return {s, k, K::Int, D::Fixed, v, {}, {}, {}, nullptr};
    }
    template <class V>
        requires(T == K::Colour && std::same_as<V, TColor>)
    static constexpr TProfileKey C(std::string_view s, std::string_view k, V v)
    {
        return {s, k, K::Colour, D::Fixed, v, {}, {}, {}, nullptr};
    }
    template <class V>
        requires(T == K::Str && std::convertible_to<V, std::string_view> && !std::is_arithmetic_v<V>)
    static constexpr TProfileKey S(std::string_view s, std::string_view k, V v)
    {
        return {s, k, K::Str, D::Fixed, 0, v, {}, {}, nullptr};
    }
    // A password, empty by default.
    static constexpr TProfileKey Secret(std::string_view s, std::string_view k)
        requires(T == K::Str)
    {
        // The trailing true sets Secret, which the other row makers leave false.
        return {s, k, K::Str, D::Fixed, 0, "", {}, {}, nullptr, true};
    }
    // A text whose default is the value of another key.
    static constexpr TProfileKey From(std::string_view s, std::string_view k, std::string_view fs,
                                      std::string_view fk)
        requires(T == K::Str)
    {
        return {s, k, K::Str, D::OtherKey, 0, {}, fs, fk, nullptr};
    }
    // A key whose default code supplies; What says what it is.
    static constexpr TProfileKey Comp(std::string_view s, std::string_view k, std::string_view what,
                                      std::string (*builtIn)() = nullptr)
    {
        // For a Computed row, Text holds a description and not a value; NoDefault quotes it in its
        // error.
        return {s, k, T, D::Computed, 0, what, {}, {}, builtIn};
    }
};

// Rows store a pointer to such a function, so the font is worked out at each request and not when
// the table is built.
std::string FontDefault() { return DefaultFontText(); }
std::string AppFontDefault() { return SystemUIFontName(); }

#define X(name, type, row, ...) Row<K::type>::row(__VA_ARGS__),
constexpr TProfileKey Table[] = {
#include "core/ProfileKeyList.inc"
};
#undef X

struct Providers {
    // The row's address serves as the key. Table is never moved, and callers resolve the names
    // first, so every spelling of a key reaches the same provider.
    std::map<const TProfileKey*, std::function<std::string()>> Text;
    std::map<const TProfileKey*, std::function<int32_t()>> Int;
};

Providers& TheProviders()
{
    // Made on first use, so a provider can be registered even while other static objects are still
    // being initialised.
    static Providers p;
    return p;
}

std::string Name(const TProfileKey& row)
{
    return "[" + std::string(row.Section) + "] " + std::string(row.Key);
}

// Being noreturn, it can end a function that must return a value.
[[noreturn]] void NoDefault(const TProfileKey& row)
{
    throw EProfileKeyError("Profile key " + Name(row) + " has no computed default (" +
                           std::string(row.Text) + ")");
}

void CheckText(const TProfileKey& row)
{
    if (row.Type != K::Str)
        throw EProfileKeyError("Profile key " + Name(row) + " is not a text");
}

void CheckNumber(const TProfileKey& row)
{
    // Bool, Int and Colour all count as numbers, since all three keep their default in Int.
    if (row.Type == K::Str)
        throw EProfileKeyError("Profile key " + Name(row) + " is not a number");
}

} // namespace

std::span<const TProfileKey> ProfileKeyTable() { return Table; }

std::string WindowSectionName(const std::string& Name)
{
    // The fixed sections that have no row of the table.
    static constexpr std::string_view others[] = {
        "Status", "Fonts", "DefChan", "DefQuery", "DefStat", "ChanFolder", "DCCFileNicks",
        "Ignore", "Filters", "NotifyList", "NLFilters", "Tasks", "Favourites", "Aliases"};
    bool fixed = false;
    for (std::string_view o : others)
        fixed = fixed || rtl::SameText(Name, o);
    // Sections used by a row are reserved automatically. A new fixed section without rows has to
    // be added to the list above, or a window of that name would share it.
    for (const TProfileKey& row : Table) {
        if (fixed)
            break;
        fixed = rtl::SameText(Name, row.Section);
    }
    return fixed ? "Window " + Name : Name;
}

namespace {

// A hash of Section and Key without regard to case.
size_t RowHash(std::string_view Section, std::string_view Key)
{
    // A byte no name holds between them: "ab"+"c" differs from "a"+"bc".
    return size_t(rtl::FoldedHashOf(Key, rtl::FoldedHashOf("\n", rtl::FoldedHashOf(Section))));
}

// Settles a match after the hash, since two different pairs can have the same hash value.
bool IsRow(const TProfileKey& Row, std::string_view Section, std::string_view Key)
{
    return rtl::SameText(Row.Key, Key) && rtl::SameText(Row.Section, Section);
}

// The rows by that hash; a row spelt again later in the table is left out,
// so the first one is found as before.
const std::unordered_multimap<size_t, const TProfileKey*>& RowIndex()
{
    // Built once, on the first lookup. It points into Table, which lives as long as the program.
    static const auto index = [] {
        std::unordered_multimap<size_t, const TProfileKey*> m;
        for (const TProfileKey& row : Table) {
            const size_t h = RowHash(row.Section, row.Key);
            const auto [from, to] = m.equal_range(h);
            if (std::none_of(from, to, [&](const auto& e) { return IsRow(*e.second, row.Section, row.Key); }))
                m.emplace(h, &row);
        }
        return m;
    }();
    return index;
}

} // namespace

const TProfileKey* FindProfileKey(std::string_view Section, std::string_view Key)
{
    // The range holds every row with this hash, so each is compared by name before it is accepted.
    const auto [from, to] = RowIndex().equal_range(RowHash(Section, Key));
    for (auto it = from; it != to; ++it)
        if (IsRow(*it->second, Section, Key))
            return it->second;
    return nullptr;
}

const TProfileKey& ProfileKey(std::string_view Section, std::string_view Key)
{
    if (const TProfileKey* row = FindProfileKey(Section, Key))
        return *row;
    throw EProfileKeyError("No profile key [" + std::string(Section) + "] " + std::string(Key));
}

bool IsSecretProfileKey(std::string_view Section, std::string_view Key)
{
    const TProfileKey* row = FindProfileKey(Section, Key);
    // A key outside the table is reported as not secret, without an exception.
    return row && row->Secret;
}

std::string ProfileDefaultString(std::string_view Section, std::string_view Key)
{
    const TProfileKey& row = ProfileKey(Section, Key);
    CheckText(row);
    switch (row.Kind) {
    case D::Fixed:
        return std::string(row.Text);
    case D::OtherKey:
        // Follows the named key until a Fixed or Computed row is reached. That key must be a text
        // too, or CheckText raises, and rows must not refer to each other in a circle, or this
        // would never end.
        return ProfileDefaultString(row.FromSection, row.FromKey);
    case D::Computed:
        break;
    }
    auto& text = TheProviders().Text;
    // A registered provider wins over the row's own function; once it is removed, BuiltIn answers
    // again.
    if (auto it = text.find(&row); it != text.end())
        return it->second();
    if (row.BuiltIn)
        return row.BuiltIn();
    NoDefault(row);
}

int32_t ProfileDefaultInteger(std::string_view Section, std::string_view Key)
{
    const TProfileKey& row = ProfileKey(Section, Key);
    CheckNumber(row);
    // Only text rows can be OtherKey, as From requires Str, so a number row that is not Computed
    // has its value in Int.
    if (row.Kind != D::Computed)
        return row.Int;
    // BuiltIn returns text and is not consulted here: a Computed number without a provider raises.
    auto& ints = TheProviders().Int;
    if (auto it = ints.find(&row); it != ints.end())
        return it->second();
    NoDefault(row);
}

bool ProfileDefaultBool(std::string_view Section, std::string_view Key)
{
    // Any non-zero value is true, so an Int row with default 5 gives true; a text row raises.
    return ProfileDefaultInteger(Section, Key) != 0;
}

void SetComputedStringDefault(std::string_view Section, std::string_view Key,
                              std::function<std::string()> Provider)
{
    const TProfileKey& row = ProfileKey(Section, Key);
    CheckText(row);
    // Rows that take their default from another key are refused here as well, not just Fixed ones.
    if (row.Kind != D::Computed)
        throw EProfileKeyError("Profile key " + Name(row) + " has a fixed default");
    // Registering again replaces the earlier provider, and removing one that was never set does
    // nothing.
    if (Provider)
        TheProviders().Text[&row] = std::move(Provider);
    else
        TheProviders().Text.erase(&row);
}

void SetComputedIntegerDefault(std::string_view Section, std::string_view Key,
                               std::function<int32_t()> Provider)
{
    const TProfileKey& row = ProfileKey(Section, Key);
    CheckNumber(row);
    if (row.Kind != D::Computed)
        throw EProfileKeyError("Profile key " + Name(row) + " has a fixed default");
    if (Provider)
        TheProviders().Int[&row] = std::move(Provider);
    else
        TheProviders().Int.erase(&row);
}

// Without Verdana the system's fixed-pitch font stands where Windows had
// "FixedSys".
std::string DefaultFontText()
{
    // VerdanaInstalled is read at each call, so the answer follows its current value.
    return VerdanaInstalled ? "Verdana,8,0" : SystemFixedFontName() + ",8,0";
}

// The key constant's value type picks the overload, so these three cannot ask for the wrong type
// as the name-based readers can.
std::string ProfileDefault(const TKey<std::string>& Key) { return ProfileDefaultString(Key.Section, Key.Key); }
int32_t ProfileDefault(const TKey<int32_t>& Key) { return ProfileDefaultInteger(Key.Section, Key.Key); }
bool ProfileDefault(const TKey<bool>& Key) { return ProfileDefaultBool(Key.Section, Key.Key); }
