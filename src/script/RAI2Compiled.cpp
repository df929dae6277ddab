// Compiled expressions and assignments. The compiler follows the text
// walker step by step (EvaluateLevel, ReadIdentifierValue, ReadArguments),
// so a tree reads exactly the tokens the walker reads, nests as deep, and
// knows where the walker stands at each operation that can fail. Whatever it
// does not cover (sets, indexes, members, assignment targets, by-reference
// parameters, host names) is left to the walker.
#include "script/RAI2Compiled.h"

#include <algorithm>
#include <typeinfo>

#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Function.h"
#include "script/RAI2Operators.h"

namespace {

bool IsOperandToken(int32_t kind)
{
    return (kind >= tokIdentifier && kind <= tokString) || kind == tokFalse || kind == tokTrue;
}

bool StartsOperand(int32_t kind)
{
    return IsOperandToken(kind) || kind == tokNot || kind == tokLParen || kind == tokLBracket;
}

bool IsAlwaysBinary(int32_t kind)
{
    return (kind >= tokMultiply && kind <= tokAnd) || (kind >= tokOr && kind <= tokLessEqual);
}

bool EndsOperand(int32_t kind)
{
    return (kind >= tokIdentifier && kind <= tokString) || kind == tokRParen || kind == tokRBracket ||
           kind == tokFalse || kind == tokTrue;
}

TRAI2Node Unary(TRAI2Node::TOp op, TRAI2Node operand, int errorPosition)
{
    TRAI2Node node;
    node.Op = op;
    node.ErrorPosition = errorPosition;
    node.Height = operand.Height + 1;
    node.Kids.push_back(std::move(operand));
    return node;
}

// The most parts a string sum appends in place.
constexpr int MaxAppendParts = 8;

// A binary node's operator on its operands where they stand; the left one
// is taken over when it is Left, a value of the node's own.
inline void Operate(int kind, const Variant* l, Variant& left, const Variant& r, Variant& out)
{
    if (l == &left)
        BinaryOperationOwned(kind, std::move(left), r, out);
    else if (!IntegerOperation(kind, *l, r, out))
        out = BinaryOperation(kind, *l, r);
}

// A call's arguments, constants or variables of the frame, where they
// stand; false when one is a record, which is bound to its type on reading.
// Outside any frame (Vars nullptr) all of them are constants.
inline bool FrameValues(const TRAI2Node& node, TRAI2VarList* vars, const Variant** values)
{
    const size_t count = node.Kids.size();
    for (size_t i = 0; i < count; ++i) {
        const TRAI2Node& kid = node.Kids[i];
        const Variant* v = kid.Op == TRAI2Node::opConstant ? &kid.Value : &vars->At(kid.Slot).Value;
        if (v->Kind() == varRecord)
            return false;
        values[i] = v;
    }
    return true;
}

// Whether a node of Height is low enough to run as a tree.
bool LowEnough(int height) { return height <= MaxTreeHeight; }

// Runs counted while compiled code is on the stack.
class RunCount {
public:
    explicit RunCount(int& count) : FCount(count) { ++FCount; }
    ~RunCount() { --FCount; }
    RunCount(const RunCount&) = delete;
    RunCount& operator=(const RunCount&) = delete;

private:
    int& FCount;
};

} // namespace

// ---- Resolution ------------------------------------------------------------------

// The order ReadIdentifier asks in: the frame, each registry's host names,
// variables, units and hooks, the host's handler, the script functions.
bool TRAI2Function::ResolveRead(TRAI2Node& node)
{
    const int argc = static_cast<int>(node.Kids.size());
    node.Place = TRAI2Place::None;
    if (TRAI2VarList* vars = FrameVars())
        if (const int i = vars->IndexOf(node.Name); i >= 0) {
            node.Place = TRAI2Place::Local;
            node.Slot = i;
            return argc == 0;
        }
    TRAI2Adapter& own = OwnAdapter();
    TRAI2Adapter* const adapters[] = {&own, Shared() != &own ? Shared() : nullptr};
    for (TRAI2Adapter* a : adapters) {
        if (!a)
            continue;
        bool answered = false;
        if (const TRAI2Method* m = a->BareFunction(node.Name, argc, answered)) {
            if (!HostCallable(*a, *m, argc))
                return false;
            node.Place = TRAI2Place::Host;
            node.Host = m;
            node.HostAdapter = a;
            return true;
        }
        if (answered)
            return false;
        if (const int i = a->SrcVarList.IndexOf(node.Name); i >= 0) {
            node.Place = a == &own ? TRAI2Place::Own : TRAI2Place::Shared;
            node.Slot = i;
            return argc == 0;
        }
        if (a->SrcUnitList.FindFirst(node.Name) || !a->GetHooks.empty())
            return false;
    }
    if (OnGetValue)
        return false;
    const TRAI2FunDesc* fun = own.FindScriptFunction(CurrentUnit, node.Name);
    if (!fun || fun->ParamCount != argc)
        return false;
    for (int i = 0; i < argc; ++i)
        if (fun->ParamTypes[i] & varByRef)
            return false;
    node.Place = TRAI2Place::Function;
    node.Fun = fun;
    return true;
}

// A host function called here as GetValue calls it: not through a registry
// of a derived class (which may answer names its own way), and without
// arguments by reference, which the walker writes back.
bool TRAI2Function::HostCallable(const TRAI2Adapter& adapter, const TRAI2Method& function, int argc)
{
    if (typeid(adapter) != typeid(TRAI2Adapter))
        return false;
    if (function.ParamCount != -1)
        for (int i = 0; i < std::min(argc, MaxArgs); ++i)
            if (function.ParamTypes[i] & varByRef)
                return false;
    return true;
}

bool TRAI2Function::HasHostCalls(const TRAI2Node& node)
{
    if (node.Op == TRAI2Node::opName && node.Place == TRAI2Place::Host)
        return true;
    for (const TRAI2Node& kid : node.Kids)
        if (HasHostCalls(kid))
            return true;
    return false;
}

bool TRAI2Function::HasCalls(const TRAI2Node& node)
{
    if (node.Op == TRAI2Node::opName && (node.Place == TRAI2Place::Function || node.Place == TRAI2Place::None))
        return true;
    for (const TRAI2Node& kid : node.Kids)
        if (HasCalls(kid))
            return true;
    return false;
}

bool TRAI2Function::ResolveNames(TRAI2Node& node)
{
    bool resolved = node.Op != TRAI2Node::opName || ResolveRead(node);
    for (TRAI2Node& kid : node.Kids)
        resolved = ResolveNames(kid) && resolved;
    if (node.Op == TRAI2Node::opName && node.Place == TRAI2Place::Host)
        PlanLending(node);
    return resolved;
}

