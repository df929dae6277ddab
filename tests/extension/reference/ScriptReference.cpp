/*
 * Builds Markdown tables of the functions and class members that RegisterBindings puts into an
 * adapter. Each entry's signature text is parsed, checked against the registered count and kinds,
 * and only then rendered, so a mismatch raises an error instead of giving a wrong table.
 * ScriptReference splits the function list by binding set while the registration runs, then walks
 * each listed class up through its ancestors, with one set of seen names to keep redeclared
 * members from showing twice. The marker functions work on plain text alone and find the part of a
 * document that such a reference fills.
 */
#include "reference/ScriptReference.h"

#include <algorithm>
#include <sstream>

#include "extension/RAI2All.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Adapter.h"

namespace reference {

namespace {

std::string Trimmed(const std::string& s) { return rtl::Trim(s); }

// Names that differ only in case compare as equal, which lets the stable sorts keep their
// registration order.
bool NameLess(const std::string& a, const std::string& b)
{
    return rtl::LowerCase(a) < rtl::LowerCase(b);
}

// Never returns, and the checks below rely on that: they have no other exit after a failed test.
void Refuse(const std::string& who, const std::string& why) { throw ESignatureError(who + ": " + why); }

// Types the registration leaves open: what the callback converts an
// untyped value to, or the class of an object.
bool Refinable(int kind)
{
    // The by-reference flag comes off first, so a var parameter of an open kind is as open as a
    // plain one.
    const int base = kind & ~varByRef;
    return base == varEmpty || base == varVariant || base == varObject;
}

// A signature may give a type only where the kind is open. For a parameter registered as varString
// even the text "string" is refused, since the kind already says it.
void Fit(const std::string& who, const TRAI2Method& m, const TSignature& s)
{
    // A negative ParamCount stands for any number of values, so the names are not counted then.
    if (m.ParamCount >= 0 && s.Params.size() != size_t(m.ParamCount))
        Refuse(who, std::to_string(s.Params.size()) + " names for " + std::to_string(m.ParamCount) +
                        " parameters");
    // Both bounds are needed: with a negative ParamCount there may be more names than registered
    // kinds.
    for (size_t i = 0; i < s.Params.size() && i < m.ParamTypes.size(); ++i)
        if (!s.Params[i].Type.empty() && !Refinable(m.ParamTypes[i]))
            Refuse(who, "parameter " + s.Params[i].Name + " is registered as " + KindName(m.ParamTypes[i]));
    // Stricter than for parameters: only varEmpty leaves the result open, so one registered as
    // varVariant or varObject takes no type from the text.
    if (!s.Result.empty() && m.ResultType != varEmpty)
        Refuse(who, "the result is registered as " + KindName(m.ResultType));
}

// The signature of M, checked against its registration; none is allowed
// only where nothing needs naming.
TSignature SignatureOf(const std::string& who, const TRAI2Method& m, bool required)
{
    if (!m.Signature) {
        // A negative count is not zero either, so an entry taking any number of values needs a
        // signature too.
        if (required || m.ParamCount != 0)
            Refuse(who, "no signature");
        return {};
    }
    TSignature s;
    try {
        s = ParseSignature(m.Signature);
    } catch (const ESignatureError& e) {
        // The parser knows only the text, so its message is raised again with the entry's name in
        // front.
        Refuse(who, e.what());
    }
    Fit(who, m, s);
    return s;
}

// Needs a signature that has passed Fit, because the index of a name is also used as the index
// into ParamTypes. A by-reference varString named S reads "var S: string".
std::string Parameters(const TRAI2Method& m, const TSignature& s)
{
    if (m.ParamCount < 0)
        return "any number of values";
    std::string out;
    for (size_t i = 0; i < s.Params.size(); ++i) {
        const int kind = m.ParamTypes[i];
        // The flag is taken off here because "var " goes before the name, not before the type.
        const std::string type = s.Params[i].Type.empty() ? KindName(kind & ~varByRef) : s.Params[i].Type;
        out += (i ? "; " : "") + std::string(kind & varByRef ? "var " : "") + s.Params[i].Name + ": " + type;
    }
    return out;
}

// An empty return means no result; MemberTable also uses that to tell a call from a read.
std::string Result(const TRAI2Method& m, const TSignature& s)
{
    // The text can win without a conflict, as Fit lets one through only where the registered
    // result is varEmpty.
    if (!s.Result.empty())
        return s.Result;
    return m.ResultType != varEmpty ? KindName(m.ResultType) : std::string();
}

std::string Code(const std::string& name) { return "`" + name + "`"; }

// Returns null for a class that was not registered itself; MemberTable then looks for it through
// its members.
rtl::TClass RegisteredClass(const TRAI2Adapter& adapter, const std::string& name)
{
    for (int i = 0; i < adapter.ClassList.Count(); ++i)
        if (rtl::SameText(adapter.ClassList[i]->Name, name))
            return static_cast<const TRAI2Class*>(adapter.ClassList[i])->ClassType;
    return nullptr;
}

} // namespace

TSignature ParseSignature(const std::string& text)
{
    TSignature s;
    std::string params = text;
    // Only the first arrow splits the text. "Key, Name: string -> Integer" leaves "Key, Name:
    // string " for the list below and "Integer" as the result.
    if (const size_t arrow = text.find("->"); arrow != std::string::npos) {
        s.Result = Trimmed(text.substr(arrow + 2));
        params = text.substr(0, arrow);
        if (s.Result.empty())
            throw ESignatureError("no result after \"->\"");
    }
    // A blank list has to leave here, or the spaces before an arrow would count as one parameter
    // without a name.
    if (Trimmed(params).empty())
        return s;
    std::stringstream list(params);
    for (std::string item; std::getline(list, item, ',');) {
        TParameter p;
        const size_t colon = item.find(':');
        // Without a colon the position is npos, and substr then takes the whole item as the name.
        p.Name = Trimmed(item.substr(0, colon));
        if (colon != std::string::npos) {
            p.Type = Trimmed(item.substr(colon + 1));
            if (p.Type.empty())
                throw ESignatureError("no type after \":\" in \"" + Trimmed(item) + "\"");
        }
        // Catches an empty item between commas as well, as in "A,,B".
        if (p.Name.empty())
            throw ESignatureError("a parameter without a name in \"" + text + "\"");
        s.Params.push_back(p);
    }
    return s;
}

std::string KindName(int kind)
{
    // The switch compares whole kinds, so one that still carried the flag would match none of the
    // cases.
    if (kind & varByRef)
        return "var " + KindName(kind & ~varByRef);
    // The names a script declares; the interpreter's own for the rest.
    switch (kind) {
    case varEmpty:
    case varVariant: return "any";
    case varDate: return "TDateTime";
    case varObject: return "TObject";
    case varClass: return "TClass";
    case varString: return "string";
    default: return VarTypeName(TVarKind(kind));
    }
}

std::string FunctionTable(std::vector<const TRAI2Method*> functions)
{
    std::stable_sort(functions.begin(), functions.end(),
                     [](const TRAI2Method* a, const TRAI2Method* b) { return NameLess(a->Name, b->Name); });
    std::string out = "| Function | Parameters | Result |\n|---|---|---|\n";
    for (const TRAI2Method* f : functions) {
        // Even a function without parameters must carry a signature here; an empty text is enough.
        const TSignature s = SignatureOf(f->Name, *f, true);
        out += "| " + Code(f->Name) + " | " + Parameters(*f, s) + " | " + Result(*f, s) + " |\n";
    }
    return out;
}

// Works in steps: find the class, pair readers with writers into rows, drop the rows a descendant
// has shown, sort, then render.
std::string MemberTable(const TRAI2Adapter& adapter, const std::string& className, std::set<std::string>* Listed)
{
    rtl::TClass cls = RegisteredClass(adapter, className);
    // An ancestor that is no registered class is known by its members.
    if (!cls)
        for (const TRAI2IdentiferList* list : {&adapter.GetList, &adapter.IGetList})
            for (int i = 0; i < list->Count() && !cls; ++i) {
                const auto* m = static_cast<const TRAI2Method*>((*list)[i]);
                if (m->ClassType && rtl::SameText(m->ClassType->Name, className))
                    cls = m->ClassType;
            }
    // ScriptReference also comes here for ancestors, so each one it walks through must be
    // registered or own a plain or indexed reader.
    if (!cls)
        throw std::runtime_error("no class " + className + " is registered");

    // One row a member: its reader and its writer, plain, indexed or default.
    struct TMember {
        std::string Name;
        int Group = 0;  // 0 plain, 1 indexed, 2 default
        const TRAI2Method* Getter = nullptr;
        const TRAI2Method* Setter = nullptr;
    };
    std::vector<TMember> members;
    // The group is part of the match, so a plain and an indexed member of one name make two rows.
    // Readers are collected before writers, so a row shared by "Count" and "count" is spelled as
    // its reader. A later entry of the same list replaces an earlier one.
    const auto collect = [&](const TRAI2IdentiferList& list, int group, bool setter) {
        for (int i = 0; i < list.Count(); ++i) {
            const auto* m = static_cast<const TRAI2Method*>(list[i]);
            // Compares the class itself, which keeps the members of ancestors out of this table.
            if (m->ClassType != cls)
                continue;
            auto it = std::find_if(members.begin(), members.end(), [&](const TMember& x) {
                return x.Group == group && rtl::SameText(x.Name, m->Name);
            });
            if (it == members.end()) {
                members.push_back({m->Name, group});
                // push_back may move the rows, so the iterator is taken anew.
                it = members.end() - 1;
            }
            (setter ? it->Setter : it->Getter) = m;
        }
    };
    collect(adapter.GetList, 0, false);
    collect(adapter.SetList, 0, true);
    collect(adapter.IGetList, 1, false);
    collect(adapter.ISetList, 1, true);
    collect(adapter.DGetList, 2, false);
    collect(adapter.DSetList, 2, true);
    if (Listed) {
        // Kept by group and name without case, as a script finds them.
        const auto key = [](const TMember& m) { return std::to_string(m.Group) + rtl::LowerCase(m.Name); };
        // Must run before the loop below adds this table's own keys; otherwise each row would find
        // itself and be dropped.
        std::erase_if(members, [&](const TMember& m) { return Listed->count(key(m)) != 0; });
        for (const TMember& m : members)
            Listed->insert(key(m));
    }
    // The empty text lets ScriptReference leave out the "From" heading of an ancestor that adds
    // nothing.
    if (members.empty())
        return {};
    std::stable_sort(members.begin(), members.end(), [](const TMember& a, const TMember& b) {
        return a.Group != b.Group ? a.Group < b.Group : NameLess(a.Name, b.Name);
    });

    std::string out = "| Member | Parameters | Result | Use |\n|---|---|---|---|\n";
    for (const TMember& m : members) {
        const std::string name = m.Group == 2 ? "(default)" : m.Name;
        const std::string who = std::string(cls->Name) + "." + name;
        std::string params, result;
        // Both columns come from the reader, so a member with a writer alone leaves them blank.
        if (m.Getter) {
            const TSignature s = SignatureOf(who, *m.Getter, false);
            params = Parameters(*m.Getter, s);
            result = Result(*m.Getter, s);
        }
        // A reader alone with parameters or without a result is called.
        const bool called = m.Getter && !m.Setter && m.Group == 0 && (!params.empty() || result.empty());
        std::string use = m.Getter && m.Setter ? "read, write" : m.Setter ? "write" : called ? "call" : "read";
        // Replaces the word chosen above, while the group prefix is still added after it, as in
        // "indexed: class".
        if (m.Getter && m.Getter->ClassMember)
            use = "class";
        if (m.Group == 1)
            use = "indexed: " + use;
        else if (m.Group == 2)
            use = "default index: " + use;
        out += "| " + (m.Group == 2 ? name : Code(name)) + " | " + params + " | " + result + " | " + use + " |\n";
    }
    return out;
}

namespace {

// Unit is compared exactly, case included, with the unit name of a binding set.
struct TFunctionSet {
    const char* Unit;
    const char* Title;
};

// The client's own function sets, as the reference lists them.
const TFunctionSet FunctionSets[] = {
    {"kelvIRCScript", "The function library"},
    {"ScriptMenus", "Menu functions"},
    {"ScriptServers", "Server functions"},
};

// The classes scripts are handed, and those they make for files and lists.
const char* const Classes[] = {"TIRCUser", "TIRCServer", "TVersionInfo", "TIniFile", "TStringList"};

} // namespace

std::string ScriptReference()
{
    TRAI2Adapter adapter;
    std::vector<std::pair<std::string, std::vector<const TRAI2Method*>>> sets;
    // The length of FunList at the last callback; what lies past it belongs to the set just
    // registered. With 10 before and 14 now, entries 10 to 13 are that set's.
    int seen = 0;
    RegisterBindings(adapter, [&](const TBindingSet& set) {
        std::vector<const TRAI2Method*> added;
        for (int i = seen; i < adapter.FunList.Count(); ++i)
            added.push_back(static_cast<const TRAI2Method*>(adapter.FunList[i]));
        seen = adapter.FunList.Count();
        if (!added.empty())
            sets.emplace_back(set.Unit, std::move(added));
    });

    std::string out = "Made by `kelvarn_reference` from the registration tables; "
                      "`scripts/update-reference.sh` writes it here again.\n";
    for (const TFunctionSet& wanted : FunctionSets) {
        std::vector<const TRAI2Method*> functions;
        // Several binding sets may carry one unit name; their functions are joined in registration
        // order.
        for (const auto& [unit, added] : sets)
            if (unit == wanted.Unit)
                functions.insert(functions.end(), added.begin(), added.end());
        // A wanted unit that registers nothing stops the run rather than leaving an empty section.
        if (functions.empty())
            throw std::runtime_error(std::string("no functions of unit ") + wanted.Unit + " are registered");
        // Taken before the list is moved into FunctionTable.
        const std::string count = std::to_string(functions.size());
        out += "\n#### " + std::string(wanted.Title) + " (unit `" + wanted.Unit + "`, " + count + " functions)\n\n" +
               FunctionTable(std::move(functions));
    }

    for (const char* name : Classes) {
        // New for each class, so a member that two listed classes inherit shows under both.
        std::set<std::string> listed;
        out += "\n#### `" + std::string(name) + "`\n\n" + MemberTable(adapter, name, &listed);
        const rtl::TClass cls = RegisteredClass(adapter, name);
        // Stops before the root, the class without a parent, whose members get one table at the
        // end.
        for (rtl::TClass up = cls ? cls->Parent : nullptr; up && up->Parent; up = up->Parent)
            if (const std::string inherited = MemberTable(adapter, up->Name, &listed); !inherited.empty())
                out += "\nFrom `" + std::string(up->Name) + "`:\n\n" + inherited;
    }
    out += "\n#### `TObject`\n\nEvery class above has these too.\n\n" + MemberTable(adapter, "TObject");
    return out;
}

namespace {

// Where the marked section lies: from after the begin line up to the end line.
std::pair<size_t, size_t> SectionBounds(const std::string& text)
{
    const std::string begin = std::string(BeginMarker) + "\n";
    const std::string end = std::string("\n") + EndMarker;
    size_t b = text.find(begin);
    // The marker counts only at the start of a line; one quoted within a sentence is passed over.
    while (b != std::string::npos && b != 0 && text[b - 1] != '\n')
        b = text.find(begin, b + 1);
    if (b == std::string::npos)
        throw std::runtime_error(std::string("no line ") + BeginMarker);
    const size_t from = b + begin.size();
    // Starts at the begin line's own newline, so an empty section is found too: there that newline
    // is also the one before the end marker.
    const size_t e = text.find(end, from - 1);
    if (e == std::string::npos)
        throw std::runtime_error(std::string("no line ") + EndMarker + " after " + BeginMarker);
    // The newline before the end marker belongs to the section, so a section that is not empty
    // ends with one.
    return {from, e + 1};
}

} // namespace

std::string MarkedSection(const std::string& text)
{
    const auto [from, to] = SectionBounds(text);
    return text.substr(from, to - from);
}

// A body that is not empty must end with a newline, or the end marker would no longer start a line
// and the next search would fail.
std::string ReplaceMarkedSection(const std::string& text, const std::string& body)
{
    const auto [from, to] = SectionBounds(text);
    return text.substr(0, from) + body + text.substr(to);
}

} // namespace reference
