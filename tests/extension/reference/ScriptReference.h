// The README's reference of what scripts call in the client: the function
// sets of the client's script units and the members of the classes scripts
// are handed, read from a registry filled as the client fills its own.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

class TRAI2Adapter;
struct TRAI2Method;

namespace reference {

// A signature that does not fit the entry it documents.
class ESignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TParameter {
    std::string Name;
    std::string Type;  // empty: the registered kind says it
};

struct TSignature {
    std::vector<TParameter> Params;
    std::string Result;  // empty: none given
};

// "Key, Name: string -> Integer"; the empty text has no parameters and no
// result. Raises ESignatureError on a malformed text.
TSignature ParseSignature(const std::string& text);

// The type a registered kind reads as: "Integer", "var string", "any" ...
std::string KindName(int kind);

// The Markdown table of Functions, sorted by name without regard to case,
// registration order for equal names. Raises ESignatureError naming the
// function when an entry has no signature or one that does not fit its
// registration.
std::string FunctionTable(std::vector<const TRAI2Method*> functions);

// The Markdown table of the members the class named ClassName itself
// declares (not those of its ancestors); "" when it declares none. Members
// with parameters need a signature as functions do. With Listed, members
// named there (a descendant's, which a script reaches first) are left out
// and those of this table are added to it.
std::string MemberTable(const TRAI2Adapter& adapter, const std::string& className,
                        std::set<std::string>* Listed = nullptr);

// The whole reference from a fresh registry.
std::string ScriptReference();

inline constexpr const char* BeginMarker = "<!-- reference:begin -->";
inline constexpr const char* EndMarker = "<!-- reference:end -->";

// The text between the two marker lines (without them); raises
// std::runtime_error when they are missing or out of order.
std::string MarkedSection(const std::string& text);
// Text with the marked section replaced by Body; everything else kept.
std::string ReplaceMarkedSection(const std::string& text, const std::string& body);

} // namespace reference
