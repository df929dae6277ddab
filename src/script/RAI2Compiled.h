// Expressions and assignments compiled once per position of a text into
// small trees that run without reading tokens, with the names in them
// resolved once and checked cheaply afterwards. A tree lives in the token
// table of its text, so a new text never meets an old tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/RAI2Adapter.h"
#include "script/RAI2Arrays.h"
#include "script/RAI2Function.h"
#include "script/RAI2Values.h"

class TRAI2Adapter;
class TRAI2FunDesc;
struct TRAI2Code;
struct TRAI2Method;

// What a resolution depended on: the frame's layout (its function and how
// many variables it holds; -1 without a frame), the registries and the
// variable lists, and whether the host answers names. Equal stamps give the
// same answers.
struct TRAI2Stamp {
    const void* FunDesc = nullptr;
    int32_t FrameCount = -2;  // never a real layout
    int32_t HostHandler = 0;  // 0 or 1
    uint64_t Generation = 0;
    uint64_t OwnVars = 0;
    uint64_t SharedVars = 0;
    // Taken and compared around every statement and call: one test of all
    // the words at once.
    bool operator==(const TRAI2Stamp& o) const
    {
        const uint64_t small = uint64_t(uint32_t(FrameCount ^ o.FrameCount)) |
                               uint64_t(uint32_t(HostHandler ^ o.HostHandler)) << 32;
        return ((reinterpret_cast<uintptr_t>(FunDesc) ^ reinterpret_cast<uintptr_t>(o.FunDesc)) |
                (Generation ^ o.Generation) | (OwnVars ^ o.OwnVars) | (SharedVars ^ o.SharedVars) | small) == 0;
    }
};

// Where a name was found: a variable of the frame (by index, so that every
// frame of the same layout serves), of the own or the shared registry, a
// script function, or a host function of a registry.
enum class TRAI2Place : uint8_t { None, Local, Own, Shared, Function, Host };

struct TRAI2Node {
    enum TOp : uint8_t { opConstant, opName, opBinary, opNegate, opNot };
    TOp Op = opConstant;
    int32_t Kind = 0;       // the operator of a binary node
    int ErrorPosition = 0;  // the reading position the text walker has when this node fails
    int Depth = 0;          // the walker's nesting at a call of this name
    int NameStart = 0;      // where a name begins
    int NextStart = 0;      // where the token behind a name begins
    Variant Value;          // a constant; a name's own text, which a host call starts from
    std::string Name;
    TRAI2Place Place = TRAI2Place::None;
    int Slot = -1;
    const TRAI2FunDesc* Fun = nullptr;
    const TRAI2Method* Host = nullptr;
    TRAI2Adapter* HostAdapter = nullptr;
    std::vector<TRAI2Node> Kids;  // operands, or a call's arguments
    int Height = 1;               // the longest path down to a leaf, this node counted
    // A host call's own argument block, prepared for BlockFor under the
    // registries' generation BlockGeneration, while its callee only reads
    // its arguments; Busy while a call of this site runs.
    std::unique_ptr<TArgs> Block;
    const TRAI2Method* BlockFor = nullptr;
    uint64_t BlockGeneration = 0;
    bool BlockBusy = false;
    // Of a host call, as resolved: every argument a constant or a variable;
    // bit i: argument i is a variable of the frame no other argument names.
    bool Leaves = false;
    uint64_t Lend = 0;
    // Every argument a constant or a variable of the frame: a callee that
    // only reads them is pointed at them where they stand.
    bool FrameLeaves = false;
};

// How tall a tree may grow. Running a tree and freeing it recurse once per
// level, so a longer chain of operators ("1 + 1 + ... + 1") is left to the
// text walker, which reads a chain in one loop.
constexpr int MaxTreeHeight = 64;

struct TRAI2CompiledExpression {
    TRAI2Node Root;
    // The reader afterwards: the token behind read from EndFrom, the one
    // before it of LastKind, Tokens tokens read in all, and LastValue the
    // token value the walker holds before reading the one behind.
    int EndFrom = 0;
    int32_t LastKind = 0;
    Variant LastValue;
    uint64_t Tokens = 0;
    int MaxDepth = 0;  // the deepest nesting the walker reaches, calls aside
    bool Calls = false;  // names resolved to calls, which may change what names find
    bool HostCalls = false;  // host functions called, which may as well
    bool NameSum = false;    // "Name + X + ..." of a bare Name: assigned to Name, it may append in place
    // As resolved: constants, variables, operators and routines
    // of text and numbers that read their arguments where they stand.
    // Running it changes nothing but its result, so it may run again.
    bool Pure = false;
    TRAI2Stamp Resolved;
    TRAI2Stamp Failed;  // names did not resolve under this one
};

// A variable an assignment or a for loop writes.
struct TRAI2Target {
    std::string Name;
    TRAI2Place Place = TRAI2Place::None;
    int Slot = -1;
    TRAI2Stamp Resolved;
    TRAI2Stamp Failed;
};

// "Name := expression".
struct TRAI2CompiledAssignment {
    TRAI2Target Target;
    int ExpressionFrom = 0;  // where the expression's first token is read from
    TRAI2Code* ExpressionCode = nullptr;  // the expression's, in the same token table
    Variant NameValue;
    bool Appended = false;  // the last run appended in place, which is tried first again
};

// Where skipping from here leaves the reader, as FinishCompiled takes it,
// and how deep it nests.
struct TRAI2Skip {
    bool Known = false;
    int EndFrom = 0;
    int32_t LastKind = 0;
    const Variant* LastValue = nullptr;  // a token's of the same table; nullptr when none was read
    uint64_t Tokens = 0;                 // none: the reader stays
    int Depth = 0;
    bool Flag = false;  // what the skipping found on the way
};