void TRAI2Function::PlanLending(TRAI2Node& node)
{
    node.Leaves = node.Kids.size() < MaxArgs;
    node.Lend = 0;
    bool frameOnly = true;
    for (size_t i = 0; i < node.Kids.size() && node.Leaves; ++i) {
        const TRAI2Node& kid = node.Kids[i];
        node.Leaves = kid.Op == TRAI2Node::opConstant ||
                      (kid.Op == TRAI2Node::opName && (kid.Place == TRAI2Place::Local || kid.Place == TRAI2Place::Own ||
                                                       kid.Place == TRAI2Place::Shared));
        frameOnly = frameOnly && (kid.Op == TRAI2Node::opConstant || kid.Place == TRAI2Place::Local);
        if (!node.Leaves || kid.Op != TRAI2Node::opName || kid.Place != TRAI2Place::Local)
            continue;
        bool alone = true;
        for (size_t j = 0; j < node.Kids.size() && alone; ++j)
            alone = j == i || node.Kids[j].Op != TRAI2Node::opName || node.Kids[j].Place != TRAI2Place::Local ||
                    node.Kids[j].Slot != kid.Slot;
        if (alone)
            node.Lend |= uint64_t(1) << i;
    }
    node.FrameLeaves = node.Leaves && frameOnly;
}

// The order WriteIdentifier asks in: the frame, each registry's variables
// and hooks.
bool TRAI2Function::ResolveTarget(TRAI2Target& target)
{
    target.Place = TRAI2Place::None;
    if (TRAI2VarList* vars = FrameVars())
        if (const int i = vars->IndexOf(target.Name); i >= 0) {
            target.Place = TRAI2Place::Local;
            target.Slot = i;
            return true;
        }
    TRAI2Adapter& own = OwnAdapter();
    TRAI2Adapter* const adapters[] = {&own, Shared() != &own ? Shared() : nullptr};
    for (TRAI2Adapter* a : adapters) {
        if (!a)
            continue;
        if (const int i = a->SrcVarList.IndexOf(target.Name); i >= 0) {
            target.Place = a == &own ? TRAI2Place::Own : TRAI2Place::Shared;
            target.Slot = i;
            return true;
        }
        if (!a->SetHooks.empty())
            return false;
    }
    return false;
}

bool TRAI2Function::StoreCompiled(TRAI2Target& target, const Variant& value)
{
    return StoreCompiled(target, value, CurrentStamp());
}

bool TRAI2Function::StoreCompiled(TRAI2Target& target, const Variant& value, const TRAI2Stamp& stamp)
{
    if (!(target.Resolved == stamp)) {
        if (target.Failed == stamp || !ResolveTarget(target)) {
            target.Failed = stamp;
            return false;
        }
        target.Resolved = stamp;
    }
    // Errors get the positions WriteIdentifier gives them.
    try {
        TRAI2Var* var = PlacedVar(target.Place, target.Slot);
        if (var)
            TRAI2VarList::Store(*var, value);
        return var != nullptr;
    } catch (ERAI2Error& e) {
        Unpark(&target, true);
        if (e.Position < 0)
            e.Position = target.Place == TRAI2Place::Local ? ReadPosition() : TokenStart();
        throw;
    }
}

// ---- Compiling -------------------------------------------------------------------

// As EvaluateLevel, building the tree instead of values.
bool TRAI2Function::CompileLevel(int32_t pending, int depth, TRAI2Node& out, int& maxDepth)
{
    const int level = depth + 1;
    maxDepth = std::max(maxDepth, level);
    if (level > MaxExpressionDepth)
        return false;
    const int priority = pending == -1 ? 0 : OperatorPriority(pending);
    TRAI2Node held;
    bool holding = false;
    if (pending != -1)
        ReadToken();
    for (;;) {
        const int32_t k = TokenKind();
        if (holding && StartsOperand(k))
            return false;
        TRAI2Node node;
        if (IsOperandToken(k)) {
            if (k == tokIdentifier) {
                if (!CompileName(level, node, maxDepth))
                    return false;
            } else {
                node.Value = TokenValue();
            }
            ReadToken();
            if (IsOperandToken(TokenKind()))
                return false;
            if (OperatorPriority(TokenKind()) < priority) {
                out = std::move(node);
                return true;
            }
        } else if (k == tokNot) {
            TRAI2Node operand;
            if (!CompileLevel(tokNot, level, operand, maxDepth) || !LowEnough(operand.Height + 1))
                return false;
            node = Unary(TRAI2Node::opNot, std::move(operand), ReadPosition());
        } else if (IsAlwaysBinary(k) || ((k == tokPlus || k == tokMinus) && EndsOperand(PreviousKind()))) {
            if (!holding)
                return false;
            if (priority >= OperatorPriority(k)) {
                out = std::move(held);
                return true;
            }
            TRAI2Node right;
            if (!CompileLevel(k, level, right, maxDepth))
                return false;
            node.Height = std::max(held.Height, right.Height) + 1;
            if (!LowEnough(node.Height))
                return false;
            node.Op = TRAI2Node::opBinary;
            node.Kind = k;
            node.ErrorPosition = ReadPosition();
            node.Kids.push_back(std::move(held));
            node.Kids.push_back(std::move(right));
        } else if (k == tokPlus || k == tokMinus) {
            TRAI2Node operand;
            if (!CompileLevel(tokNot, level, operand, maxDepth) || !LowEnough(operand.Height + 1))
                return false;
            node = k == tokMinus ? Unary(TRAI2Node::opNegate, std::move(operand), ReadPosition()) : std::move(operand);
        } else if (k == tokLParen) {
            if (!CompileLevel(tokLParen, level, node, maxDepth) || TokenKind() != tokRParen)
                return false;
            ReadToken();
        } else if (k == tokLBracket || !holding) {
            return false;
        } else {
            out = std::move(held);
            return true;
        }
        held = std::move(node);
        holding = true;
    }
}

// As ReadIdentifierValue and ReadArguments for a bare name, with or without
// an argument list.
bool TRAI2Function::CompileName(int depth, TRAI2Node& out, int& maxDepth)
{
    const int level = depth + 1;
    maxDepth = std::max(maxDepth, level);
    if (level > MaxExpressionDepth)
        return false;
    out.Op = TRAI2Node::opName;
    out.Value = TokenValue();
    out.Name = out.Value.Text();
    out.NameStart = TokenStart();
    ReadToken();
    if (TokenKind() == tokLBracket)
        return false;
    if (TokenKind() == tokLParen) {
        for (;;) {
            ReadToken();
            if (out.Kids.size() >= MaxArgs || TokenKind() == tokLBracket)
                return false;
            TRAI2Node argument;
            if (!CompileLevel(-1, level, argument, maxDepth) || !LowEnough(argument.Height + 1))
                return false;
            out.Height = std::max(out.Height, argument.Height + 1);
            out.Kids.push_back(std::move(argument));
            if (TokenKind() == tokComma)
                continue;
            if (TokenKind() != tokRParen)
                return false;
            break;
        }
        ReadToken();
    }
    if (TokenKind() == tokColon || TokenKind() == tokDot)
        return false;
    out.Depth = level;
    out.ErrorPosition = ReadPosition();
    out.NextStart = TokenStart();
    PushBackToken();
    return true;
}

