// The key table of a profile file: every section and key the client reads
// or writes at a fixed name, with its type and its one default.
//
// The rows are in ProfileKeyList.inc; each is also a typed constant
// (kQueryMin) that TUserProfile::ReadKey and WriteKey take, so a misspelt
// key, a read or write in another type than the key's and a default of
// another type do not compile. Every reader takes its default from the
// table, so a default lives in one place. Section and key names compare without case; each pair is listed
// once. Keys whose names vary (a section per window, a font per window, a
// position per window) and the list sections ([Ignore], [Filters],
// [NotifyList], [NLFilters], [Tasks], [ChanFolder], [DCCFileNicks]) are
// not rows; neither are the colours of [ColorSet] (the colour-set unit owns
// them).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "rtl/System.h"

// A key that is not in the table, or a default asked for in a type the key
// does not have. A programming error, raised loudly.
class EProfileKeyError : public rtl::Exception {
    RTL_CLASS(EProfileKeyError, rtl::Exception)
public:
    using rtl::Exception::Exception;
    RTL_RAISE_COPY
};

enum class TProfileKeyType : uint8_t {
    Bool,    // written "1" / "0", read as an integer, non-zero is true
    Int,     // decimal
    Colour,  // a colour value, decimal (a system colour is negative)
    Str,     // text as written
};

enum class TProfileDefaultKind : uint8_t {
    Fixed,     // Int or Text below
    OtherKey,  // the value of FromSection / FromKey (read from the same file)
    Computed,  // supplied by code: a built-in function, a provider registered
               // at start-up, or the reader itself (the generic readers)
};

struct TProfileKey {
    std::string_view Section;
    std::string_view Key;
    TProfileKeyType Type;
    TProfileDefaultKind Kind;
    int32_t Int;            // Fixed Bool (0 / 1), Int and Colour
    std::string_view Text;  // Fixed Str; for Computed what the default is
    std::string_view FromSection;
    std::string_view FromKey;
    std::string (*BuiltIn)();  // Computed Str rows that compute their own
    bool Secret = false;       // a password: the file is made owner-only when it is written
};

// Every row, in the order of the file layout.
std::span<const TProfileKey> ProfileKeyTable();
// The row of Section / Key (without case); nullptr when none.
const TProfileKey* FindProfileKey(std::string_view Section, std::string_view Key);
// The same; raises EProfileKeyError when there is none.
const TProfileKey& ProfileKey(std::string_view Section, std::string_view Key);

// The value of a key of Type as code holds it.
template <TProfileKeyType Type>
using TProfileValue = std::conditional_t<Type == TProfileKeyType::Bool, bool,
                                         std::conditional_t<Type == TProfileKeyType::Str, std::string, int32_t>>;

// The place of each constant's row in ProfileKeyTable().
enum class TProfileKeyIndex : uint16_t {
#define X(name, ...) name,
#include "core/ProfileKeyList.inc"
#undef X
};

// A key of the table, holding a value of type T.
template <class T>
struct TKey {
    using Value = T;
    std::string_view Section;
    std::string_view Key;
    TProfileKeyIndex Index;

    const TProfileKey& Row() const { return ProfileKeyTable()[size_t(Index)]; }
};

#define X(name, type, row, section, key, ...) \
    inline constexpr TKey<TProfileValue<TProfileKeyType::type>> name{section, key, TProfileKeyIndex::name};
#include "core/ProfileKeyList.inc"
#undef X

// The default of a key without a file to read (ProfileDefaultString and
// friends below).
std::string ProfileDefault(const TKey<std::string>& Key);
int32_t ProfileDefault(const TKey<int32_t>& Key);
bool ProfileDefault(const TKey<bool>& Key);

// The default of a key without a file to read: a Fixed value, the default
// of the key an OtherKey row names, or the computed value. Raise
// EProfileKeyError for an unknown key, for a Str row asked as a number (or
// the other way round), and for a Computed row nobody supplies.
// ProfileDefaultBool also takes Int rows (non-zero is true).
std::string ProfileDefaultString(std::string_view Section, std::string_view Key);
int32_t ProfileDefaultInteger(std::string_view Section, std::string_view Key);
bool ProfileDefaultBool(std::string_view Section, std::string_view Key);

// Computed defaults that code above the core supplies at start-up (the data
// folders, the switch-bar colours). An empty function removes the provider.
// Raise EProfileKeyError for a row that is not Computed or of another type.
void SetComputedStringDefault(std::string_view Section, std::string_view Key,
                              std::function<std::string()> Provider);
void SetComputedIntegerDefault(std::string_view Section, std::string_view Key,
                               std::function<int32_t()> Provider);

// True for a key of the table that holds a secret (a password). The
// profile's INI object takes it as its test of secret keys.
bool IsSecretProfileKey(std::string_view Section, std::string_view Key);

// The section of a window's own keys: its name (a channel or nick), or
// "Window " and the name when the name is a fixed section of the profile
// (a query with a nick "Logging" or "STATUS"), so a window never writes
// into one. No channel or nick holds a blank.
std::string WindowSectionName(const std::string& Name);

// The built-in default server host of a new profile.
inline constexpr std::string_view DefaultServerHost = "irc.libera.chat";
// "Verdana,8,0", or the system's fixed-pitch font at 8 points when no font
// named "Verdana" is installed (VerdanaInstalled): the default of [Fonts] Def.
std::string DefaultFontText();
