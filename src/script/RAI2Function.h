// The statement interpreter: call frames with their local variables, blocks
// and every statement read straight from the source, local declarations,
// skipping of whatever control flow does not run, and the exception
// statements try and raise.
//
// Loops, try statements and calls save the reader's state on a stack of 100
// entries; a construct that has to get behind itself after a break, continue,
// exit or exception goes back to its first token and skips itself whole, so
// reading always continues behind the statement.
//
// Exceptions: a script catches every rtl::Exception, the host's as well as
// the interpreter's, as its real class, and a host catches what a script
// raised as its real class. A caught exception stays in its own storage
// (held by an exception_ptr) while its handler runs; its object is known to
// scripts by a live id owned by the interpreter, so a copy of an "on E"
// variable kept after the handler finds nothing rather than dangling.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "script/RAI2Event.h"
#include "script/RAI2Expression.h"

struct TRAI2Code;
struct TRAI2CompiledBody;
struct TRAI2CompiledPart;
struct TRAI2CompiledStatement;
struct TRAI2CompiledDeclarations;
struct TRAI2Skip;
struct TRAI2CompiledIf;
struct TRAI2Node;
struct TRAI2Stamp;
struct TRAI2Target;
struct TRAI2CompiledExpression;
struct TRAI2CompiledAssignment;
struct TRAI2Var;
struct TRAI2Method;
enum class TRAI2Place : uint8_t;

// Reader states one program may hold saved at once; more raises error 2.
// Every call of a script function saves one, as loops and try statements
// do, so calls nest at most this deep.
constexpr int StateStackSize = 100;
// Stack a call of a script function needs left when it starts: enough for
// the deepest nesting one call may open, and for host routines it calls.
constexpr size_t CallStackReserve = 1024 * 1024;

// Receives one declared variable or constant: unit, name, value, kind
// (0 for a constant) and type name.
using TRAI2AddVar = std::function<void(const std::string& unitName, const std::string& identifier,
                                       const Variant& value, TVarKind kind,
                                       const std::string& typeName)>;

class TRAI2Function : public TRAI2Expression {
    RTL_CLASS(TRAI2Function, TRAI2Expression)
public:
    explicit TRAI2Function(rtl::TObject* owner = nullptr, TRAI2Adapter* shared = &SharedAdapter());
    ~TRAI2Function() override;

    // Also clears the flags, frames, saved states and handled exceptions,
    // CurrentUnit and Instance.
    void Reset() override;
    // Reset, ReadToken and the source as one main block.
    void Execute() override;

    void SaveState();
    // Raises error 2 when nothing is saved.
    void RestoreState();
    void DropState();
    int SavedStates() const { return FStateTop + 1; }

    // Runs a function body (local declarations, then begin ... end;) whose
    // first token is current, in a frame of its own. FunDesc is none for a
    // main block, whose Result is of any kind.
    void RunFunction(const TRAI2FunDesc* funDesc);
    // A function's declarations and block, read from its first token.
    void RunFunctionBody();
    // Runs the block whose "begin" is current in a frame of its own, with
    // Result of any kind; the token behind its "end" is current afterwards.
    // Errors are located in CurrentUnit.
    void RunMainBlock();
    // Calls a script function with CurrentArgs as its arguments, reading its
    // body from its unit's source; the reader comes back afterwards.
    void CallScriptFunction(const TRAI2FunDesc& funDesc);

    void RunStatement();
    // The current token is "begin" (or the one before the first statement).
    void RunBlock();
    void SkipStatement();
    // Skips up to and past the "end" that closes the current token's block.
    void SkipBlock();
    void RunAssignment(const std::string& name);
    void RunTry();
    void RunRaise();

    // The current token is "var" (or "const"); reads the declarations behind
    // it. The token behind them is current afterwards, pushed back. With
    // Learnt, what was declared is recorded there too (emptied when a
    // declaration needs a registry).
    void ReadVarDeclarations(const TRAI2AddVar& add, TRAI2CompiledDeclarations* learnt = nullptr);
    void ReadConstDeclarations(const TRAI2AddVar& add);