std::unique_ptr<TRAI2CompiledExpression> TRAI2Function::CompileExpression()
{
    const TReadMark mark = MarkReader();
    auto e = std::make_unique<TRAI2CompiledExpression>();
    bool ok = false;
    try {
        ok = CompileLevel(-1, 0, e->Root, e->MaxDepth) && CurrentCode();
    } catch (...) {
        // The walker meets the same fault and reports it.
        ok = false;
    }
    if (ok) {
        e->EndFrom = CurrentTokenFrom();
        e->LastKind = PreviousKind();
        e->LastValue = TokenValue();
        e->Tokens = TokenCount() - mark.Count;
        const TRAI2Node* n = &e->Root;
        while (n->Op == TRAI2Node::opBinary && n->Kind == tokPlus)
            n = &n->Kids[0];
        // A name with arguments is a call, never the variable assigned.
        e->NameSum = n != &e->Root && n->Op == TRAI2Node::opName && n->Kids.empty();
    }
    RewindReader(mark);
    if (!ok)
        e.reset();
    return e;
}

std::unique_ptr<TRAI2CompiledAssignment> TRAI2Function::CompileAssignment()
{
    const TReadMark mark = MarkReader();
    auto a = std::make_unique<TRAI2CompiledAssignment>();
    bool ok = false;
    try {
        a->Target.Name = TokenValue().Text();
        ReadToken();
        if (TokenKind() == tokColon) {
            ReadToken();
            if (TokenKind() == tokEqual) {
                ReadToken();
                ok = CurrentCode() != nullptr;
                a->ExpressionFrom = CurrentTokenFrom();
            }
        }
    } catch (...) {
        ok = false;
    }
    RewindReader(mark);
    if (!ok)
        return nullptr;
    a->NameValue = Variant(a->Target.Name);
    return a;
}

// ---- Running ---------------------------------------------------------------------

bool TRAI2Function::RunCompiled(Variant& value)
{
    TRAI2Code* code = CurrentCode();
    if (!code)
        return false;
    TRAI2Stamp stamp = CurrentStamp();
    return RunCode(*code, value, stamp);
}

bool TRAI2Function::RunCode(TRAI2Code& code, Variant& value, TRAI2Stamp& stamp)
{
    if (!code.ExpressionTried) {
        code.ExpressionTried = true;
        code.Expression = CompileExpression();
    }
    TRAI2CompiledExpression* e = code.Expression.get();
    if (!e)
        return false;
    if (!ResolveUnder(*e, stamp))
        return false;
    const int base = Depth();
    if (base + e->MaxDepth > MaxExpressionDepth)
        return false;
    Variant result;
    Evaluate(*e, result);
    FinishCompiled(e->EndFrom, e->LastKind, &e->LastValue, e->Tokens);
    value = std::move(result);
    if (e->Calls || e->HostCalls)
        stamp = StampAfter(*e);
    return true;
}

bool TRAI2Function::ResolveAnew(TRAI2CompiledExpression& e, const TRAI2Stamp& stamp)
{
    if (e.Failed == stamp || !ResolveNames(e.Root)) {
        e.Failed = stamp;
        e.Resolved = TRAI2Stamp();
        return false;
    }
    e.Resolved = stamp;
    e.Calls = HasCalls(e.Root);
    e.HostCalls = HasHostCalls(e.Root);
    e.Pure = IsPure(e.Root);
    return true;
}

// Inside a compiled evaluation's catch: the parked run given up, the reader
// where the walker would have it, the error as the walker raises it.
void TRAI2Function::EvaluationFailed(const TRAI2CompiledExpression& e, int place)
{
    Unpark(&e, false);
    if (place >= 0)
        SetReadPosition(place);
    try {
        throw;
    } catch (const rtl::EVariantError&) {
        RaiseScriptError(ieTypeMismatch, ReadPosition());
    }
}

// Errors leave the reader where the walker would have it when it failed.
inline void TRAI2Function::Evaluate(TRAI2CompiledExpression& e, Variant& result)
{
    const int base = Depth();
    int place = -1;
    const RunCount running(FCompiledRuns);
    try {
        EvaluateNode(e, e.Root, result, base, place);
    } catch (...) {
        EvaluationFailed(e, place);
    }
}

// ---- Loops over a compiled assignment --------------------------------------------

// The statement at the current token, when it is an assignment whose
// expression is compiled.
TRAI2CompiledAssignment* TRAI2Function::ParkableAssignment()
{
    if (TokenKind() != tokIdentifier)
        return nullptr;
    TRAI2Code* code = CurrentCode();
    TRAI2CompiledAssignment* a = code ? code->Assignment.get() : nullptr;
    if (!a || !a->ExpressionCode || !a->ExpressionCode->Expression)
        return nullptr;
    return a;
}

// Brings a parked reader to where the walker stands in the assignment: on
// the expression's first token, or behind the expression.
void TRAI2Function::Unpark(const void* what, bool behind)
{
    if (const TRAI2CompiledIf* c = FParkedIf; c && what == c->Condition->Expression.get()) {
        // On the condition's first token, read behind "if".
        FParkedIf = nullptr;
        FinishCompiled(c->ConditionFrom, tokIf, nullptr, 1);
        return;
    }
    TRAI2CompiledAssignment* a = FParked;
    if (!a || (what != a->ExpressionCode->Expression.get() && what != &a->Target))
        return;
    FParked = nullptr;
    FinishCompiled(a->ExpressionFrom, tokEqual, &a->NameValue, 3);
    if (behind) {
        const TRAI2CompiledExpression& e = *a->ExpressionCode->Expression;
        FinishCompiled(e.EndFrom, e.LastKind, &e.LastValue, e.Tokens);
    }
}

// One run of the loop body A with the reader parked on its first token,
// where the walker stands before and after each run, EndKind the token
// behind the statement. Anything the walker would do otherwise is left to
// it. False when the reader had to leave the body's first token.
bool TRAI2Function::RunParked(TRAI2CompiledAssignment& a, TRAI2Stamp& stamp, int32_t endKind)
{
    const DepthGuard guard(*this, TNesting::Statement);
    BeforeStatement();
    if (WatchesStatements())
        stamp = CurrentStamp();
    if (Depth() + 1 > MaxExpressionDepth || !ParkedReady(a, stamp)) {
        RunNamedStatement();
        return false;
    }
    const RunCount running(FCompiledRuns);
    TArgs& target = CurrentArgs();
    target.Clear();
    target.Assignment = false;
    if (AssignPure(a, stamp)) {
        SetPreviousKind(endKind);
        return true;
    }
    if (!EvaluateParked(a, stamp) && !StoreCompiled(a.Target, ResultValue, stamp)) {
        Unpark(&a.Target, true);
        if (!WriteIdentifier(a.Target.Name, ResultValue, target))
            RaiseScriptError(ieUndeclaredIdentifier, TokenStart(), a.Target.Name);
        return false;
    }
    SetPreviousKind(endKind);
    return true;
}