// "if condition then": where the condition and the statement behind "then"
// are read from, learnt from a run of the walker.
struct TRAI2CompiledIf {
    int ConditionFrom = 0;
    int ConditionStart = 0;         // where the condition's text begins
    TRAI2Code* Condition = nullptr;  // compiled at the condition's first token
    int ThenFrom = 0;               // the statement behind "then"
    const Variant* ThenValue = nullptr;  // the token value before it; nullptr when the condition has none
    uint64_t Tokens = 0;            // from "if" up to the statement
};

// A statement of a compiled body or a branch of its "if": an assignment, a
// call of a host function, or a statement the walker runs when it is
// reached (its end known from a skip).
struct TRAI2CompiledPart {
    int From = 0;  // where its first token is read from
    TRAI2CompiledAssignment* Assignment = nullptr;
    TRAI2CompiledExpression* Call = nullptr;
    uint64_t Tokens = 0;
};

// A part alone, "if C then A [else B]" of parts, or an empty statement.
struct TRAI2CompiledStatement {
    TRAI2CompiledIf* If = nullptr;
    int IfFrom = 0;
    TRAI2CompiledPart Then;  // the statement itself without an "if"
    TRAI2CompiledPart Else;
    bool HasElse = false;
    bool Empty = false;
};

struct TRAI2CompiledDeclarations;

// A function body "[var ...] begin S; S; ... end;" of compiled statements,
// run without the reader; "begin end;" has none.
struct TRAI2CompiledBody {
    const TRAI2CompiledDeclarations* Declarations = nullptr;
    std::vector<TRAI2CompiledStatement> Statements;
    uint64_t Tokens = 0;  // about as many as the walker reads, statements aside
};

// A function's "var" sections, learnt from a run of the walker: the
// variables they declare, in order, and where the reader stands on the
// "begin" behind them. Only plain kinds and arrays, which need no registry.
struct TRAI2CompiledDeclarations {
    struct TVar {
        std::string Name;
        std::string TypeName;
        TVarKind Kind = varEmpty;
        Variant Default;  // the kind's default, but for an array
        int Dimensions = 0;
        int32_t Low[MaxArrayDimensions] = {};
        int32_t High[MaxArrayDimensions] = {};
        TVarKind ElementKind = varEmpty;
    };
    std::vector<TVar> Vars;
    bool Usable = true;  // false: a declaration needed a registry
    TRAI2Skip End;
};

struct TRAI2Code {
    TRAI2Skip Skip;
    TRAI2Skip ElseSkip;  // from "else", past its statement
    TRAI2Skip ThenSkip;  // past the statement behind "then" and the "else" behind it
    bool IfTried = false;
    std::unique_ptr<TRAI2CompiledIf> If;
    bool ExpressionTried = false;
    bool AssignmentTried = false;
    std::unique_ptr<TRAI2CompiledExpression> Expression;
    std::unique_ptr<TRAI2CompiledAssignment> Assignment;
    // At a function's first token.
    int BodyTries = 0;
    std::unique_ptr<TRAI2CompiledBody> Body;
    bool DeclarationsTried = false;
    std::unique_ptr<TRAI2CompiledDeclarations> Declarations;
};

// Taken before and after every compiled statement and host call.
inline TRAI2Stamp TRAI2Function::CurrentStamp()
{
    TRAI2Stamp stamp;
    if (TRAI2VarList* vars = FrameVars()) {
        stamp.FunDesc = FrameFunDesc();
        stamp.FrameCount = vars->Count();
    } else {
        stamp.FrameCount = -1;
    }
    stamp.Generation = RegistryGeneration();
    TRAI2Adapter& own = OwnAdapter();
    stamp.OwnVars = own.SrcVarList.Version();
    if (Shared() && Shared() != &own)
        stamp.SharedVars = Shared()->SrcVarList.Version();
    stamp.HostHandler = OnGetValue ? 1 : 0;
    return stamp;
}

inline TRAI2Var* TRAI2Function::PlacedVar(TRAI2Place place, int slot)
{
    switch (place) {
    case TRAI2Place::Local:
        return &FrameVars()->At(slot);
    case TRAI2Place::Own:
        return &OwnAdapter().SrcVarList.At(slot);
    case TRAI2Place::Shared:
        return &Shared()->SrcVarList.At(slot);
    default:
        return nullptr;
    }
}

inline const Variant* TRAI2Function::Peek(const TRAI2Node& node)
{
    if (node.Op == TRAI2Node::opConstant)
        return &node.Value;
    const TRAI2Var* var = node.Op == TRAI2Node::opName ? PlacedVar(node.Place, node.Slot) : nullptr;
    // A record is bound to its type on reading.
    return var && var->Value.Kind() != varRecord ? &var->Value : nullptr;
}

inline bool TRAI2Function::ResolveUnder(TRAI2CompiledExpression& e, const TRAI2Stamp& stamp)
{
    return e.Resolved == stamp || ResolveAnew(e, stamp);
}

// The stamp after E ran: the one its last host call resolved it under
// (nothing after that call changes what names find), unless it calls
// anything else or no longer resolves.
inline TRAI2Stamp TRAI2Function::StampAfter(const TRAI2CompiledExpression& e)
{
    return !e.Calls && e.Resolved.FrameCount != TRAI2Stamp().FrameCount ? e.Resolved : CurrentStamp();
}

// After a call, which may have changed what later names find: they are
// found again. What the run called stays marked, so that its callers take
// a fresh stamp afterwards.
inline void TRAI2Function::ResolveAgain(TRAI2CompiledExpression& e)
{
    const TRAI2Stamp stamp = CurrentStamp();
    if (!(e.Resolved == stamp))
        Reresolve(e, stamp);
}