    // Local variables of the current frame come first.
    bool ReadIdentifier(const std::string& name, Variant& value, TArgs& args) override;
    bool WriteIdentifier(const std::string& name, const Variant& value, TArgs& args) override;
    bool IsConstant(const std::string& name) override;

    // Called before every statement (the program fires OnStatement there).
    // What it raises ends the run, with every frame and saved state released.
    virtual void BeforeStatement() {}
    // Whether BeforeStatement does anything.
    virtual bool WatchesStatements() const { return false; }

    // A new event bridge of EventTypeName for the routine, from the own
    // registry, else the shared one; error 57 when neither knows the type.
    // The bridge joins the event list, which frees it with the program.
    TRAI2Event* BindEvent(const std::string& unitName, const std::string& funName, int32_t instance,
                          const std::string& eventTypeName);
    int EventCount() const { return static_cast<int>(FEvents.size()); }

    int FrameCount() const { return static_cast<int>(FFrames.size()); }
    // The current frame's variables; nullptr when no frame is open.
    TRAI2VarList* FrameVars() const { return FTopVars; }

    std::string CurrentUnit;
    int32_t Instance = 0;
    bool BreakFlag = false;
    bool ContinueFlag = false;
    bool ExitFlag = false;

protected:
    // The argument block whose values the next frame takes over instead of
    // copying them (its owner reads none of them afterwards); none when
    // every block is copied.
    TArgs* FTakenArgs = nullptr;
    // The next call of a script function is an outermost entry's: nothing
    // reads the reader after it, so it is neither saved nor put back.
    bool FReaderIdle = false;

private:
    struct TFrame;
    struct THandled {
        std::exception_ptr Error;
        rtl::Exception* Object;
    };
    class StateGuard;
    class HandledGuard;

    bool FlagSet() const { return BreakFlag || ContinueFlag || ExitFlag; }
    void EnterFrame(const TRAI2FunDesc* funDesc);
    // Whether Vars are the parameters (Count arguments) and Result of
    // FunDesc by name.
    static bool NamedAlike(TRAI2VarList& vars, const TRAI2FunDesc& funDesc, int count);
    void LeaveFrame(bool success);
    // Body in a new frame; errors are located in UnitName.
    template <class Body>
    void RunInFrame(const TRAI2FunDesc* funDesc, const std::string& unitName, Body body);
    void DropStatesTo(int top);
    // An assignment of a script routine's bare name to an event property or
    // a function-name property of an object; false for any other assignment.
    bool AssignEvent(const std::string& name);

    void RunIdentifierStatement();
    // A statement that starts with a name, up to the token behind it.
    void RunNamedStatement();
    // Statements and ";" from the current token up to and past "end".
    void RunStatementsToEnd();
    void RunIf();
    void RunWhile();
    void RunRepeat();
    void RunFor();
    void RunCase();
    void RunHandlers(const std::exception_ptr& error, rtl::Exception& object);
    [[noreturn]] void RaiseObject(rtl::Exception& object);

    // From the current token: skips statements and ";" until one of Stops is
    // current; the end of the source raises What expected.
    void SkipStatementsUntil(std::initializer_list<int32_t> stops, const char* what);
    // The rest of a block from the current token, up to and past its "end".
    void SkipBlockRest();
    void SkipExpression();
    // SkipStatement reading every token.
    void WalkSkippedStatement();
    // Walk's skipping, kept in Skip (none: always walked) and replayed;
    // the flag Walk gives.
    template <class Walk>
    bool CachedSkip(TRAI2Skip* skip, Walk walk);
    // From "else": past it and its statement.
    void SkipElse();
    // Past the statement behind "then" and an "else" behind it, if any;
    // whether there was one.
    bool SkipThen();
    // Reads on until Keyword is current.
    void SkipTo(int32_t keyword);
    void ReadArrayType(int& dimensions, int32_t* low, int32_t* high, TVarKind& elementKind);
    void AddLocal(const std::string& unitName, const std::string& identifier, const Variant& value,
                  TVarKind kind, const std::string& typeName);