// Whether the expression of A can run with the reader on A's first token:
// compiled, resolved under Stamp, and calling nothing (a call sees the
// reader, and a loop keeps its stamp over a parked body).
bool TRAI2Function::ParkedReady(const TRAI2CompiledAssignment& a, const TRAI2Stamp& stamp) const
{
    const TRAI2CompiledExpression* e = a.ExpressionCode ? a.ExpressionCode->Expression.get() : nullptr;
    return e && e->Resolved == stamp && !e->Calls && !e->HostCalls && Depth() + e->MaxDepth <= MaxExpressionDepth;
}

bool TRAI2Function::EvaluateParked(TRAI2CompiledAssignment& a, const TRAI2Stamp& stamp)
{
    TRAI2CompiledAssignment* const outer = FParked;
    FParked = &a;
    struct Restore {
        TRAI2CompiledAssignment*& Parked;
        TRAI2CompiledAssignment* Outer;
        ~Restore() { Parked = Outer; }
    } restore{FParked, outer};
    Variant result;
    const TAppended appended = a.ExpressionCode->Expression->NameSum ? AppendInPlace(a, stamp, result) : TAppended::No;
    a.Appended = appended == TAppended::InPlace;
    switch (appended) {
    case TAppended::InPlace:
        ResultValue = Variant::Null();
        return true;
    case TAppended::Joined:
        break;
    case TAppended::No:
        Evaluate(*a.ExpressionCode->Expression, result);
        break;
    }
    ResultValue = std::move(result);
    return false;
}

TRAI2Function::TAppended TRAI2Function::AppendInPlace(TRAI2CompiledAssignment& a, const TRAI2Stamp& stamp,
                                                      Variant& joined)
{
    TRAI2CompiledExpression& e = *a.ExpressionCode->Expression;
    const TRAI2Target& target = a.Target;
    // Only a sum whose left spine starts with a name appends.
    if (!e.NameSum)
        return TAppended::No;
    if (!(target.Resolved == stamp) || !(e.Resolved == stamp))
        return TAppended::No;
    // The left spine: Name + X1 + X2 ..., each part with the sum that adds it.
    TRAI2Node* sums[MaxAppendParts];
    int count = 0;
    TRAI2Node* n = &e.Root;
    for (; n->Op == TRAI2Node::opBinary && n->Kind == tokPlus; n = &n->Kids[0]) {
        if (count == MaxAppendParts)
            return TAppended::No;
        sums[count++] = n;
    }
    if (count == 0 || n->Op != TRAI2Node::opName || n->Place != target.Place || n->Slot != target.Slot)
        return TAppended::No;
    std::reverse(sums, sums + count);
    TRAI2Var* var = PlacedVar(target.Place, target.Slot);
    if (!var || (var->Kind != varEmpty && var->Kind != varVariant && var->Kind != varString) ||
        var->Value.Kind() != varString)
        return TAppended::No;
    if (e.Calls || e.HostCalls)
        return AppendAfterCalls(e, *var, sums, count, stamp, joined);

    // Every part is read first, the variable itself as a copy; a part that
    // is no string, or fails, leaves the whole to the joining path.
    Variant values[MaxAppendParts];
    const Variant* texts[MaxAppendParts];
    size_t length = var->Value.Text().size();
    const int base = Depth();
    int place = -1;
    for (int i = 0; i < count; ++i) {
        TRAI2Node& part = sums[i]->Kids[1];
        const Variant* p = Peek(part);
        if (!p || p == &var->Value) {
            try {
                EvaluateNode(e, part, values[i], base, place);
            } catch (...) {
                return TAppended::No;
            }
            p = &values[i];
        }
        if (!p->IsString() && !p->IsEmpty())
            return TAppended::No;
        texts[i] = p;
        length += p->Text().size();
    }
    if (length > MaxStringLength)
        return TAppended::No;
    var->Changing();
    for (int i = 0; i < count; ++i)
        var->Value.AppendText(texts[i]->Text());
    return TAppended::InPlace;
}

// The parts of "Name := Name + X1 + ..." where some part calls: each part
// is evaluated once, left to right, into a value of its own while the
// variable is watched. When all are strings and nothing changed the
// variable (nor what names find), they are appended in place; else the sum
// is joined from the variable's value before the calls, as the walker
// joins it, each sum failing where the walker's does.
TRAI2Function::TAppended TRAI2Function::AppendAfterCalls(TRAI2CompiledExpression& e, TRAI2Var& var,
                                                         TRAI2Node* const* sums, int count,
                                                         const TRAI2Stamp& stamp, Variant& joined)
{
    // One watcher at a time: an append that starts inside an outer one's
    // calls counts as a change to the outer one.
    var.Changing();
    TRAI2Before before;
    var.Watch = &before;
    struct Unwatch {
        TRAI2Var& Var;
        TRAI2Before& Before;
        ~Unwatch()
        {
            // A variable that went has handed its value over already.
            if (!Before.Changed)
                Var.Watch = nullptr;
        }
    } unwatch{var, before};

    Variant values[MaxAppendParts];
    const int base = Depth();
    int place = -1;
    const RunCount running(FCompiledRuns);
    // The sums joined so far; from the first part that is no string on.
    bool joining = false;
    Variant sum;
    const auto join = [&](int i) {
        try {
            Variant next;
            BinaryOperationOwned(tokPlus, std::move(sum), values[i], next);
            sum = std::move(next);
        } catch (...) {
            place = sums[i]->ErrorPosition;
            throw;
        }
    };
    const auto startJoin = [&](int upTo) {
        joining = true;
        sum = before.Changed ? std::move(before.Value) : var.Value;
        for (int k = 0; k <= upTo; ++k)
            join(k);
    };
    try {
        size_t length = var.Value.Text().size();
        for (int i = 0; i < count; ++i) {
            EvaluateNode(e, sums[i]->Kids[1], values[i], base, place);
            if (joining) {
                join(i);
                continue;
            }
            const Variant& v = values[i];
            length += v.Text().size();
            if ((!v.IsString() && !v.IsEmpty()) || length > MaxStringLength)
                startJoin(i);
        }
        if (!joining && (before.Changed || !(CurrentStamp() == stamp)))
            startJoin(count - 1);
    } catch (...) {
        EvaluationFailed(e, place);
    }
    if (joining) {
        joined = std::move(sum);
        return TAppended::Joined;
    }
    var.Watch = nullptr;
    for (int i = 0; i < count; ++i)
        var.Value.AppendText(values[i].Text());
    return TAppended::InPlace;
}

// ---- if ---------------------------------------------------------------------------

// Called with "then" current after the walker read the condition.
void TRAI2Function::LearnIf(TRAI2Code& code, int from, int start, TRAI2Code* condition, const Variant* value,
                            uint64_t count)
{
    code.IfTried = true;
    if (!condition || !condition->Expression || !CurrentCode())
        return;
    auto c = std::make_unique<TRAI2CompiledIf>();
    c->ConditionFrom = from;
    c->ConditionStart = start;
    c->Condition = condition;
    c->ThenFrom = ReadPosition();
    c->ThenValue = TokenValuePointer() != value ? TokenValuePointer() : nullptr;
    c->Tokens = TokenCount() - count + 1;
    code.If = std::move(c);
}

