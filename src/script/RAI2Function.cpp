/*
 * Runs a script's statements and routines straight from its token stream. A call goes from
 * ReadIdentifier through CallScriptFunction to RunInFrame, which wraps the body in a frame of
 * variables; arguments arrive in the current argument block, and by-reference values go back
 * through it. Break, continue and exit are flags that stop the statement loops with the reader
 * still inside the construct, so an enclosing construct returns to a saved reader state and skips
 * to its end. Skips and variable sections are learnt at their first token and replayed later.
 * EnterFrame and LeaveFrame must pair, as frames are recycled.
 */
#include "script/RAI2Function.h"

#include <utility>

#include "platform/StackSpace.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Arrays.h"
#include "script/RAI2Compiled.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Spares.h"

namespace {

// The kinds for which the block, repeat and try loops call RunStatement. Separators and closing
// keywords are left out because those loops treat them themselves.
bool IsStatementStart(int32_t kind)
{
    switch (kind) {
    case tokIdentifier:
    case tokBegin:
    case tokIf:
    case tokWhile:
    case tokRepeat:
    case tokFor:
    case tokBreak:
    case tokContinue:
    case tokTry:
    case tokRaise:
    case tokExit:
    case tokCase:
        return true;
    default:
        return false;
    }
}

// Tokens an expression is made of when it is skipped.
bool IsExpressionToken(int32_t kind)
{
    // The ranges depend on the order of the token constants: a kind inserted inside one of them is
    // read past by SkipExpression without further notice.
    return (kind >= tokIdentifier && kind <= 14) || (kind >= tokNot && kind <= tokLessEqual) ||
           (kind >= tokLParen && kind <= tokDot) || kind == tokLBracket || kind == tokRBracket ||
           kind == tokFalse || kind == tokTrue;
}

// "then" and "to" are absent because the heads of if, while and for are skipped by SkipTo. "of" is
// here because a skipped "case x of" has its selector skipped like an identifier statement, which
// must stop in front of "of".
bool EndsSkippedExpression(int32_t kind)
{
    switch (kind) {
    case tokSemicolon:
    case tokEndKeyword:
    case tokElse:
    case tokDo:
    case tokUntil:
    case tokFinally:
    case tokExcept:
    case tokOf:
        return true;
    default:
        return false;
    }
}

// Tokens SkipStatement reads past or skips; it leaves every other one alone.
bool IsSkippedAsStatement(int32_t kind)
{
    return IsStatementStart(kind) || kind == tokSemicolon || kind == tokEndKeyword || kind == tokEnd ||
           kind == tokProcedure || kind == tokFunction;
}

// A decimal integer without sign, fitting 32 bits.
bool DecimalValue(std::string_view text, int32_t& value)
{
    // Ten digits are enough for 2147483647, and they keep the 64-bit sum below from overflowing,
    // as it can reach 9999999999 at the highest.
    if (text.empty() || text.size() > 10)
        return false;
    int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    // Ten digits can still be too large: "2147483648" passes the length test and is refused here.
    // On a refusal the caller's value stays untouched.
    if (v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

std::string IdentifierText() { return LoadResText(ScriptErrorBase + irIdentifier); }

// Spare frames kept for reuse.
constexpr size_t MaxSpareFrames = 64;

} // namespace

// ---- Frames and saved states ---------------------------------------------------

struct TRAI2Function::TFrame {
    TRAI2VarList Vars;
    // The function whose parameters and Result the first LayoutVars
    // variables are, kept with their names while the frame is spare.
    const TRAI2FunDesc* Layout = nullptr;
    // Counts the named parameters plus Result, while LayoutArgs counts the arguments passed,
    // unnamed ones included. A function with two named parameters, one unnamed and a result has
    // LayoutVars 3 and LayoutArgs 3; the same parameters without a result give 2 and 3.
    int LayoutVars = 0;
    int LayoutArgs = 0;
    uint64_t LayoutGeneration = 0;  // the registries' when the names were last known right
    // Locals declared behind the layout, kept with their names too: those
    // of KeptFrom, known right while the registries are at KeptGeneration.
    int KeptLocals = 0;
    const TRAI2CompiledDeclarations* KeptFrom = nullptr;
    uint64_t KeptGeneration = 0;
    const TRAI2FunDesc* FunDesc = nullptr;
    // Borrowed from the caller, who has to keep the block alive until LeaveFrame has written the
    // by-reference values into it.
    TArgs* SavedArgs = nullptr;  // current again when the frame is left
    // The body's argument block, kept emptied with the frame.
    std::unique_ptr<TArgs> BodyArgs;
};

// Saves the reader's state for one construct and drops it when the construct
// ends, however it ends.
class TRAI2Function::StateGuard {
public:
    explicit StateGuard(TRAI2Function& f) : F(f)
    {
        // Top is the index of this guard's own entry, so Return finds it again even when
        // constructs inside have saved states above it.
        F.SaveState();
        Top = F.FStateTop;
    }
    // Cuts the stack to just below the guard's entry, which also removes states left above it when
    // an exception unwinds through several constructs.
    ~StateGuard() { F.DropStatesTo(Top - 1); }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

    // Back to the saved state, which stays saved.
    void Return() { F.SetReaderState(F.FStates[Top]); }

private:
    TRAI2Function& F;
    int Top;
};

// Marks an exception as the one an except part handles while it lives.
class TRAI2Function::HandledGuard {
public:
    HandledGuard(TRAI2Function& f, const std::exception_ptr& error, rtl::Exception& object) : F(f)
    {
        // FHandled works as a stack, so a bare raise in a nested handler finds the innermost
        // exception at the back. The object's address is kept beside the exception pointer so that
        // RaiseObject can recognise the same object when a script raises it by name.
        F.FHandled.push_back({error, &object});
    }
    ~HandledGuard() { F.FHandled.pop_back(); }
    HandledGuard(const HandledGuard&) = delete;
    HandledGuard& operator=(const HandledGuard&) = delete;

private:
    TRAI2Function& F;
};

// FAddLocal captures this object and is what the var and const readers are given for a body, so
// declared names land in whichever frame is on top at that moment.
TRAI2Function::TRAI2Function(rtl::TObject* owner, TRAI2Adapter* shared)
    : TRAI2Expression(owner, shared),
      FAddLocal([this](const std::string& u, const std::string& n, const Variant& v, TVarKind k,
                       const std::string& t) { AddLocal(u, n, v, k, t); })
{
}

TRAI2Function::~TRAI2Function()
{
    // Frames are left while the other members still exist, since LeaveFrame puts back the argument
    // block and moves the frame to the spare list. Passing false means that no Result and no
    // by-reference value is handed to anyone.
    while (!FFrames.empty())
        LeaveFrame(false);
    // Bridges take themselves off their hosts' properties.
    FEvents.clear();
}

// Brings the object back to its idle state after a run that may have stopped anywhere. Frames go
// first, so that the current argument block is the outermost one again before the base class
// resets. FEvents is not touched here, so event bridges bound in an earlier run stay in place.
void TRAI2Function::Reset()
{
    while (!FFrames.empty())
        LeaveFrame(false);
    TRAI2Expression::Reset();
    BreakFlag = ContinueFlag = ExitFlag = false;
    DropStatesTo(-1);
    FHandled.clear();
    CurrentUnit.clear();
    Instance = 0;
}

// Runs the source as one body without a function description: its frame holds a single Result
// variable of variant kind, and its result ends up in ResultValue.
void TRAI2Function::Execute()
{
    Reset();
    ReadToken();
    RunFunction(nullptr);
}

// FStateTop is the index of the newest entry and -1 when there is none, so the last usable index
// is StateStackSize - 1. The check comes before the increment, and a refused save leaves the stack
// as it was.
void TRAI2Function::SaveState()
{
    // Calls take most of the saved states: past a few of them, they are
    // what nested too deeply.
    if (FStateTop + 1 >= StateStackSize)
        RaiseScriptError(ieInternal, TokenStart(), FCallDepth > 0 ? CallsTooDeep : StatementsTooDeep);
    ReaderStateInto(FStates[++FStateTop]);
}

// Goes back to the newest saved state and removes it, unlike StateGuard::Return, which leaves the
// state saved for another return.
void TRAI2Function::RestoreState()
{
    if (FStateTop < 0)
        RaiseScriptError(ieInternal, TokenStart(), "no reader state saved");
    SetReaderState(FStates[FStateTop]);
    FStates[FStateTop--] = TParserState();
}

void TRAI2Function::DropState()
{
    if (FStateTop < 0)
        RaiseScriptError(ieInternal, TokenStart(), "no reader state saved");
    FStates[FStateTop--] = TParserState();
}

// Empties the entries above the given index and makes that index the top; -1 empties the stack.
// Nothing happens when the top is already at or below it, so guards may call it after an inner one
// has cut deeper.
void TRAI2Function::DropStatesTo(int top)
{
    // Token values are names, numbers and strings, which share nothing.
    while (FStateTop > top) {
        TParserState& state = FStates[FStateTop--];
        state.Token.clear();
        if (!state.TokenValue.IsEmpty())
            state.TokenValue = Variant();
    }
}

// FTopVars and FTopFun are shortcuts into the last frame and have to be renewed after every push
// or pop of FFrames. Otherwise they would go on pointing into a frame that has moved to the spare
// list.
void TRAI2Function::FramesChanged()
{
    FTopVars = FFrames.empty() ? nullptr : &FFrames.back()->Vars;
    FTopFun = FFrames.empty() ? nullptr : FFrames.back()->FunDesc;
}

// Turns the caller's argument block into variables, then makes the frame's own block current. On
// entry CurrentArgs must still be the block of the call. The body needs another one because its
// statements clear and refill the current block, while LeaveFrame writes results into the
// caller's.
void TRAI2Function::EnterFrame(const TRAI2FunDesc* funDesc)
{
    std::unique_ptr<TFrame> frame = TakeSpare(FSpareFrames);
    frame->FunDesc = funDesc;
    ResultValue = Variant::Null();
    TArgs& args = CurrentArgs();
    if (funDesc) {
        args.HasVars = false;
        args.Types = funDesc->ParamTypes;
        const TNameArray& names = funDesc->ParamNames;
        // A frame last used by the same function with as many arguments
        // has its variables named already. After any change of the
        // registries the names are compared, as a function freed since may
        // have left its address to another.
        const uint64_t generation = RegistryGeneration();
        // A spare frame can be refilled in place only if its variables stand in the order this
        // call needs them. The argument count is part of the test because fewer arguments give
        // fewer variables, which moves the slot of Result.
        const bool named = frame->Layout == funDesc && frame->Vars.Count() == frame->LayoutVars + frame->KeptLocals &&
                           frame->LayoutArgs == args.Count &&
                           (frame->LayoutGeneration == generation || NamedAlike(frame->Vars, *funDesc, args.Count));
        frame->LayoutGeneration = generation;
        if (!named) {
            frame->Vars.Clear();
            frame->Layout = nullptr;
            frame->KeptLocals = 0;
        }
        // The permission to move values out of the arguments is used up here whether it applies or
        // not, so a stale one cannot reach a later call. It counts only for the very block it was
        // given for.
        const bool take = std::exchange(FTakenArgs, nullptr) == &args;
        int slot = 0;
        for (int i = 0; i < args.Count; ++i) {
            // An unnamed parameter gets no variable, and slot does not advance for it. With the
            // names a, none, b the arguments 0 and 2 go to the slots 0 and 1.
            if (names[i].empty())
                continue;
            if (named && take)
                frame->Vars.Refill(slot++, std::move(args.Values[i]), args.Types[i]);
            else if (named)
                frame->Vars.Refill(slot++, args.Values[i], args.Types[i]);
            else
                frame->Vars.AddPlain(names[i], args.Values[i], args.Types[i]);
            // Tells LeaveFrame, and the caller after it, that there are values to hand back.
            if (args.Types[i] & varByRef)
                args.HasVars = true;
        }
        // Result is placed behind the parameters, so in a laid-out frame it sits at LayoutVars -
        // 1, where LeaveFrame reads it without a search.
        if (funDesc->ResultType != varEmpty) {
            if (named)
                frame->Vars.Refill(slot, KindDefault(funDesc->ResultType), funDesc->ResultType);
            else
                frame->Vars.AddPlain("Result", KindDefault(funDesc->ResultType), funDesc->ResultType);
        }
        if (!named) {
            frame->Layout = funDesc;
            frame->LayoutVars = frame->Vars.Count();
            frame->LayoutArgs = args.Count;
        }
    } else {
        // Without a description there is no layout to recognise next time. Layout stays null,
        // which makes LeaveFrame clear the variables instead of keeping their names.
        frame->Vars.Clear();
        frame->Layout = nullptr;
        frame->KeptLocals = 0;
        frame->Vars.AddPlain("Result", Variant::Null(), varVariant);
    }
    frame->SavedArgs = FCurrentArgs;
    // A recycled frame brings its block along; a new frame takes one here and keeps it from then
    // on.
    if (!frame->BodyArgs)
        frame->BodyArgs = TakeArgs();
    FCurrentArgs = frame->BodyArgs.get();
    FFrames.push_back(std::move(frame));
    FramesChanged();
}

// Takes the top frame off, makes the caller's argument block current again and, on success, hands
// over by-reference values and Result. FFrames must not be empty. The frame is off the stack
// before anything else happens, so a failure further down cannot make a second call leave it
// again.
void TRAI2Function::LeaveFrame(bool success)
{
    std::unique_ptr<TFrame> frame = std::move(FFrames.back());
    FFrames.pop_back();
    FramesChanged();
    FCurrentArgs = frame->SavedArgs;
    // The frame is kept for the next call, emptied.
    struct Spare {
        // Runs at each return below, after the by-reference values and Result have been read out
        // of the frame. Recycling the frame earlier would empty the variables they come from.
        TRAI2Function& F;
        std::unique_ptr<TFrame>& Frame;
        ~Spare()
        {
            // With LayoutVars 3 and KeptLocals 2, a count of 5 means that just the known locals
            // were added, so all five names stay. A count of 6 cuts the frame back to the 3 of the
            // layout. Fewer than 3 means that the layout itself is broken, and the frame is
            // cleared.
            if (Frame->Layout && Frame->KeptLocals > 0 &&
                Frame->Vars.Count() == Frame->LayoutVars + Frame->KeptLocals) {
                Frame->Vars.DropFrom(Frame->Vars.Count());
            } else if (Frame->Layout && Frame->Vars.Count() >= Frame->LayoutVars) {
                Frame->Vars.DropFrom(Frame->LayoutVars);
                Frame->KeptLocals = 0;
            } else {
                Frame->Vars.Clear();
                Frame->Layout = nullptr;
                Frame->KeptLocals = 0;
            }
            F.ResetArgs(*Frame->BodyArgs);
            Frame->FunDesc = nullptr;
            Frame->SavedArgs = nullptr;
            KeepSpare(F.FSpareFrames, std::move(Frame), MaxSpareFrames);
        }
    } spare{*this, frame};
    if (!success)
        return;
    // This is the caller's block again, because FCurrentArgs has been restored above.
    TArgs& args = *FCurrentArgs;
    if (args.HasVars) {
        // By-reference parameters hand their final values back to the caller,
        // which writes them into the variables passed.
        args.Obj = Variant();
        args.ObjTyp = varEmpty;
        // Values are fetched by name and stored at the argument's index, which differs from the
        // variable's slot as soon as an unnamed parameter comes before it.
        for (int i = 0; frame->FunDesc && i < args.Count; ++i)
            if (const std::string& name = frame->FunDesc->ParamNames[i]; !name.empty() && (args.Types[i] & varByRef))
                frame->Vars.GetVarValue(name, args.Values[i]);
    }
    if (frame->FunDesc && frame->FunDesc->ResultType == varEmpty)
        return;
    // Result is the newest variable unless locals came after it.
    if (frame->FunDesc && frame->Layout == frame->FunDesc && frame->Vars.Count() == frame->LayoutVars)
        ResultValue = frame->Vars.At(frame->LayoutVars - 1).Value;
    else
        frame->Vars.GetVarValue("Result", ResultValue);
}

// Compares the parameter names in slot order and then requires Result, or nothing, to be the last
// variable. Count includes locals kept behind the layout, so a frame that keeps some does not
// match and is laid out anew.
bool TRAI2Function::NamedAlike(TRAI2VarList& vars, const TRAI2FunDesc& funDesc, int count)
{
    int slot = 0;
    for (int i = 0; i < count; ++i)
        if (!funDesc.ParamNames[i].empty() && vars.At(slot++).Identifier != funDesc.ParamNames[i])
            return false;
    return funDesc.ResultType == varEmpty ? slot == vars.Count()
                                          : slot + 1 == vars.Count() && vars.At(slot).Identifier == "Result";
}

// Needs a frame on the stack, since the name is added to the last one without a check.
void TRAI2Function::AddLocal(const std::string& unitName, const std::string& identifier,
                             const Variant& value, TVarKind kind, const std::string& typeName)
{
    FFrames.back()->Vars.AddVar(unitName, identifier, value, kind, typeName);
}

template <class Body>
void TRAI2Function::RunInFrame(const TRAI2FunDesc* funDesc, const std::string& unitName, Body body)
{
    // Stands outside the try because a frame that could not be entered is not on the stack, and
    // LeaveFrame would then take off the caller's.
    EnterFrame(funDesc);
    ExitFlag = false;
    try {
        body();
    } catch (std::exception& e) {
        // The position is attached before the frame is left and before callers put the reader
        // back, while the reader still stands in the code that failed.
        AttachErrorPosition(e, unitName);
        LeaveFrame(false);
        // The flags are cleared on the way out too. One left set would end the caller's own loop
        // or block at its next test.
        BreakFlag = ContinueFlag = ExitFlag = false;
        throw;
    } catch (...) {
        LeaveFrame(false);
        BreakFlag = ContinueFlag = ExitFlag = false;
        throw;
    }
    LeaveFrame(true);
    // A break or continue outside any loop ends with the body.
    BreakFlag = ContinueFlag = ExitFlag = false;
}

// Runs a body from the current token, with or without a description. The unit name is passed on by
// reference, which is why the empty one is a static and not a temporary.
void TRAI2Function::RunFunction(const TRAI2FunDesc* funDesc)
{
    static const std::string noUnit;
    RunInFrame(funDesc, funDesc ? funDesc->UnitName : noUnit, [&] { RunFunctionBody(); });
}

// Expects the reader on the first token of the declarations or on "begin". A leading var section
// is replayed if it was learnt and learnt if not; when neither reads anything, the loop below
// reads it in the ordinary way.
void TRAI2Function::RunFunctionBody()
{
    if (TokenKind() == tokVar) {
        if (!ReplayDeclarations())
            LearnDeclarations();
    } else if (TFrame& frame = *FFrames.back(); frame.KeptLocals > 0) {
        // This body does not start with "var", so locals whose names were kept from an earlier
        // call would be visible in it without having been declared.
        frame.Vars.RemoveFrom(frame.LayoutVars);
        frame.KeptLocals = 0;
    }
    while (TokenKind() != tokBegin) {
        if (TokenKind() == tokVar)
            ReadVarDeclarations(FAddLocal);
        else if (TokenKind() == tokConst)
            ReadConstDeclarations(FAddLocal);
        else
            RaiseExpected("'begin'");
        // Each section reader pushes back the first token that belongs to no declaration, so this
        // read delivers the next section's keyword or "begin".
        ReadToken();
    }
    RunBlock();
    // After an exit the reader is still somewhere inside the block, so there is no closing
    // semicolon to check.
    if (!ExitFlag && TokenKind() != tokSemicolon)
        RaiseExpected("';'");
}

// Returns false without touching the arguments when the function has no compiled body; the caller
// then runs it through the reader.
bool TRAI2Function::CallCompiledBody(const TRAI2FunDesc& funDesc)
{
    const TRAI2CompiledBody* body = CompiledBody(funDesc);
    if (!body)
        return false;
    if (body->Statements.empty() && !body->Declarations) {
        // "begin end;" runs no statement: no frame, no statement handler,
        // the arguments stay as they are and Result is its kind's default.
        FTakenArgs = nullptr;
        // As a frame hands by-reference parameters back, unchanged here.
        TArgs& args = CurrentArgs();
        args.Types = funDesc.ParamTypes;
        args.HasVars = false;
        for (int i = 0; i < args.Count; ++i)
            if (!funDesc.ParamNames[i].empty() && (args.Types[i] & varByRef))
                args.HasVars = true;
        if (args.HasVars) {
            args.Obj = Variant();
            args.ObjTyp = varEmpty;
        }
        ResultValue = funDesc.ResultType == varEmpty ? Variant::Null() : KindDefault(funDesc.ResultType);
        CountTokens(body->Tokens);
        BreakFlag = ContinueFlag = ExitFlag = false;
        return true;
    }
    RunInFrame(&funDesc, funDesc.UnitName, [&] { RunCompiledBody(*body); });
    return true;
}

// Runs a block in a frame that has just a Result variable. The state is saved on "begin", so a
// block left early by exit, or by a stray break or continue, can be skipped from its start and the
// reader ends behind its "end" either way.
void TRAI2Function::RunMainBlock()
{
    StateGuard state(*this);
    RunInFrame(nullptr, CurrentUnit, [&] {
        if (TokenKind() != tokBegin)
            RaiseExpected("'begin'");
        RunBlock();
        if (FlagSet()) {
            // Left early: on behind the block's "end".
            state.Return();
            BreakFlag = ContinueFlag = ExitFlag = false;
            SkipBlock();
        }
    });
}

// Runs one script function on the arguments in the current block and leaves its result in
// ResultValue. The callee may belong to another unit, in which case the source text is exchanged
// for the duration of the call.
void TRAI2Function::CallScriptFunction(const TRAI2FunDesc& funDesc)
{
    // The reader, the unit and its source come back however the call ends.
    // Compiled code running keeps the token tables, so the reader is kept
    // by reference to its table then, in a saved state's place.
    // The callee's nesting counts from nothing; the caller's comes back.
    struct Return {
        TRAI2Function& F;
        std::string Unit;
        std::string Source;
        bool Switched = false;
        bool Spotted = false;
        bool Idle = false;
        TReaderSpot Spot;
        int Top = 0;
        int Depth = 0;
        ~Return()
        {
            // The source comes back before the reader's state, because the saved position counts
            // in the caller's text.
            if (Switched) {
                F.CurrentUnit = Unit;
                F.SwitchSource(std::move(Source));
            }
            if (Spotted)
                F.ReturnToSpot(Spot);
            else if (!Idle)
                F.SetReaderState(F.FStates[Top]);
            F.DropStatesTo(Top - 1);
            F.SetDepth(Depth);
            --F.FCallDepth;
        }
    };
    // The flag is taken by this call and cleared for the callee, which may need the reader itself.
    // When it was set, the reader is neither saved nor put back.
    const bool idle = std::exchange(FReaderIdle, false);
    // Each call takes a saved state, and stack enough for its own nesting.
    if (FStateTop + 1 >= StateStackSize || platform::StackLeft() < CallStackReserve)
        RaiseScriptError(ieInternal, TokenStart(), CallsTooDeep);
    TReaderSpot spot;
    // If no spot can be marked, the reader's full state is saved as for a call from code that is
    // being read.
    const bool spotted = !idle && FCompiledRuns > 0 && MarkSpot(spot);
    if (!spotted && !idle)
        SaveState();
    else
        ++FStateTop;
    ++FCallDepth;
    // Built right after the two counters went up, as its destructor takes both down again. It has
    // to record the caller's depth before the next line sets it to zero.
    Return back{*this, {}, {}, false, spotted, idle, spot, FStateTop, Depth()};
    SetDepth(0);
    // Unit names are compared without regard to case; the exact comparison in front spares the
    // slower one when both are spelled alike.
    if (funDesc.UnitName != CurrentUnit && !rtl::SameText(funDesc.UnitName, CurrentUnit)) {
        back.Unit = CurrentUnit;
        // The callee's source is fetched before anything is exchanged. If that raises, Switched is
        // still false and the caller's unit and text stay as they are.
        std::string source;
        OwnAdapter().GetUnitSource(funDesc.UnitName, source);
        back.Source = Source();
        back.Switched = true;
        CurrentUnit = funDesc.UnitName;
        SwitchSource(std::move(source));
    }
    try {
        if (!CallCompiledBody(funDesc)) {
            // Without a compiled body the function is read from its first token behind the
            // heading, which is what RunFunction expects to stand on.
            SetReadPosition(funDesc.PosBeg);
            ReadToken();
            RunFunction(&funDesc);
        }
    } catch (std::exception& e) {
        // Also covers what is raised before a frame was entered. CurrentUnit still names the
        // callee's unit here, because the guard that restores it is destroyed after this handler.
        AttachErrorPosition(e, CurrentUnit);
        throw;
    }
}

// Looks a name up from the inside out: variables of the current frame, then whatever the base
// class knows, then script functions, which are called on the spot. False means that nobody knows
// the name, and raising the error is left to the caller.
bool TRAI2Function::ReadIdentifier(const std::string& name, Variant& value, TArgs& args)
{
    // With an object in the arguments the name is a member of that object, so a local of the same
    // name must not answer for it.
    if (!args.HasObj())
        if (TRAI2VarList* vars = FrameVars())
            if (vars->GetVarValue(name, value))
                return true;
    if (TRAI2Expression::ReadIdentifier(name, value, args))
        return true;
    // A script function: by its bare name in the current unit (else any),
    // or qualified by its unit's name, then in that unit only.
    TRAI2FunDesc* fun = nullptr;
    if (!args.HasObj())
        fun = OwnAdapter().FindScriptFunction(CurrentUnit, name);
    else if (const auto* unit = dynamic_cast<const TRAI2SrcUnit*>(VariantToObject(args.Obj)))
        fun = OwnAdapter().FindUnitFunction(unit->Name, name);
    if (!fun)
        return false;
    // Arguments are checked and converted before the call, since EnterFrame copies them into
    // variables as they are.
    CheckArgs(args, fun->ParamCount, fun->ParamTypes, this);
    TArgs* const caller = FCurrentArgs;
    // The callee takes its parameters from the current block and hands by-reference values back
    // into it, so the block of this call has to be current for that time. Both ways out put the
    // caller's block back.
    FCurrentArgs = &args;
    try {
        CallScriptFunction(*fun);
    } catch (...) {
        FCurrentArgs = caller;
        throw;
    }
    FCurrentArgs = caller;
    value = ResultValue;
    return true;
}

// The nearest declaration decides: a local variable that hides a constant of the same name makes
// the answer false.
bool TRAI2Function::IsConstant(const std::string& name)
{
    if (TRAI2VarList* vars = FrameVars())
        if (const TRAI2Var* var = vars->FindVar({}, name))
            return var->Kind & varConstant;
    return TRAI2Expression::IsConstant(name);
}

// A local takes the value first; the base class gets it when no local has this name or when the
// name is a member of an object.
bool TRAI2Function::WriteIdentifier(const std::string& name, const Variant& value, TArgs& args)
{
    if (!args.HasObj())
        if (TRAI2VarList* vars = FrameVars()) {
            try {
                if (vars->SetVarValue(name, value))
                    return true;
            } catch (std::exception& e) {
                AttachErrorPosition(e, {});
                throw;
            }
        }
    return TRAI2Expression::WriteIdentifier(name, value, args);
}

// Asks this object's own adapter first and the shared one after it, unless both are the same.
// FEvents owns the bridge; the pointer returned is borrowed and ends when the bridge is swept out
// in AssignEvent or the list is cleared.
TRAI2Event* TRAI2Function::BindEvent(const std::string& unitName, const std::string& funName,
                                     int32_t instance, const std::string& eventTypeName)
{
    std::unique_ptr<TRAI2Event> bridge(OwnAdapter().NewEvent(unitName, funName, eventTypeName, this, instance));
    if (!bridge && Shared() && Shared() != &OwnAdapter())
        bridge.reset(Shared()->NewEvent(unitName, funName, eventTypeName, this, instance));
    if (!bridge)
        RaiseScriptError(ieEventNotRegistered, TokenStart(), eventTypeName);
    FEvents.push_back(std::move(bridge));
    return FEvents.back().get();
}

// Tries to treat "object.name := routine" as binding a handler. On false nothing has been assigned
// and the reader stands on the first token of the right side, so RunAssignment can evaluate it as
// a plain value.
bool TRAI2Function::AssignEvent(const std::string& name)
{
    TArgs& args = CurrentArgs();
    if (args.ObjTyp != varObject || TokenKind() != tokIdentifier)
        return false;
    const std::string funName = TokenValue().Text();
    // nil takes the handler off an event property.
    const bool none = rtl::SameText(funName, "nil");
    // A name that is neither nil nor a known script function is an ordinary value, so the reader
    // is not even moved for it.
    if (!none && !OwnAdapter().FindScriptFunction(CurrentUnit, funName))
        return false;
    CheckLiveObject(args.Obj);
    StateGuard state(*this);
    ReadToken();
    const int32_t k = TokenKind();
    // The right side must be the routine's name alone.
    if ((k >= tokIdentifier && k <= tokColon) || (k >= tokLBracket && k <= 59)) {
        // More follows the name, so the reader goes back to it and the whole right side is
        // evaluated as an expression.
        state.Return();
        return false;
    }
    rtl::TObject* host = VariantToObject(args.Obj);
    const rtl::TPropInfo* property = host ? rtl::GetPropInfo(host->ClassType(), name) : nullptr;
    if (property && property->Kind == rtl::TTypeKind::tkMethod) {
        if (!property->Set)
            RaiseScriptError(ieUndeclaredIdentifier, TokenStart(), name);
        // The old handler is read before the new one is set, because afterwards nothing would tell
        // which bridge the property used.
        rtl::TPropValue old;
        if (property->Get)
            property->Get(host, old);
        // The bridge is made before the property changes: if the event type has no bridge, the
        // error leaves the old handler in place.
        TRAI2Event* bridge = none ? nullptr : BindEvent(CurrentUnit, funName, Instance, property->TypeName);
        rtl::TPropValue value;
        value.Object = bridge;
        property->Set(host, value);
        if (bridge)
            bridge->Hook(host, property);
        // The property's old bridge no longer serves it: it goes once no
        // call of it runs, so reassigning a handler never piles bridges up.
        for (const auto& e : FEvents)
            if (e.get() == old.Object && e.get() != bridge)
                e->Retire();
        // A handler may assign its own event while it runs. Its bridge is then retired but still
        // running, stays in the list, and is removed by a later assignment that finds it idle.
        std::erase_if(FEvents, [](const std::unique_ptr<TRAI2Event>& e) { return e->Retired() && !e->Running(); });
        return true;
    }
    // nil for something other than an event property is a normal value, for instance for a
    // property that holds an object.
    if (none) {
        state.Return();
        return false;
    }
    if (host && OwnAdapter().IsFunctionNameProperty(host, name)) {
        // Such a property takes the function's name as text, so the function is not called to
        // produce a value.
        if (!WriteIdentifier(name, Variant(funName), args))
            RaiseScriptError(ieUndeclaredIdentifier, TokenStart(), name);
        return true;
    }
    state.Return();
    return false;
}

// ---- Statements ----------------------------------------------------------------

void TRAI2Function::RunStatement()
{
    // Runs the statement at the current token. Normally the reader ends on the token behind it;
    // after break, continue or exit it stays where the flag was set, so a construct that ends such
    // a flag has to bring the reader to its own end. The guard counts nesting and takes it back on
    // each way out.
    const DepthGuard guard(*this, TNesting::Statement);
    BeforeStatement();
    switch (TokenKind()) {
    case tokIdentifier:
        RunNamedStatement();
        break;
    // An empty statement: the token stays unread for the enclosing loop or if, as in "if a then
    // else b", where the then branch has nothing to run.
    case tokSemicolon:
    case tokEndKeyword:
    case tokElse:
        break;
    case tokBegin:
        RunBlock();
        break;
    case tokIf:
        RunIf();
        break;
    case tokWhile:
        RunWhile();
        break;
    case tokRepeat:
        RunRepeat();
        break;
    case tokFor:
        RunFor();
        break;
    case tokCase:
        RunCase();
        break;
    case tokTry:
        RunTry();
        break;
    case tokRaise:
        RunRaise();
        break;
    case tokBreak:
        BreakFlag = true;
        break;
    case tokContinue:
        ContinueFlag = true;
        break;
    case tokExit: {
        // Exit takes no value: Exit(7) is refused, never a silent 0.
        const TReadMark mark = MarkReader();
        ReadToken();
        if (TokenKind() == tokLParen)
            RaiseScriptError(ieTooManyParams, TokenStart());
        RewindReader(mark);
        ExitFlag = true;
        break;
    }
    default:
        RaiseExpected("';'");
    }
}

// Tries the compiled assignment, then the compiled call, and walks the tokens if neither applies.
// Whichever ran it, the reader must now stand on a token that can end a statement, so a missing
// semicolon is noticed here.
void TRAI2Function::RunNamedStatement()
{
    if (!RunCompiledAssignment() && !RunCompiledCall())
        RunIdentifierStatement();
    switch (TokenKind()) {
    case tokSemicolon:
    case tokEndKeyword:
    case tokElse:
    case tokUntil:
    case tokFinally:
    case tokExcept:
        break;
    default:
        RaiseExpected("';'");
    }
}

// Expects the reader on the word that opens the block, which is "begin" or, from RunTry,
// "finally".
void TRAI2Function::RunBlock()
{
    ReadToken();
    RunStatementsToEnd();
}

// Runs statements up to and past the closing "end". If a flag stops it, the reader is left inside
// the block, and a caller that wants to go on behind the block has to skip there itself.
void TRAI2Function::RunStatementsToEnd()
{
    while (!FlagSet()) {
        const int32_t k = TokenKind();
        if (IsStatementStart(k)) {
            RunStatement();
        } else if (k == tokSemicolon) {
            BeforeStatement();
            ReadToken();
        } else if (k == tokEndKeyword) {
            ReadToken();
            return;
        } else if (k == tokElse || k == tokDo) {
            RaiseExpected("statement");
        } else {
            RaiseExpected("'end'");
        }
    }
}

// A call or access, or an assignment to a name, an element or a member: the
// evaluator stops at ":" and leaves the target's name as the token value.
void TRAI2Function::RunIdentifierStatement()
{
    // The block is emptied first, because an object or index left from the previous statement
    // would be taken for part of this target. ResultValue receives the value of a call used as a
    // statement.
    CurrentArgs().Clear();
    CurrentArgs().Assignment = false;
    ReadIdentifierValue(Variant(), varEmpty, ResultValue);
    // The name is copied before the next read replaces the token value. It has a use only if an
    // assignment follows; ":" and "=" arrive as two tokens.
    const std::string name = TokenValue().Text();
    ReadToken();
    if (TokenKind() != tokColon)
        return;
    ReadToken();
    if (TokenKind() != tokEqual)
        RaiseExpected("'='");
    ReadToken();
    RunAssignment(name);
}

// Expects the target's object and index in the current argument block and the reader on the right
// side's first token. Binding an event is tried first, since evaluating a routine's name would
// call the routine.
void TRAI2Function::RunAssignment(const std::string& name)
{
    if (AssignEvent(name))
        return;
    const int targetStart = TokenStart();
    // Held in a local variable because evaluating the right side makes another block current for a
    // time.
    TArgs* const target = FCurrentArgs;
    EvaluateAssigned();
    TArgs& args = *target;
    // An indexed property of an object takes the index itself.
    if (args.Indexed && args.ObjTyp == varObject && WriteIdentifier(name, ResultValue, args))
        return;
    if (args.Indexed) {
        // A second block with the object but no index, so that the read below yields the whole
        // variable instead of one element.
        const ArgsLease plain(*this);
        plain->Obj = args.Obj;
        plain->ObjTyp = args.ObjTyp;
        Variant variable;
        if (ReadIdentifier(name, variable, *plain)) {
            if (!WriteElement(variable, ResultValue, args))
                RaiseScriptError(ieArrayRequired, TokenStart());
            // The element of a string was changed in the local copy, so the whole string is
            // written back: with s = "abc", s[2] := 'x' alters the copy to "axc" and then assigns
            // it to s.
            if (variable.IsString() && !WriteIdentifier(name, variable, *plain))
                RaiseScriptError(ieUndeclaredIdentifier, targetStart, name);
            return;
        }
    }
    if (!WriteIdentifier(name, ResultValue, args))
        RaiseScriptError(ieUndeclaredIdentifier, TokenStart(), name);
}

// Leaves the right side's value in ResultValue. When no compiled form runs, the expression gets an
// argument block of its own, because the calls in it would overwrite the object and index of the
// target. The target's block is current again afterwards, also after an error.
void TRAI2Function::EvaluateAssigned()
{
    if (RunCompiled(ResultValue))
        return;
    TArgs* const target = FCurrentArgs;
    const ArgsLease block(*this);
    block->Assignment = true;
    FCurrentArgs = block.get();
    try {
        EvaluateExpression(ResultValue);
    } catch (...) {
        FCurrentArgs = target;
        throw;
    }
    FCurrentArgs = target;
}

// Evaluates the condition, runs one branch and skips the other. The first pass through the reader
// tries to learn the condition for RunCompiledCondition, and IfTried keeps that attempt from being
// repeated.
void TRAI2Function::RunIf()
{
    Variant condition;
    if (!RunCompiledCondition(condition)) {
        TRAI2Code* code = CurrentCode();
        const bool learn = code && !code->IfTried;
        // Position, token count and token value are noted before the condition is read, since
        // LearnIf needs them to describe what reading it changes.
        const int from = ReadPosition();
        const uint64_t count = TokenCount();
        const Variant* value = TokenValuePointer();
        ReadToken();
        TRAI2Code* const conditionCode = learn ? CurrentCode() : nullptr;
        const int start = TokenStart();
        EvaluateTyped(varBoolean, condition);
        if (TokenKind() != tokThen)
            RaiseExpected("'then'");
        if (learn)
            LearnIf(*code, from, start, conditionCode, value, count);
        ReadToken();
    }
    if (VarToBoolean(condition)) {
        RunStatement();
        // With a flag set the reader is somewhere inside the branch, so looking for "else" here
        // would test an unrelated token.
        if (FlagSet())
            return;
        if (TokenKind() == tokElse)
            SkipElse();
    } else if (SkipThen()) {
        RunStatement();
    }
}

// Reads the condition anew for each round from the place behind "while". However the loop ends,
// the reader goes back to "while" and the whole statement is skipped, so it does not matter where
// a break left it.
void TRAI2Function::RunWhile()
{
    StateGuard state(*this);
    const int behind = ReadPosition();
    for (;;) {
        ReadToken();
        Variant condition;
        EvaluateExpression(condition);
        // The value must be of boolean kind; a number is refused and not converted.
        if (condition.Kind() != varBoolean)
            RaiseScriptError(ieBooleanRequired, behind);
        if (TokenKind() != tokDo)
            RaiseExpected("'do'");
        ReadToken();
        if (!VarToBoolean(condition))
            break;
        BreakFlag = ContinueFlag = false;
        RunStatement();
        if (BreakFlag || ExitFlag)
            break;
        SetReadPosition(behind);
    }
    state.Return();
    // Break and continue end with this loop, while ExitFlag stays set for the constructs around
    // it.
    BreakFlag = ContinueFlag = false;
    SkipStatement();
}

// Runs the statements up to "until" and then the condition, so the body runs at least once. A true
// condition leaves the reader behind the statement; a break or exit leaves it inside, and the
// statement is then skipped from its start.
void TRAI2Function::RunRepeat()
{
    StateGuard state(*this);
    const int behind = ReadPosition();
    ReadToken();
    for (;;) {
        const int32_t k = TokenKind();
        if (IsStatementStart(k)) {
            BreakFlag = ContinueFlag = false;
            RunStatement();
            if (BreakFlag || ExitFlag) {
                state.Return();
                break;
            }
            if (ContinueFlag) {
                // On to the condition: the rest of the body is skipped.
                ContinueFlag = false;
                // The flag may have been set deep inside nested statements, so the way to "until"
                // is found from "repeat". Skipping whole statements on the way passes by the
                // "until" of an inner repeat.
                state.Return();
                ReadToken();
                SkipStatementsUntil({tokUntil}, "'until'");
            }
        } else if (k == tokSemicolon) {
            BeforeStatement();
            ReadToken();
        } else if (k == tokElse || k == tokDo) {
            RaiseExpected("statement");
        } else if (k == tokUntil) {
            // A statement point of its own, so that an empty loop can be stopped.
            BeforeStatement();
            ReadToken();
            Variant condition;
            EvaluateExpression(condition);
            if (condition.Kind() != varBoolean)
                RaiseScriptError(ieBooleanRequired, ReadPosition());
            if (VarToBoolean(condition)) {
                BreakFlag = ContinueFlag = false;
                return;
            }
            // The condition was false: back to the body's first token for another round.
            SetReadPosition(behind);
            ReadToken();
        } else {
            RaiseExpected("'until'");
        }
    }
    // Left by break or exit: the whole statement is skipped from "repeat".
    const bool exiting = ExitFlag;
    BreakFlag = ContinueFlag = false;
    SkipStatement();
    ExitFlag = exiting;
}

// Counts upwards from the first to the last value, both evaluated once before the loop. The reader
// is brought back to the body's first token after each round, so the single SkipStatement at the
// end passes the body, also when no round ran, as in "for i := 1 to 0".
void TRAI2Function::RunFor()
{
    ReadToken();
    if (TokenKind() != tokIdentifier)
        RaiseExpected(IdentifierText());
    const std::string name = TokenValue().Text();
    const int nameStart = TokenStart();
    ReadToken();
    if (TokenKind() != tokColon)
        RaiseExpected("':'");
    ReadToken();
    if (TokenKind() != tokEqual)
        RaiseExpected("'='");
    ReadToken();
    Variant first, last;
    EvaluateTyped(varInteger, first);
    if (TokenKind() != tokTo)
        RaiseExpected("'to'");
    ReadToken();
    EvaluateTyped(varInteger, last);
    if (TokenKind() != tokDo)
        RaiseExpected("'do'");
    const int behind = ReadPosition();
    ReadToken();
    // Counted in 64 bits, so that an end value of the largest integer ends.
    const int64_t to = last.Payload();
    TRAI2Target counter;
    counter.Name = name;
    // After a first run by the walker, a body that is a compiled assignment
    // runs with the reader left on its first token.
    TRAI2CompiledAssignment* body = nullptr;
    int32_t bodyEnd = tokEnd;
    bool walked = false;
    // A body that ran parked called nothing and stored into variables it had
    // found, so what names find is as it was: the stamp still holds.
    bool steady = false;
    TRAI2Stamp stamp;
    for (int64_t i = first.Payload(); i <= to; ++i) {
        // The counter is a plain name, so an object or index that the body left in the block must
        // not take part in the write below.
        CurrentArgs().Clear();
        const Variant value(static_cast<int32_t>(i));
        if (!steady)
            stamp = CurrentStamp();
        if (!StoreCompiled(counter, value, stamp)) {
            if (!WriteIdentifier(name, value, CurrentArgs()))
                RaiseScriptError(ieUndeclaredIdentifier, nameStart, name);
            // The write by name went past the compiled store, so the stamp is taken again before
            // the body relies on it.
            stamp = CurrentStamp();
        }
        BreakFlag = ContinueFlag = false;
        const bool parked = body && RunParked(*body, stamp, bodyEnd);
        steady = parked && !WatchesStatements();
        // With a body set, RunParked has run it already, and false just says that the reader has
        // moved and must be brought back. That is why RunStatement is called only without a body.
        if (!parked) {
            if (!body)
                RunStatement();
            // The kind of token behind the body, which later parked rounds are given because the
            // reader does not get there.
            bodyEnd = TokenKind();
            SetReadPosition(behind);
            ReadToken();
            if (!walked) {
                // The search for a compiled assignment happens once, after the first round that
                // was walked, with the reader on the body's first token.
                walked = true;
                body = ParkableAssignment();
            }
        }
        if (BreakFlag || ExitFlag)
            break;
    }
    BreakFlag = ContinueFlag = false;
    SkipStatement();
}

// Tries the labels in order and runs the first that equals the selector. A label is an integer
// expression, so a constant's name will do. The reader ends behind the closing "end", unless a
// flag stopped the chosen statement.
void TRAI2Function::RunCase()
{
    ReadToken();
    Variant selector;
    EvaluateTyped(varInteger, selector);
    if (TokenKind() != tokOf)
        RaiseExpected("'of'");
    ReadToken();
    for (;;) {
        const int32_t k = TokenKind();
        if (k == tokIdentifier || k == tokInteger) {
            Variant label;
            EvaluateTyped(varInteger, label);
            if (TokenKind() != tokColon)
                RaiseExpected("':'");
            ReadToken();
            if (label.Payload() == selector.Payload()) {
                RunStatement();
                // The remaining labels and an else part are skipped up to "end". With a flag set
                // the reader may be anywhere inside, and an enclosing construct takes it from
                // there.
                if (!FlagSet())
                    SkipBlockRest();
                return;
            }
            SkipStatement();
        } else if (k == tokSemicolon) {
            ReadToken();
        } else if (k == tokElse) {
            ReadToken();
            // The else part is a list of statements, and running it also reads the "end" of the
            // case.
            RunStatementsToEnd();
            return;
        } else if (k == tokEndKeyword) {
            ReadToken();
            return;
        } else {
            RaiseExpected("'end'");
        }
    }
}

// ---- Skipping ------------------------------------------------------------------

// Skipping reads the same tokens from the same place every time, so where it
// ends is kept with the statement's first token.
template <class Walk>
bool TRAI2Function::CachedSkip(TRAI2Skip* skip, Walk walk)
{
    // Without a record to fill, the skip is simply walked. Otherwise the first walk is measured
    // and later ones jump straight to its end.
    if (!skip)
        return walk();
    const int start = Depth();
    if (skip->Known) {
        // The jump would nest deeper than allowed, so the tokens are walked and the limit is met
        // where it would be without the record.
        if (start + skip->Depth > MaxExpressionDepth)
            return walk();
        // The peak is raised as a walk would raise it, because an outer skip being measured reads
        // its own depth from it.
        SetDepthPeak(std::max(DepthPeak(), start + skip->Depth));
        if (skip->Tokens)
            FinishCompiled(skip->EndFrom, skip->LastKind, skip->LastValue, skip->Tokens);
        return skip->Flag;
    }
    const int peak = DepthPeak();
    const uint64_t count = TokenCount();
    const Variant* value = TokenValuePointer();
    // The peak is lowered to see how deep this walk alone goes. Starting at 4 with an old peak of
    // 7, a walk that reaches 9 records a depth of 5 and leaves the peak at 9; replayed from 6, it
    // counts as 11.
    SetDepthPeak(start);
    bool flag;
    try {
        flag = walk();
    } catch (...) {
        SetDepthPeak(std::max(peak, DepthPeak()));
        throw;
    }
    skip->Depth = DepthPeak() - start;
    SetDepthPeak(std::max(peak, DepthPeak()));
    skip->Tokens = TokenCount() - count;
    if (skip->Tokens) {
        skip->EndFrom = CurrentTokenFrom();
        skip->LastKind = PreviousKind();
        // Null records that the walk left the token value as it was.
        skip->LastValue = TokenValuePointer() != value ? TokenValuePointer() : nullptr;
    }
    skip->Flag = flag;
    // Set last, so a walk that raised an error is not taken as known and is done again next time.
    skip->Known = true;
    return flag;
}

// Passes one statement without running it and leaves the reader behind it. Nested statements go
// through here too, so each gets a record at its own first token.
void TRAI2Function::SkipStatement()
{
    TRAI2Code* code = CurrentCode();
    CachedSkip(code ? &code->Skip : nullptr, [this] {
        WalkSkippedStatement();
        return false;
    });
}

// Expects the reader on "else"; the record hangs on that token and covers both the word and its
// statement.
void TRAI2Function::SkipElse()
{
    TRAI2Code* code = CurrentCode();
    CachedSkip(code ? &code->ElseSkip : nullptr, [this] {
        ReadToken();
        SkipStatement();
        return false;
    });
}

// Skips the then branch and says whether an else part follows. The answer is kept with the record,
// so a replay returns it without looking at the token.
bool TRAI2Function::SkipThen()
{
    TRAI2Code* code = CurrentCode();
    return CachedSkip(code ? &code->ThenSkip : nullptr, [this] {
        SkipStatement();
        if (TokenKind() != tokElse)
            return false;
        ReadToken();
        return true;
    });
}

// Passes a statement by its shape alone: no name is looked up and no value computed, so errors of
// that sort in a branch not taken go unnoticed. The end of the text or the head of another routine
// means that an "end" is missing.
void TRAI2Function::WalkSkippedStatement()
{
    const DepthGuard guard(*this, TNesting::Statement);
    switch (TokenKind()) {
    case tokEnd:
    case tokProcedure:
    case tokFunction:
        RaiseExpected("'end'");
    case tokSemicolon:
    case tokEndKeyword:
    case tokBreak:
    case tokContinue:
    case tokExit:
        ReadToken();
        break;
    case tokBegin:
    case tokTry:
    case tokCase:
        SkipBlock();
        break;
    case tokIf:
        SkipTo(tokThen);
        ReadToken();
        SkipStatement();
        // The inner statement has already taken an else of its own, so in "if a then if b then x
        // else y" the else goes with the nearer if.
        if (TokenKind() == tokElse) {
            ReadToken();
            SkipStatement();
        }
        break;
    case tokWhile:
    case tokFor:
        SkipTo(tokDo);
        ReadToken();
        SkipStatement();
        break;
    case tokRepeat:
        // The body is a list of statements and the condition follows "until", so both are passed
        // before the statement is over.
        ReadToken();
        SkipStatementsUntil({tokUntil}, "'until'");
        ReadToken();
        SkipExpression();
        break;
    case tokRaise:
        ReadToken();
        SkipExpression();
        break;
    case tokIdentifier:
        SkipExpression();
        break;
    default:
        break;
    }
}

// Expects the reader on the opening word and goes on to behind the matching "end". It serves
// begin, try and case alike, as well as an except part that is not needed.
void TRAI2Function::SkipBlock()
{
    ReadToken();
    SkipBlockRest();
}

// Starts inside a block, at any statement boundary, and reads past its closing "end".
void TRAI2Function::SkipBlockRest()
{
    const DepthGuard guard(*this, TNesting::Statement);
    SkipStatementsUntil({tokEndKeyword}, "'end'");
    ReadToken();
}

// Stops on one of the given tokens without reading it. Nested blocks are passed as whole
// statements, so their "end" is not taken for the one looked for; words such as "of", "on" or "do"
// are read singly.
void TRAI2Function::SkipStatementsUntil(std::initializer_list<int32_t> stops, const char* what)
{
    for (;;) {
        const int32_t k = TokenKind();
        for (const int32_t stop : stops)
            if (k == stop)
                return;
        if (k == tokEnd)
            RaiseExpected(what);
        if (IsSkippedAsStatement(k))
            SkipStatement();
        else
            ReadToken();
    }
}

// Reads on to the token that ends an expression. It serves assignments and case labels as well,
// because both begin with an identifier.
void TRAI2Function::SkipExpression()
{
    for (;;) {
        const int32_t k = TokenKind();
        // A member may be named by a keyword.
        if (IsExpressionToken(k) || (PreviousKind() == tokDot && IsKeywordText(TokenText()))) {
            ReadToken();
        } else if (k == tokColon) {
            ReadToken();
            // In "a := b + 1;" an "=" follows the colon and the skip goes on to the semicolon. In
            // the label "Red: Paint" none does, and the reader stays on the first token of the
            // label's statement.
            if (TokenKind() != tokEqual)
                return;
        } else if (EndsSkippedExpression(k)) {
            return;
        } else if (k == tokEnd) {
            RaiseExpected("'end'");
        } else {
            RaiseExpected(LoadResText(ScriptErrorBase + irExpression));
        }
    }
}

// Reads at least one token before it compares, so the word that the reader stands on is not taken
// for the one looked for.
void TRAI2Function::SkipTo(int32_t keyword)
{
    do {
        ReadToken();
        if (TokenKind() == tokEnd)
            RaiseExpected("'end'");
    } while (TokenKind() != keyword);
}

// ---- Declarations --------------------------------------------------------------

void TRAI2Function::ReadArrayType(int& dimensions, int32_t* low, int32_t* high, TVarKind& elementKind)
{
    // Expects the reader on "array" and leaves it on the element type. The bounds go into the
    // caller's arrays, of which just the first dimensions entries are set.
    ReadToken();
    if (TokenKind() != tokLBracket)
        RaiseExpected("'['");
    dimensions = 0;
    for (;;) {
        ReadToken();
        bool negative = false;
        if (TokenKind() == tokMinus) {
            negative = true;
            ReadToken();
        }
        const std::string& text = TokenText();
        // Both bounds come in one token with the dots inside, while a leading minus is a token of
        // its own: "-2..2" is read as a minus and "2..2", which gives -2 and 2. DecimalValue
        // accepts no sign, so a negative upper bound is refused.
        const size_t dots = text.find("..");
        if (dots == std::string::npos)
            RaiseExpected("'..'");
        int32_t lo, hi;
        if (!DecimalValue(std::string_view(text).substr(0, dots), lo) ||
            !DecimalValue(std::string_view(text).substr(dots + 2), hi))
            RaiseExpected("'Integer Value'");
        if (negative)
            lo = -lo;
        if (hi < lo)
            RaiseScriptError(ieArrayRange, TokenStart());
        // Has to come before the bounds are stored, as the caller's arrays have room for
        // MaxArrayDimensions entries.
        if (dimensions >= MaxArrayDimensions)
            RaiseScriptError(ieArrayDimension, TokenStart());
        low[dimensions] = lo;
        high[dimensions] = hi;
        ++dimensions;
        ReadToken();
        if (TokenKind() == tokComma)
            continue;
        if (TokenKind() != tokRBracket)
            RaiseExpected("']'");
        break;
    }
    ReadToken();
    if (TokenKind() != tokOf)
        RaiseExpected("'of'");
    ReadToken();
    const std::string elementType = TokenText();
    elementKind = TokenKind() == tokIdentifier ? TypeNameToKind(elementType) : TVarKind(varEmpty);
    // Refuses unknown type names as well as kinds for which arrays have no element size.
    if (elementKind == varEmpty || ArrayElementSize(elementKind) < 0)
        RaiseNotImplemented(elementType + " array type");
}

// Reads the declarations behind "var" and passes each name to add with its starting value. If
// learnt is given, they are also noted there for a replay. The section ends at the first token
// that is no identifier, which is pushed back for the caller.
void TRAI2Function::ReadVarDeclarations(const TRAI2AddVar& add, TRAI2CompiledDeclarations* learnt)
{
    std::vector<std::string> names;
    for (;;) {
        ReadToken();
        if (TokenKind() != tokIdentifier) {
            PushBackToken();
            return;
        }
        names.clear();
        for (;;) {
            if (TokenKind() != tokIdentifier)
                RaiseExpected(IdentifierText());
            names.push_back(TokenValue().Text());
            ReadToken();
            if (TokenKind() == tokComma) {
                ReadToken();
                continue;
            }
            if (TokenKind() != tokColon)
                RaiseExpected("':'");
            break;
        }
        ReadToken();
        std::string typeName;
        TVarKind kind = varEmpty;
        int dimensions = 0;
        int32_t low[MaxArrayDimensions], high[MaxArrayDimensions];
        TVarKind elementKind = varEmpty;
        if (TokenKind() == tokIdentifier) {
            typeName = TokenValue().Text();
            kind = TypeNameToKind(typeName);
        } else if (TokenKind() == tokArray) {
            typeName = TokenText();
            kind = varScriptArray;
            ReadArrayType(dimensions, low, high, elementKind);
        } else {
            RaiseExpected(IdentifierText());
        }
        ReadToken();
        if (TokenKind() != tokSemicolon)
            RaiseExpected("';'");
        for (const std::string& name : names) {
            // The value is made anew for each name, so in "a, b: array[0..3] of Integer" the two
            // variables get separate arrays.
            Variant value;
            TVarKind declared = kind;
            if (kind == varEmpty && NewRecordValue(typeName, value))
                declared = varRecord;
            else if (kind == varScriptArray)
                value = Variant::Array(NewArray(dimensions, low, high, elementKind));
            else if (kind != varEmpty)
                value = KindDefault(kind);
            // A type name that stands for no built-in kind makes the whole set unusable, and it
            // stays so for the declarations that follow.
            if (learnt && kind == varEmpty)
                learnt->Usable = false;
            if (learnt && learnt->Usable) {
                TRAI2CompiledDeclarations::TVar& v = learnt->Vars.emplace_back();
                v.Name = name;
                v.TypeName = typeName;
                v.Kind = kind;
                // An array gets no default here: a replay builds a new one from the bounds, so
                // that calls do not share elements.
                if (kind != varScriptArray)
                    v.Default = value;
                v.Dimensions = dimensions;
                std::copy(low, low + dimensions, v.Low);
                std::copy(high, high + dimensions, v.High);
                v.ElementKind = elementKind;
            }
            add(CurrentUnit, name, value, declared, typeName);
        }
    }
}

// The reader is on a body's "var": its sections are read as the walker
// reads them, and when they declare plain kinds only, kept with the token.
void TRAI2Function::LearnDeclarations()
{
    // Leaves the body's declarations in the current frame if it reads them at all. If it gives up
    // after reading, RunFunctionBody simply goes on from the token reached, and the locals added
    // so far remain valid.
    TFrame& frame = *FFrames.back();
    if (frame.KeptLocals > 0) {
        frame.Vars.RemoveFrom(frame.LayoutVars);
        frame.KeptLocals = 0;
    }
    TRAI2Code* code = CurrentCode();
    if (!code || code->DeclarationsTried)
        return;
    // Marked before reading, so a section that cannot be kept, or that raises an error, is not
    // tried a second time.
    code->DeclarationsTried = true;
    auto learnt = std::make_unique<TRAI2CompiledDeclarations>();
    const int before = frame.Vars.Count();
    const uint64_t count = TokenCount();
    while (TokenKind() == tokVar) {
        ReadVarDeclarations(FAddLocal, learnt.get());
        ReadToken();
    }
    // Kept only if "begin" follows directly, since a const section in between would be lost in a
    // replay. The count must match too: a variable that did not add a place of its own would put
    // the later slots out of step.
    if (TokenKind() != tokBegin || !learnt->Usable || !CurrentCode() ||
        frame.Vars.Count() != before + int(learnt->Vars.size()))
        return;
    // The end is recorded in the form CachedSkip uses, so FinishCompiled can take the reader
    // there.
    learnt->End = TRAI2Skip{true, CurrentTokenFrom(), PreviousKind(), TokenValuePointer(), TokenCount() - count, 0, false};
    code->Declarations = std::move(learnt);
    KeepLocals(frame, *code->Declarations);
}

// A frame of a function's layout keeps its locals' names while spare.
void TRAI2Function::KeepLocals(TFrame& frame, const TRAI2CompiledDeclarations& d)
{
    // Names are kept only while the locals stand directly behind the parameters and Result. With
    // any other variable among them, slot LayoutVars + i would not be local i.
    if (frame.Layout && frame.Layout == frame.FunDesc &&
        frame.Vars.Count() == frame.LayoutVars + int(d.Vars.size())) {
        frame.KeptLocals = int(d.Vars.size());
        frame.KeptFrom = &d;
        frame.KeptGeneration = RegistryGeneration();
    }
}

// Expects the reader on "var". If the section was learnt, the locals are filled and the reader
// jumps to behind it; if not, false is returned with nothing read and old kept locals removed, so
// that the names can be declared afresh.
bool TRAI2Function::ReplayDeclarations()
{
    TRAI2Code* code = CurrentCode();
    const TRAI2CompiledDeclarations* d = code ? code->Declarations.get() : nullptr;
    if (!d) {
        if (TFrame& frame = *FFrames.back(); frame.KeptLocals > 0) {
            frame.Vars.RemoveFrom(frame.LayoutVars);
            frame.KeptLocals = 0;
        }
        return false;
    }
    FillLocals(*d);
    FinishCompiled(d->End.EndFrom, d->End.LastKind, d->End.LastValue, d->End.Tokens);
    return true;
}

// The locals D declares, in the current frame.
void TRAI2Function::FillLocals(const TRAI2CompiledDeclarations& d)
{
    TFrame& frame = *FFrames.back();
    const int n = int(d.Vars.size());
    // Kept locals of the same names are filled again; any others go.
    bool kept = frame.KeptLocals == n && frame.Vars.Count() == frame.LayoutVars + n;
    // Declarations freed since may have left their address to others: after
    // any change of the registries the names are compared.
    if (kept && (frame.KeptFrom != &d || frame.KeptGeneration != RegistryGeneration())) {
        for (int i = 0; kept && i < n; ++i)
            kept = frame.Vars.At(frame.LayoutVars + i).Identifier == d.Vars[size_t(i)].Name;
        if (kept) {
            frame.KeptFrom = &d;
            frame.KeptGeneration = RegistryGeneration();
        }
    }
    if (!kept && frame.KeptLocals > 0) {
        frame.Vars.RemoveFrom(frame.LayoutVars);
        frame.KeptLocals = 0;
    }
    for (int i = 0; i < n; ++i) {
        const TRAI2CompiledDeclarations::TVar& v = d.Vars[size_t(i)];
        // An array is new each time; any other kind starts from its default.
        const Variant array = v.Kind == varScriptArray
                                  ? Variant::Array(NewArray(v.Dimensions, v.Low, v.High, v.ElementKind))
                                  : Variant();
        // Refers either to the array just built or to the stored default, so the default is not
        // copied before it is used.
        const Variant& value = v.Kind == varScriptArray ? array : v.Default;
        if (kept)
            frame.Vars.Refill(frame.LayoutVars + i, value, v.Kind);
        else
            AddLocal(CurrentUnit, v.Name, value, v.Kind, v.TypeName);
    }
    // Locals added one by one this time may be refilled in place by the next call that uses this
    // frame.
    if (!kept)
        KeepLocals(frame, d);
}

// Reads "name = expression;" entries until a token that is no identifier, which is pushed back.
// Each constant is added before the next is read, and its kind varConstant is what IsConstant
// looks for.
void TRAI2Function::ReadConstDeclarations(const TRAI2AddVar& add)
{
    for (;;) {
        ReadToken();
        if (TokenKind() != tokIdentifier) {
            PushBackToken();
            return;
        }
        const std::string name = TokenValue().Text();
        ReadToken();
        if (TokenKind() != tokEqual)
            RaiseExpected("=");
        ReadToken();
        Variant value;
        EvaluateExpression(value);
        if (TokenKind() != tokSemicolon)
            RaiseExpected("';'");
        add(CurrentUnit, name, value, varConstant, {});
    }
}

// ---- Exceptions ----------------------------------------------------------------

void TRAI2Function::RunTry()
{
    // The state is saved on "try", because an error or a flag can leave the reader anywhere, even
    // inside nested statements.
    StateGuard state(*this);
    std::exception_ptr error;
    rtl::Exception* object = nullptr;  // none for what is no runtime exception
    ReadToken();
    for (;;) {
        const int32_t k = TokenKind();
        if (IsStatementStart(k)) {
            try {
                RunStatement();
            } catch (rtl::Exception& e) {
                error = std::current_exception();
                object = &e;
            } catch (...) {
                // Something other than a runtime exception is kept as well: a finally part has to
                // run for it, though an except part cannot handle it.
                error = std::current_exception();
            }
            if (error || FlagSet()) {
                // The rest of the protected part is skipped from "try" on.
                if (error)
                    BreakFlag = ContinueFlag = ExitFlag = false;
                state.Return();
                ReadToken();
                // A nested try is passed as one statement together with its own finally or except,
                // so the word found here belongs to this one.
                SkipStatementsUntil({tokFinally, tokExcept}, "'end'");
                break;
            }
        } else if (k == tokSemicolon) {
            BeforeStatement();
            ReadToken();
        } else if (k == tokFinally || k == tokExcept) {
            break;
        } else {
            RaiseExpected("'finally'");
        }
    }
    if (TokenKind() == tokFinally) {
        // Runs whole even with a break, continue or exit pending, which
        // stands again afterwards.
        const bool pendingBreak = BreakFlag, pendingContinue = ContinueFlag, pendingExit = ExitFlag;
        BreakFlag = ContinueFlag = ExitFlag = false;
        RunBlock();
        // Combined and not overwritten, so a break or exit given in the finally part itself counts
        // along with the one that was waiting.
        BreakFlag |= pendingBreak;
        ContinueFlag |= pendingContinue;
        ExitFlag |= pendingExit;
        // Raised again only after the finally part has run. An error raised by that part leaves
        // from RunBlock and takes the place of this one.
        if (error)
            std::rethrow_exception(error);
        return;
    }
    // Nothing went wrong, so the except part is passed over. A pending break, continue or exit
    // stays set meanwhile.
    if (!error) {
        SkipBlock();
        return;
    }
    if (!object)
        std::rethrow_exception(error);
    RunHandlers(error, *object);
}

// Expects the reader on "except" and the error already caught. Clauses are tried in order, and
// when none fits and there is no else, the same exception goes on outwards.
void TRAI2Function::RunHandlers(const std::exception_ptr& error, rtl::Exception& object)
{
    const HandledGuard handled(*this, error, object);
    ReadToken();
    // Without "on" the whole part handles any exception, up to and past its "end".
    if (TokenKind() != tokOn) {
        RunStatementsToEnd();
        return;
    }
    Variant value;
    // The script sees the object as owned by the interpreter, which keeps RaiseObject from
    // deleting it as one the script made.
    ObjectToVariant(&object, value, rtl::TObjectOwner::Interpreter);
    for (;;) {
        ReadToken();
        if (TokenKind() != tokIdentifier)
            RaiseExpected(IdentifierText());
        std::string variable = TokenValue().Text();
        std::string className;
        ReadToken();
        if (TokenKind() == tokColon) {
            ReadToken();
            className = TokenText();
            ReadToken();
        } else {
            // In "on E: EError do" the first name is the variable; in "on EError do" it turns out
            // to be the class, and there is no variable.
            className = std::move(variable);
            variable.clear();
        }
        const int classStart = TokenStart();
        CurrentArgs().Clear();
        Variant cls;
        if (!ReadIdentifier(className, cls, CurrentArgs()))
            RaiseScriptError(ieUndeclaredIdentifier, classStart, className);
        if (cls.Kind() != varClass)
            RaiseScriptError(ieClassRequired, classStart);
        if (TokenKind() != tokDo)
            RaiseExpected("'do'");
        ReadToken();
        // A class also catches its descendants, so a clause for a base class placed first takes
        // what later clauses for derived ones name.
        if (object.InheritsFrom(VariantToClass(cls))) {
            if (variable.empty()) {
                RunStatement();
            } else {
                // The variable lives while the clause's statement runs; it
                // hides an older one of the same name (nested handlers).
                TRAI2VarList& vars = FFrames.empty() ? OwnAdapter().SrcVarList : FFrames.back()->Vars;
                vars.PushVar({}, variable, value, varObject, className);
                // Takes the variable away on an error too, which brings back an outer one of the
                // same name. It is declared after the name it refers to and is therefore destroyed
                // before it.
                struct Drop {
                    TRAI2VarList& Vars;
                    const std::string& Name;
                    ~Drop() { Vars.DeleteVar({}, Name); }
                } drop{vars, variable};
                RunStatement();
            }
            if (!FlagSet())
                SkipBlockRest();
            return;
        }
        // This clause does not fit: its statement and an optional semicolon are passed to reach
        // the next "on", the else or the end.
        SkipStatement();
        if (TokenKind() == tokSemicolon)
            ReadToken();
        if (TokenKind() == tokOn)
            continue;
        if (TokenKind() == tokElse) {
            ReadToken();
            RunStatement();
            if (FlagSet())
                return;
            if (TokenKind() == tokSemicolon)
                ReadToken();
            if (TokenKind() != tokEndKeyword)
                RaiseExpected("'end'");
            ReadToken();
            return;
        }
        // No clause took the exception, so the original is thrown again and not a copy.
        if (TokenKind() == tokEndKeyword)
            std::rethrow_exception(error);
        RaiseExpected("'end'");
    }
}

// Handles a bare "raise" and "raise" with an object. The bare form is recognised by a token that
// can end a statement, and it is an error when no handler is running.
void TRAI2Function::RunRaise()
{
    ReadToken();
    switch (TokenKind()) {
    case tokEnd:
    case tokSemicolon:
    case tokBegin:
    case tokEndKeyword:
    case tokElse:
    case tokFinally:
    case tokExcept:
        // A bare raise passes the handled exception on.
        if (!FHandled.empty())
            std::rethrow_exception(FHandled.back().Error);
        RaiseScriptError(ieRaiseOutsideHandler, TokenStart());
    case tokIdentifier:
        break;
    default:
        RaiseScriptError(ieClassRequired, TokenStart());
    }
    const int start = TokenStart();
    CurrentArgs().Clear();
    Variant value;
    ReadIdentifierValue(Variant(), varEmpty, value);
    ReadToken();
    // The cast turns a value that is no exception object into null, so one test below covers both
    // a wrong kind and a wrong class.
    auto* object = value.Kind() == varObject ? dynamic_cast<rtl::Exception*>(VariantToObject(value)) : nullptr;
    if (!object)
        RaiseScriptError(ieClassRequired, start);
    RaiseObject(*object);
}

// Does not return normally: it ends by throwing the handled exception itself or a copy of the
// object.
void TRAI2Function::RaiseObject(rtl::Exception& object)
{
    // A handled exception goes on as itself.
    for (const THandled& h : FHandled)
        if (h.Object == &object)
            std::rethrow_exception(h.Error);
    // Any other is thrown as a copy of its own class; one the script made is
    // taken over and freed, so nothing is left behind.
    std::exception_ptr copy;
    // The copy is thrown and caught at once to get hold of it. The original can then be deleted
    // before the copy goes out to the script's handlers.
    try {
        object.RaiseCopy();
    } catch (...) {
        copy = std::current_exception();
    }
    rtl::TObjectOwner owner;
    // Objects with another owner stay alive, since that owner still answers for them. The deletion
    // has to wait until the copy has been made from the object.
    if (rtl::GetObjectOwner(rtl::RegisterObject(&object), owner) && owner == rtl::TObjectOwner::Script)
        delete &object;
    std::rethrow_exception(copy);
}