    // ---- Compiled code (RAI2Compiled.cpp) ----
    bool RunCompiled(Variant& value) override;
    // An assignment "Name := ..." at the current token, compiled; false
    // when the statement has to be walked.
    bool RunCompiledAssignment();
    // Writes Value into the variable Target names, as WriteIdentifier
    // would; false when it has to be written by name.
    bool StoreCompiled(TRAI2Target& target, const Variant& value);
    bool StoreCompiled(TRAI2Target& target, const Variant& value, const TRAI2Stamp& stamp);
    // The expression compiled at Code, with Stamp current; Stamp is made
    // current again when the expression called anything.
    bool RunCode(TRAI2Code& code, Variant& value, TRAI2Stamp& stamp);
    static bool HasCalls(const TRAI2Node& node);
    static bool HasHostCalls(const TRAI2Node& node);
    static bool HostCallable(const TRAI2Adapter& adapter, const TRAI2Method& function, int argc);
    void Evaluate(TRAI2CompiledExpression& e, Variant& result);
    // A constant or a variable's value as it stands, read without a copy;
    // nullptr for what has to be evaluated.
    // The variable at Slot of a frame or registry place; null for others.
    TRAI2Var* PlacedVar(TRAI2Place place, int slot);
    const Variant* Peek(const TRAI2Node& node);
    TRAI2CompiledAssignment* ParkableAssignment();
    bool RunParked(TRAI2CompiledAssignment& a, TRAI2Stamp& stamp, int32_t endKind);
    bool ParkedReady(const TRAI2CompiledAssignment& a, const TRAI2Stamp& stamp) const;
    // The expression of A into ResultValue, the reader left on A's first
    // token unless it fails; true when it was appended to A's target in
    // place instead (stored already).
    bool EvaluateParked(TRAI2CompiledAssignment& a, const TRAI2Stamp& stamp);
    // "Name := Name + X ..." for a string variable and string parts: the
    // parts appended where the variable stands, as joining and storing
    // would leave it (InPlace); the sum joined into Joined when a part is
    // no string or a call changed the variable, the parts not run again;
    // No when nothing ran and it has to be evaluated.
    enum class TAppended { No, InPlace, Joined };
    TAppended AppendInPlace(TRAI2CompiledAssignment& a, const TRAI2Stamp& stamp, Variant& joined);
    TAppended AppendAfterCalls(TRAI2CompiledExpression& e, TRAI2Var& var, TRAI2Node* const* sums, int count,
                               const TRAI2Stamp& stamp, Variant& joined);
    void Unpark(const void* what, bool behind);
    [[noreturn]] void EvaluationFailed(const TRAI2CompiledExpression& e, int place);
    void LearnIf(TRAI2Code& code, int from, int start, TRAI2Code* condition, const Variant* value,
                 uint64_t count);
    bool RunCompiledCondition(Variant& condition);
    void EvaluateParkedCondition(const TRAI2CompiledIf& c, Variant& condition);
    // Names of E resolved under Stamp, as far as compiled code covers them.
    bool ResolveUnder(TRAI2CompiledExpression& e, const TRAI2Stamp& stamp);
    // ResolveUnder of an expression resolved under another stamp, or never.
    bool ResolveAnew(TRAI2CompiledExpression& e, const TRAI2Stamp& stamp);
    // The compiled body at FunDesc's start, the one found last again while
    // its token table is in use; nullptr when there is none.
    TRAI2CompiledBody* CompiledBody(const TRAI2FunDesc& funDesc);
    TRAI2CompiledBody* FindCompiledBody(const TRAI2FunDesc& funDesc);
    // The call of FunDesc through its compiled body, in a frame of its own;
    // false when the body has to be walked.
    bool CallCompiledBody(const TRAI2FunDesc& funDesc);
    void RunCompiledBody(const TRAI2CompiledBody& body);
    void RunCompiledStatement(const TRAI2CompiledStatement& s);
    void RunCompiledPart(const TRAI2CompiledPart& part, TRAI2Stamp& stamp);
    // A body's "var" sections as the walker read them the first time; false
    // when they have to be read.
    bool ReplayDeclarations();
    void FillLocals(const TRAI2CompiledDeclarations& d);
    void LearnDeclarations();
    void KeepLocals(TFrame& frame, const TRAI2CompiledDeclarations& d);
    // The assignment or condition running with the reader parked on its
    // statement's first token.
    TRAI2CompiledAssignment* FParked = nullptr;
    const TRAI2CompiledIf* FParkedIf = nullptr;
    TRAI2Stamp CurrentStamp();
    bool ResolveRead(TRAI2Node& node);
    bool ResolveNames(TRAI2Node& node);
    void PlanLending(TRAI2Node& node);
    bool ResolveTarget(TRAI2Target& target);
    std::unique_ptr<TRAI2CompiledExpression> CompileExpression();
    std::unique_ptr<TRAI2CompiledAssignment> CompileAssignment();
    bool CompileLevel(int32_t pending, int depth, TRAI2Node& out, int& maxDepth);
    bool CompileName(int depth, TRAI2Node& out, int& maxDepth);
    void EvaluateNode(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place);
    static bool IsPure(const TRAI2Node& node);
    // A pure expression's value into Out; false when a record was met
    // (bound on reading), with nothing changed.
    bool EvaluatePure(const TRAI2Node& node, Variant& out);
    // EvaluatePure of E; false when it fails, Out aside with nothing
    // changed: the general path runs E again and raises the error where
    // the walker raises it.
    bool TryPure(const TRAI2CompiledExpression& e, Variant& out);
    // A pure expression of A run on its own and stored into A's target,
    // resolved under Stamp; false, with nothing stored, where the general
    // path is to run it: an append in place, or a failure it raises.
    bool AssignPure(TRAI2CompiledAssignment& a, const TRAI2Stamp& stamp);
    void CallCompiled(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place);
    void ReadByName(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place);
    void CallHost(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place,
                  bool statement = false);
    // CallHost past the values path: a reader's own block, else a block of its own.
    void CallHostOnBlock(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place,
                         bool statement);
    // CallHost of a callee that only reads its arguments, all of them
    // constants or variables; false when the site does not qualify.
    bool CallReader(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place,
                    bool statement);
    // CallReader of a callee that has a form reading its arguments where
    // they stand, all of them constants or variables of the frame.
    bool CallOnValues(TRAI2CompiledExpression& e, TRAI2Node& node, Variant& out, int base, int& place,
                      bool statement);
    // Call(Out) for Node's host function at the walker's depth of the name;
    // Out starts from the name's text unless SetsResult (or a statement).
    template <class Call>
    void InvokeHost(TRAI2Node& node, Variant& out, bool setsResult, int base, int& place, bool statement,
                    Call call);
    // Inside InvokeHost's catch: the depth back, the error placed.
    [[noreturn]] void HostCallFailed(const TRAI2Node& node, int depth, int& place);
    // A statement that calls a host function and nothing else, compiled;
    // false when it has to be walked.
    bool RunCompiledCall();
    // A host function called as a statement, when E resolves to one under Stamp.
    bool CallHostStatement(TRAI2CompiledExpression& e, const TRAI2Stamp& stamp);
    void ResolveAgain(TRAI2CompiledExpression& e);
    void Reresolve(TRAI2CompiledExpression& e, const TRAI2Stamp& stamp);
    TRAI2Stamp StampAfter(const TRAI2CompiledExpression& e);
    // The expression of an assignment into ResultValue, the way
    // RunAssignment reads it.
    void EvaluateAssigned();
    const TRAI2FunDesc* FrameFunDesc() const { return FTopFun; }

    const TRAI2AddVar FAddLocal;  // declarations of a body into its frame
    std::vector<std::unique_ptr<TFrame>> FFrames;
    // The newest frame's variables and function, none without a frame.
    TRAI2VarList* FTopVars = nullptr;
    const TRAI2FunDesc* FTopFun = nullptr;
    void FramesChanged();
    std::vector<std::unique_ptr<TFrame>> FSpareFrames;
    // The body CompiledBody found last: where it starts, in which table.
    TRAI2CompiledBody* FLastBody = nullptr;
    int FLastBodyFrom = -1;
    const void* FLastBodyTable = nullptr;
    uint64_t FLastBodyDropped = 0;
    std::array<TParserState, StateStackSize> FStates;
    int FStateTop = -1;
    int FCallDepth = 0;  // script calls running
    std::vector<THandled> FHandled;
    std::vector<std::unique_ptr<TRAI2Event>> FEvents;
};