// The condition of the "if" that is current, evaluated with the reader left
// on "if", which then goes on to the statement behind "then" as the walker's
// does; false when the walker has to read it.
bool TRAI2Function::RunCompiledCondition(Variant& condition)
{
    TRAI2Code* code = CurrentCode();
    TRAI2CompiledIf* c = code ? code->If.get() : nullptr;
    if (!c)
        return false;
    TRAI2CompiledExpression& e = *c->Condition->Expression;
    const TRAI2Stamp stamp = CurrentStamp();
    if (!ResolveUnder(e, stamp) || e.Calls || Depth() + e.MaxDepth > MaxExpressionDepth)
        return false;
    EvaluateParkedCondition(*c, condition);
    FinishCompiled(c->ThenFrom, tokThen, c->ThenValue, c->Tokens);
    return true;
}

// The condition of C into Condition with the reader left where it is,
// unless it fails or is not Boolean.
void TRAI2Function::EvaluateParkedCondition(const TRAI2CompiledIf& c, Variant& condition)
{
    TRAI2CompiledExpression& e = *c.Condition->Expression;
    {
        const TRAI2CompiledIf* const outer = FParkedIf;
        FParkedIf = &c;
        struct Restore {
            const TRAI2CompiledIf*& Parked;
            const TRAI2CompiledIf* Outer;
            ~Restore() { Parked = Outer; }
        } restore{FParkedIf, outer};
        Evaluate(e, condition);
    }
    if (condition.Kind() != varBoolean) {
        Unpark(&e, false);
        FinishCompiled(e.EndFrom, e.LastKind, &e.LastValue, e.Tokens);
        RaiseScriptError(ieBooleanRequired, c.ConditionStart);
    }
}

void TRAI2Function::EvaluateNode(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base,
                                 int& place)
{
    switch (node.Op) {
    case TRAI2Node::opConstant:
        out = node.Value;
        return;
    case TRAI2Node::opName:
        if (node.Place == TRAI2Place::Function) {
            CallCompiled(e, node, out, base, place);
            return;
        }
        if (node.Place == TRAI2Place::None) {
            ReadByName(e, node, out, base, place);
            return;
        }
        if (node.Place == TRAI2Place::Host) {
            CallHost(e, node, out, base, place);
            return;
        }
        out = PlacedVar(node.Place, node.Slot)->Value;
        if (out.Kind() == varRecord && !ResolveRecordValue(out)) {
            place = node.ErrorPosition;
            RaiseScriptError(ieRecordNotDefined, node.NextStart, "Unknown RecordType");
        }
        return;
    case TRAI2Node::opBinary: {
        // Operands read where they are, unless evaluating the right one
        // could change what the left one reads.
        Variant left, right;
        const Variant* r = Peek(node.Kids[1]);
        const Variant* l = r ? Peek(node.Kids[0]) : nullptr;
        if (!l) {
            EvaluateNode(e, node.Kids[0], left, base, place);
            l = &left;
        }
        if (!r) {
            EvaluateNode(e, node.Kids[1], right, base, place);
            r = &right;
        }
        try {
            Operate(node.Kind, l, left, *r, out);
        } catch (...) {
            place = node.ErrorPosition;
            throw;
        }
        return;
    }
    case TRAI2Node::opNegate:
    case TRAI2Node::opNot: {
        Variant operand;
        EvaluateNode(e, node.Kids[0], operand, base, place);
        try {
            out = node.Op == TRAI2Node::opNot ? VarNot(operand) : VarNegate(operand);
        } catch (...) {
            place = node.ErrorPosition;
            throw;
        }
        return;
    }
    }
}

bool TRAI2Function::IsPure(const TRAI2Node& node)
{
    switch (node.Op) {
    case TRAI2Node::opConstant:
        return true;
    case TRAI2Node::opName:
        if (node.Place == TRAI2Place::Local || node.Place == TRAI2Place::Own || node.Place == TRAI2Place::Shared)
            return node.Kids.empty();
        return node.Place == TRAI2Place::Host && node.Host->ValuesFunc && node.Host->Contained &&
               node.Host->SetsResult && node.FrameLeaves && node.Host->ParamCount == int(node.Kids.size());
    default:
        for (const TRAI2Node& kid : node.Kids)
            if (!IsPure(kid))
                return false;
        return true;
    }
}

bool TRAI2Function::EvaluatePure(const TRAI2Node& node, Variant& out)
{
    switch (node.Op) {
    case TRAI2Node::opConstant:
        out = node.Value;
        return true;
    case TRAI2Node::opName: {
        if (node.Place != TRAI2Place::Host) {
            const Variant& v = PlacedVar(node.Place, node.Slot)->Value;
            if (v.Kind() == varRecord)
                return false;
            out = v;
            return true;
        }
        const Variant* values[MaxArgs];
        if (!FrameValues(node, FrameVars(), values))
            return false;
        node.Host->ValuesFunc(out, values);
        return out.Kind() != varRecord;
    }
    case TRAI2Node::opBinary: {
        Variant left, right;
        const Variant* r = Peek(node.Kids[1]);
        const Variant* l = r ? Peek(node.Kids[0]) : nullptr;
        if (!l) {
            if (!EvaluatePure(node.Kids[0], left))
                return false;
            l = &left;
        }
        if (!r) {
            if (!EvaluatePure(node.Kids[1], right))
                return false;
            r = &right;
        }
        Operate(node.Kind, l, left, *r, out);
        return true;
    }
    case TRAI2Node::opNegate:
    case TRAI2Node::opNot: {
        Variant operand;
        if (!EvaluatePure(node.Kids[0], operand))
            return false;
        out = node.Op == TRAI2Node::opNot ? VarNot(operand) : VarNegate(operand);
        return true;
    }
    }
    return false;
}

bool TRAI2Function::TryPure(const TRAI2CompiledExpression& e, Variant& out)
{
    try {
        return EvaluatePure(e.Root, out);
    } catch (...) {
        return false;
    }
}

bool TRAI2Function::AssignPure(TRAI2CompiledAssignment& a, const TRAI2Stamp& stamp)
{
    const TRAI2CompiledExpression& e = *a.ExpressionCode->Expression;
    if (!e.Pure || a.Appended || !(a.Target.Resolved == stamp))
        return false;
    TRAI2Var& var = *PlacedVar(a.Target.Place, a.Target.Slot);
    // A text summed onto itself is appended in place.
    if (e.NameSum && var.Value.Kind() == varString)
        return false;
    if (!TryPure(e, ResultValue))
        return false;
    // A value the variable takes as it is is stored here; one to convert
    // goes the general way, which places its errors.
    if (TRAI2VarList::TakesAsIs(var, ResultValue)) {
        var.Changing();
        var.Value = ResultValue;
    } else {
        StoreCompiled(a.Target, ResultValue, stamp);
    }
    return true;
}

void TRAI2Function::CallCompiled(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place)
{
    const ArgsLease args(*this);
    const int count = static_cast<int>(node.Kids.size());
    for (int i = 0; i < count; ++i)
        EvaluateNode(e, node.Kids[i], args->Values[i], base, place);
    args->Count = count;
    args->Types = node.Fun->ParamTypes;
    args->HasVars = false;
    const int depth = Depth();
    TArgs* const caller = FCurrentArgs;
    SetDepth(base + node.Depth);
    FCurrentArgs = args.get();
    try {
        CallScriptFunction(*node.Fun);
    } catch (...) {
        FCurrentArgs = caller;
        SetDepth(depth);
        place = node.ErrorPosition;
        throw;
    }
    FCurrentArgs = caller;
    SetDepth(depth);
    out = ResultValue;
    ResolveAgain(e);
}

// Call(Out) at the walker's depth of the name, its errors placed as the
// walker places them.
template <class Call>
void TRAI2Function::InvokeHost(TRAI2Node& node, Variant& out, bool setsResult, int base, int& place, bool statement,
                               Call call)
{
    const int depth = Depth();
    SetDepth(base + node.Depth);
    try {
        // A callee that always writes its result does not start from the name.
        if (!statement && !setsResult)
            out = node.Value;
        call(out);
        if (out.Kind() == varRecord && !ResolveRecordValue(out))
            RaiseScriptError(ieRecordNotDefined, node.NextStart, "Unknown RecordType");
    } catch (...) {
        HostCallFailed(node, depth, place);
    }
    SetDepth(depth);
}

void TRAI2Function::HostCallFailed(const TRAI2Node& node, int depth, int& place)
{
    SetDepth(depth);
    place = node.ErrorPosition;
    try {
        throw;
    } catch (std::exception& error) {
        if (auto* script = dynamic_cast<ERAI2Error*>(&error); script && !script->Located && script->Position == -1)
            script->Position = node.ErrorPosition;
        AttachErrorPosition(error, {});
        throw;
    }
}

// The host function a name resolved to, called as the walker calls it: on
// the name's own text as value in an expression (a statement's call on
// ResultValue as it stands), errors placed behind the name.
inline void TRAI2Function::CallHost(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place,
                                    bool statement)
{
    if (!node.Host->ValuesFunc || !node.FrameLeaves || !CallOnValues(e, node, out, base, place, statement))
        CallHostOnBlock(e, node, out, base, place, statement);
}

void TRAI2Function::CallHostOnBlock(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base,
                                    int& place, bool statement)
{
    if (node.Host->ReadsArgs && !node.BlockBusy && CallReader(e, node, out, base, place, statement))
        return;
    const ArgsLease args(*this);
    const int count = static_cast<int>(node.Kids.size());
    for (int i = 0; i < count; ++i) {
        try {
            EvaluateNode(e, node.Kids[i], args->Values[i], base, place);
        } catch (const rtl::EVariantError&) {
            // Each argument is an expression of its own to the walker.
            if (!statement)
                throw;
            if (place >= 0)
                SetReadPosition(place);
            RaiseScriptError(ieTypeMismatch, ReadPosition());
        }
    }
    args->Count = count;
    args->HasResult = !statement;
    InvokeHost(node, out, false, base, place, statement,
               [&](Variant& result) { node.HostAdapter->CallHostFunction(this, *node.Host, result, *args); });
    ResolveAgain(e);
}

// A callee that only reads its arguments, all of them constants or
// variables of the frame, reads them where they stand: nothing runs
// meanwhile that could change them (no other frame sees this one's
// variables). A record is bound to its type on reading, so it goes the
// general way.
bool TRAI2Function::CallOnValues(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place,
                                 bool statement)
{
    const int count = static_cast<int>(node.Kids.size());
    // A wrong count is the general path's to raise.
    if (node.Host->ParamCount != count)
        return false;
    const Variant* values[MaxArgs];
    if (!FrameValues(node, FrameVars(), values))
        return false;
    // The call may free its own declaration: what is needed of it is read first.
    const bool contained = node.Host->Contained;
    InvokeHost(node, out, node.Host->SetsResult, base, place, statement,
               [&](Variant& result) { node.Host->ValuesFunc(result, values); });
    if (!contained)
        ResolveAgain(e);
    return true;
}

// The site's own block is prepared once for its callee (the name, the
// kinds, the constant arguments; the callee changes none of it), and a
// variable of the frame written as an argument alone is lent to the call:
// moved in and back afterwards, however the call ends. Nothing runs between the moves that could read
// it: the other arguments are constants or variables, read first, and the
// callee reads its arguments only; no other frame sees this one's
// variables.
bool TRAI2Function::CallReader(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base,
                               int& place, bool statement)
{
    const TRAI2Method& m = *node.Host;
    const int count = static_cast<int>(node.Kids.size());
    // A wrong count is the general path's to raise.
    if (!node.Leaves || (m.ParamCount != -1 && count != m.ParamCount))
        return false;
    // Constants stay in the block from one call to the next.
    if (!node.Block) {
        node.Block = std::make_unique<TArgs>();
        for (int i = 0; i < count; ++i)
            if (node.Kids[size_t(i)].Op == TRAI2Node::opConstant)
                node.Block->Values[size_t(i)] = node.Kids[size_t(i)].Value;
    }
    TArgs& args = *node.Block;
    if (node.BlockFor != &m || node.BlockGeneration != RegistryGeneration()) {
        args.Identifier = m.Name;
        args.Types = m.ParamCount == -1 ? TKindArray{} : m.ParamTypes;
        node.BlockFor = &m;
        node.BlockGeneration = RegistryGeneration();
    }
    args.Caller = this;
    args.Count = count;
    args.HasResult = !statement;

    struct TRelease {
        TArgs& Args;
        const TRAI2Node& Node;
        bool& Busy;
        TRAI2Var* Lent[MaxArgs] = {};
        bool LentIn = false;
        ~TRelease()
        {
            for (size_t i = 0; i < Node.Kids.size(); ++i) {
                Variant& v = Args.Values[i];
                if (LentIn && Lent[i])
                    Lent[i]->Value = std::move(v);
                if (Node.Kids[i].Op != TRAI2Node::opConstant && !v.IsEmpty())
                    v = Variant();
            }
            Busy = false;
        }
    } release{args, node, node.BlockBusy};
    node.BlockBusy = true;
    for (int i = 0; i < count; ++i) {
        release.Lent[i] = nullptr;
        if ((node.Lend >> i) & 1)
            if (TRAI2Var* var = PlacedVar(TRAI2Place::Local, node.Kids[size_t(i)].Slot); var->Value.Kind() != varRecord)
                release.Lent[i] = var;
    }
    for (int i = 0; i < count; ++i) {
        if (release.Lent[i] || node.Kids[size_t(i)].Op == TRAI2Node::opConstant)
            continue;
        try {
            EvaluateNode(e, node.Kids[size_t(i)], args.Values[size_t(i)], base, place);
        } catch (const rtl::EVariantError&) {
            if (!statement)
                throw;
            if (place >= 0)
                SetReadPosition(place);
            RaiseScriptError(ieTypeMismatch, ReadPosition());
        }
    }
    for (int i = 0; i < count; ++i)
        if (TRAI2Var* var = release.Lent[i])
            args.Values[size_t(i)] = std::move(var->Value);
    release.LentIn = true;
    InvokeHost(node, out, m.SetsResult, base, place, statement, [&](Variant& result) { m.Func(result, args); });
    ResolveAgain(e);
    return true;
}

void TRAI2Function::Reresolve(TRAI2CompiledExpression& e, const TRAI2Stamp& stamp)
{
    e.Resolved = ResolveNames(e.Root) ? stamp : TRAI2Stamp();
    e.Calls = e.Calls || HasCalls(e.Root);
    e.HostCalls = e.HostCalls || HasHostCalls(e.Root);
    e.Pure = false;
}

// A name that no longer resolves to what compiled code covers, after a call
// changed what names find, is read as the walker reads it.
void TRAI2Function::ReadByName(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place)
{
    const ArgsLease args(*this);
    const int count = static_cast<int>(node.Kids.size());
    for (int i = 0; i < count; ++i)
        EvaluateNode(e, node.Kids[i], args->Values[i], base, place);
    args->Count = count;
    args->HasResult = true;
    const int depth = Depth();
    SetDepth(base + node.Depth);
    try {
        if (!ReadIdentifier(node.Name, out, *args))
            RaiseScriptError(ieUndeclaredIdentifier, node.NameStart, node.Name);
    } catch (...) {
        SetDepth(depth);
        place = node.ErrorPosition;
        throw;
    }
    SetDepth(depth);
}

bool TRAI2Function::RunCompiledAssignment()
{
    TRAI2Code* code = CurrentCode();
    if (!code)
        return false;
    if (!code->AssignmentTried) {
        code->AssignmentTried = true;
        code->Assignment = CompileAssignment();
    }
    TRAI2CompiledAssignment* a = code->Assignment.get();
    // The walker's target reading nests one deeper.
    if (!a || Depth() + 1 > MaxExpressionDepth)
        return false;
    const RunCount running(FCompiledRuns);
    TArgs& target = CurrentArgs();
    target.Clear();
    target.Assignment = false;
    // One stamp serves the expression and the target unless a call comes between.
    TRAI2Stamp stamp = CurrentStamp();
    if (ParkedReady(*a, stamp)) {
        const bool appended = EvaluateParked(*a, stamp);
        const TRAI2CompiledExpression& e = *a->ExpressionCode->Expression;
        FinishCompiled(e.EndFrom, e.LastKind, &e.LastValue, e.Tokens + 3);
        if (appended)
            return true;
    } else {
        // On the expression's first token, as the walker is after ":=".
        FinishCompiled(a->ExpressionFrom, tokEqual, &a->NameValue, 3);
        if (!a->ExpressionCode)
            a->ExpressionCode = CurrentCode();
        // The reader stands where a called script function expects it.
        const auto append = [&] {
            TRAI2CompiledExpression* e = a->ExpressionCode ? a->ExpressionCode->Expression.get() : nullptr;
            if (!e || Depth() + e->MaxDepth > MaxExpressionDepth || !ResolveUnder(*e, stamp))
                return TAppended::No;
            Variant joined;
            const TAppended done = AppendInPlace(*a, stamp, joined);
            if (done == TAppended::No)
                return done;
            FinishCompiled(e->EndFrom, e->LastKind, &e->LastValue, e->Tokens);
            ResultValue = done == TAppended::Joined ? std::move(joined) : Variant::Null();
            stamp = CurrentStamp();
            return done;
        };
        const TAppended done = append();
        if (done == TAppended::InPlace)
            return true;
        if (done == TAppended::No && (!a->ExpressionCode || !RunCode(*a->ExpressionCode, ResultValue, stamp))) {
            EvaluateAssigned();
            stamp = CurrentStamp();
        }
    }
    if (!StoreCompiled(a->Target, ResultValue, stamp) && !WriteIdentifier(a->Target.Name, ResultValue, target))
        RaiseScriptError(ieUndeclaredIdentifier, TokenStart(), a->Target.Name);
    return true;
}

// A statement that is a call of a host function alone, "Name(...)", run
// as the walker runs it; false when it has to be walked.
bool TRAI2Function::RunCompiledCall()
{
    TRAI2Code* code = CurrentCode();
    if (!code)
        return false;
    if (!code->ExpressionTried) {
        code->ExpressionTried = true;
        code->Expression = CompileExpression();
    }
    TRAI2CompiledExpression* e = code->Expression.get();
    if (!e || e->Root.Op != TRAI2Node::opName)
        return false;
    const RunCount running(FCompiledRuns);
    if (!CallHostStatement(*e, CurrentStamp()))
        return false;
    FinishCompiled(e->EndFrom, e->LastKind, &e->LastValue, e->Tokens);
    return true;
}

bool TRAI2Function::CallHostStatement(TRAI2CompiledExpression& e, const TRAI2Stamp& stamp)
{
    // The walker reads a statement's name one level less deep than an
    // expression's.
    const int base = Depth() - 1;
    if (!ResolveUnder(e, stamp) || e.Root.Place != TRAI2Place::Host || base + e.MaxDepth > MaxExpressionDepth)
        return false;
    CurrentArgs().Clear();
    CurrentArgs().Assignment = false;
    int place = -1;
    try {
        CallHost(e, e.Root, ResultValue, base, place, true);
    } catch (...) {
        if (place >= 0)
            SetReadPosition(place);
        throw;
    }
    return true;
}

// ---- Function bodies ------------------------------------------------------------

namespace {

// A body whose parts are not all compiled yet (a branch not run so far) is
// looked at again on later calls, up to this many, then left to the walker.
constexpr int MaxBodyTries = 64;

} // namespace

TRAI2CompiledBody* TRAI2Function::CompiledBody(const TRAI2FunDesc& funDesc)
{
    if (FLastBody && funDesc.PosBeg == FLastBodyFrom && TableInUse() == FLastBodyTable &&
        TablesDropped() == FLastBodyDropped)
        return FLastBody;
    TRAI2CompiledBody* body = FindCompiledBody(funDesc);
    if (body) {
        FLastBody = body;
        FLastBodyFrom = funDesc.PosBeg;
        FLastBodyTable = TableInUse();
        FLastBodyDropped = TablesDropped();
    }
    return body;
}

// Learnt from the token table once the walker has run every part of the
// body: its "var" sections, "begin", each statement and the ";" behind,
// "end" and ";".
TRAI2CompiledBody* TRAI2Function::FindCompiledBody(const TRAI2FunDesc& funDesc)
{
    int32_t kind = 0;
    int end = 0;
    TRAI2Code* first = nullptr;
    if (!KnownToken(funDesc.PosBeg, kind, end, first))
        return nullptr;
    if (first->Body || first->BodyTries >= MaxBodyTries)
        return first->Body.get();
    ++first->BodyTries;
    auto body = std::make_unique<TRAI2CompiledBody>();
    TRAI2Code* code = nullptr;
    if (kind == tokVar) {
        const TRAI2CompiledDeclarations* d = first->Declarations.get();
        if (!d) {
            if (first->DeclarationsTried)
                first->BodyTries = MaxBodyTries;
            return nullptr;
        }
        if (!KnownToken(d->End.EndFrom, kind, end, code) || kind != tokBegin)
            return nullptr;
        body->Declarations = d;
        body->Tokens = 1 + d->End.Tokens;
    } else if (kind == tokBegin) {
        body->Tokens = 1;
    } else {
        first->BodyTries = MaxBodyTries;
        return nullptr;
    }
    // A part at From, and where the token behind it is read from.
    auto part = [&](int from, TRAI2CompiledPart& out, int& next) {
        TRAI2Code* c = nullptr;
        if (!KnownToken(from, kind, end, c) || kind != tokIdentifier)
            return false;
        out.From = from;
        if (TRAI2CompiledExpression* e = c->Assignment && c->Assignment->ExpressionCode
                                             ? c->Assignment->ExpressionCode->Expression.get()
                                             : nullptr) {
            out.Assignment = c->Assignment.get();
            out.Tokens = 3 + e->Tokens;
            next = e->EndFrom;
        } else if (!c->Assignment && c->Expression && c->Expression->Root.Op == TRAI2Node::opName) {
            out.Call = c->Expression.get();
            out.Tokens = out.Call->Tokens;
            next = out.Call->EndFrom;
        } else if (c->Skip.Known && c->Skip.Tokens) {
            out.Tokens = c->Skip.Tokens;
            next = c->Skip.EndFrom;
        } else {
            return false;
        }
        return KnownToken(next, kind, end, c);
    };
    int from = end;
    for (;;) {
        if (!KnownToken(from, kind, end, code))
            return nullptr;
        if (kind == tokEndKeyword)
            break;
        TRAI2CompiledStatement& s = body->Statements.emplace_back();
        if (kind == tokSemicolon) {
            s.Empty = true;
            ++body->Tokens;
            from = end;
            continue;
        }
        int next = 0;
        if (kind == tokIf) {
            TRAI2CompiledIf* c = code->If.get();
            if (!c || !c->Condition || !c->Condition->Expression)
                return nullptr;
            s.If = c;
            s.IfFrom = from;
            if (!part(c->ThenFrom, s.Then, next))
                return nullptr;
            if (kind == tokElse) {
                s.HasElse = true;
                if (!part(end, s.Else, next))
                    return nullptr;
            }
        } else if (kind != tokIdentifier || !part(from, s.Then, next)) {
            return nullptr;
        }
        if (kind != tokSemicolon && kind != tokEndKeyword)
            return nullptr;
        from = next;
    }
    if (!KnownToken(end, kind, end, code) || kind != tokSemicolon)
        return nullptr;
    body->Tokens += 2;
    first->Body = std::move(body);
    return first->Body.get();
}

// The body's statements as the walker runs them, at the depths it runs
// them, with the reader left where it is unless something fails or a part
// has to be walked.
void TRAI2Function::RunCompiledBody(const TRAI2CompiledBody& body)
{
    const RunCount running(FCompiledRuns);
    if (body.Declarations)
        FillLocals(*body.Declarations);
    CountTokens(body.Tokens);
    for (const TRAI2CompiledStatement& s : body.Statements) {
        if (s.Empty)
            BeforeStatement();
        else
            RunCompiledStatement(s);
        if (FlagSet())
            return;
    }
}

void TRAI2Function::RunCompiledStatement(const TRAI2CompiledStatement& s)
{
    const DepthGuard statement(*this, TNesting::Statement);
    // The statement handler runs where the walker runs it, and may let
    // anything run meanwhile: names are looked at again behind it.
    BeforeStatement();
    TRAI2Stamp stamp = CurrentStamp();
    TRAI2CompiledIf* c = s.If;
    if (!c) {
        RunCompiledPart(s.Then, stamp);
        return;
    }
    TRAI2CompiledExpression& e = *c->Condition->Expression;
    if (!ResolveUnder(e, stamp) || e.Calls || Depth() + e.MaxDepth > MaxExpressionDepth) {
        SetReadPosition(s.IfFrom);
        ReadToken();
        RunIf();
        return;
    }
    Variant condition;
    if (!e.Pure || !TryPure(e, condition) || condition.Kind() != varBoolean)
        EvaluateParkedCondition(*c, condition);
    CountTokens(c->Tokens);
    const bool taken = VarToBoolean(condition);
    CountTokens(taken ? s.Else.Tokens : s.Then.Tokens);
    if (!taken && !s.HasElse)
        return;
    if (e.HostCalls)
        stamp = StampAfter(e);
    const DepthGuard inner(*this, TNesting::Statement);
    BeforeStatement();
    if (WatchesStatements())
        stamp = CurrentStamp();
    RunCompiledPart(taken ? s.Then : s.Else, stamp);
}

// With the statement handler run; a part that does not resolve to what
// compiled code covers is walked from its first token.
void TRAI2Function::RunCompiledPart(const TRAI2CompiledPart& p, TRAI2Stamp& stamp)
{
    if (TRAI2CompiledAssignment* a = p.Assignment) {
        TRAI2CompiledExpression& e = *a->ExpressionCode->Expression;
        // The walker's target reading nests one deeper.
        if (Depth() + std::max(1, e.MaxDepth) <= MaxExpressionDepth && ResolveUnder(e, stamp)) {
            // A script function called sees the reader where the walker has it.
            if (e.Calls)
                FinishCompiled(a->ExpressionFrom, tokEqual, &a->NameValue, 3);
            TArgs& target = CurrentArgs();
            target.Clear();
            target.Assignment = false;
            if (AssignPure(*a, stamp)) {
                CountTokens(p.Tokens);
                return;
            }
            const bool appended = EvaluateParked(*a, stamp);
            if (e.Calls || e.HostCalls)
                stamp = StampAfter(e);
            if (appended || StoreCompiled(a->Target, ResultValue, stamp)) {
                CountTokens(p.Tokens);
                return;
            }
            // Named from behind the expression, as the walker does.
            FinishCompiled(a->ExpressionFrom, tokEqual, &a->NameValue, 3);
            FinishCompiled(e.EndFrom, e.LastKind, &e.LastValue, e.Tokens);
            if (!WriteIdentifier(a->Target.Name, ResultValue, target))
                RaiseScriptError(ieUndeclaredIdentifier, TokenStart(), a->Target.Name);
            return;
        }
    } else if (p.Call && CallHostStatement(*p.Call, stamp)) {
        stamp = StampAfter(*p.Call);
        CountTokens(p.Tokens);
        return;
    }
    SetReadPosition(p.From);
    ReadToken();
    RunNamedStatement();
}
