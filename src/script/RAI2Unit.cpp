/*
 * Reads units into the program's own registry and runs their functions for the host. Reading goes
 * from ReadWholeUnit to ReadUnitBody, which offers each unit-level token to ReadDeclaration; a
 * uses clause leads through LoadUsedUnit back to ReadWholeUnit with another source in place. Calls
 * by name look a function up in that registry and end in CallEntry. Entries hold an EntryGuard,
 * whose depth count makes Reset, Free and a new source wait for the outermost guard's destructor.
 */
#include "script/RAI2Unit.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "rtl/SysUtils.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"

namespace {

std::string IdentifierText() { return LoadResText(ScriptErrorBase + irIdentifier); }

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether Name stands in Text as a whole word, ASCII case ignored.
bool HasWord(std::string_view text, std::string_view name)
{
    // The loop below looks at name[0], so an empty name has to leave here.
    if (name.empty() || name.size() > text.size())
        return false;
    for (size_t at = 0; at + name.size() <= text.size(); ++at) {
        // A match may not begin inside a longer word: the name "x" is passed over in "max" because
        // a name character stands before it.
        if (Lower(text[at]) != Lower(name[0]) || (at > 0 && IsNameChar(text[at - 1])))
            continue;
        size_t k = 1;
        while (k < name.size() && Lower(text[at + k]) == Lower(name[k]))
            ++k;
        // The end needs a boundary as well: "count" matches the first five letters of "counter",
        // but the "e" behind them rejects it and the search goes on.
        if (k == name.size() && (at + k == text.size() || !IsNameChar(text[at + k])))
            return true;
    }
    return false;
}

} // namespace

// Instance and the argument block are saved for every entry, the rest only when another entry is
// already running. The depth is raised last, so that the test here still sees the state before
// this entry.
TRAI2Unit::EntryGuard::EntryGuard(TRAI2Unit& u) : U(u), Instance(u.Instance), Args(u.FCurrentArgs)
    {
        if (U.FRunDepth > 0) {
            TNested& n = Nested.emplace();
            n.Break = U.BreakFlag;
            n.Continue = U.ContinueFlag;
            n.Exit = U.ExitFlag;
            n.AllowTarget = U.AllowAssignTarget;
            // The cheap mark is tried only while compiled code runs. When it is not to be had, the
            // whole reader state is copied, and Spotted tells the destructor which of the two to
            // put back.
            n.Spotted = U.FCompiledRuns > 0 && U.MarkSpot(n.Spot);
            if (!n.Spotted)
                n.State = U.ReaderState();
            n.Unit = U.CurrentUnit;
            // Every entry starts its own result before anything reads it.
            n.Result = std::move(U.ResultValue);
        }
        ++U.FRunDepth;
    }

// Runs on a normal return and on an exception alike, so a failed nested call also leaves the
// interrupted one as it was.
TRAI2Unit::EntryGuard::~EntryGuard()
    {
        U.Instance = Instance;
        U.FCurrentArgs = Args;
        if (Nested) {
            TNested& n = *Nested;
            U.BreakFlag = n.Break;
            U.ContinueFlag = n.Continue;
            U.ExitFlag = n.Exit;
            U.AllowAssignTarget = n.AllowTarget;
            U.CurrentUnit = std::move(n.Unit);
            if (n.Spotted)
                U.ReturnToSpot(n.Spot);
            else
                U.SetReaderState(n.State);
            U.ResultValue = std::move(n.Result);
        }
        // An inner entry ends here. Only the outermost one, with the depth back at 0, goes on to
        // the work that was held back.
        if (--U.FRunDepth > 0)
            return;
        U.FAborting = false;
        // Deletion comes before the other pending work and returns at once, because U no longer
        // exists after it.
        if (U.FFreePending) {
            delete &U;
            return;
        }
        // The depth is already 0, so neither AcceptSource nor Reset holds the request back a
        // second time. Each flag is cleared before its action is carried out.
        if (U.FSourcePending) {
            U.FSourcePending = false;
            U.SetSource(std::move(U.FPendingSource));
        }
        if (U.FResetPending) {
            U.FResetPending = false;
            U.Reset();
        }
    }

TRAI2Unit::TRAI2Unit(rtl::TObject* owner, TRAI2Adapter* shared) : TRAI2Function(owner, shared) {}

TRAI2Unit::~TRAI2Unit() = default;

void TRAI2Unit::Free()
{
    if (FRunDepth > 0)
        FFreePending = true;
    else
        delete this;
}

// Comes before Reset in the entries that read the source: during a run Reset would only be noted,
// and the reading would go on over a registry still in use.
void TRAI2Unit::CheckIdle() const
{
    if (FRunDepth > 0)
        RaiseScriptError(ieInternal, -1, "the program is running");
}

// True lets the new text take effect now. During a run the text is moved aside and false returned;
// a second change before the run ends replaces the first, so only the latest text is set.
bool TRAI2Unit::AcceptSource(std::string& text)
{
    if (FRunDepth == 0)
        return true;
    FPendingSource = std::move(text);
    FSourcePending = true;
    return false;
}

void TRAI2Unit::SourceChanged()
{
    // Offsets read from the old text never run against the new one.
    Compiled = false;
    // The answers depend on the body texts, so the map and the shortcut to its last answer must be
    // dropped together.
    FNamedParams.clear();
    FNamedLast = nullptr;
    // A reloaded script starts without the objects the old one left.
    FreeAdopted();
}

void TRAI2Unit::Reset()
{
    if (FRunDepth > 0) {
        FResetPending = true;
        return;
    }
    TRAI2Function::Reset();
    // Descriptors found in the own registry before this point must not be used afterwards, which
    // is why Compiled falls along with its script entries.
    OwnAdapter().ClearSource();
    Compiled = false;
}

void TRAI2Unit::Execute()
{
    CheckIdle();
    // Must precede the guard: inside it the depth is at least 1, and the reset would merely be put
    // off until the entry ends.
    Reset();
    EntryGuard entry(*this);
    ReadToken();
    switch (TokenKind()) {
    case tokBegin:
    case tokVar:
        Compiled = true;
        CurrentArgs().Clear();
        RunFunction(nullptr);
        break;
    case tokProcedure:
    case tokFunction:
        ReadFunctionDeclaration();
        break;
    case tokUnit: {
        try {
            ReadUnitBody();
        } catch (std::exception& e) {
            AttachErrorPosition(e, CurrentUnit);
            throw;
        }
        Compiled = true;
        // CurrentUnit names the unit just read even if its uses clauses loaded others, since
        // LoadUsedUnit puts the name back after each.
        const TRAI2FunDesc* main = OwnAdapter().FindScriptFunction(CurrentUnit, "main");
        if (!main)
            RaiseScriptError(ieMainUndefined, -1);
        // PosBeg lies right behind the semicolon of main's header, so the next token is the first
        // of its local declarations or its begin.
        SetReadPosition(main->PosBeg);
        ReadToken();
        CurrentArgs().Clear();
        RunFunction(main);
        break;
    }
    default:
        EvaluateExpression(ResultValue);
    }
    Compiled = true;
}

void TRAI2Unit::CompileUnit()
{
    CheckIdle();
    Reset();
    EntryGuard entry(*this);
    CompileBody();
}

void TRAI2Unit::CompileBody()
{
    // An exception while reading leaves Compiled false, as Reset set it, and the next outermost
    // InvokeFunctionEx compiles again.
    ReadWholeUnit();
    Compiled = true;
}

Variant TRAI2Unit::InvokeFunction(const std::string& funName, TArgs* args, std::span<const Variant> params)
{
    return InvokeFunctionEx(0, {}, funName, params, args);
}

Variant TRAI2Unit::InvokeFunctionEx(int32_t instance, const std::string& unitName, const std::string& funName,
                                    std::span<const Variant> params, TArgs* args)
{
    // Nothing of the program is touched once the entry has ended: a Free
    // held back meanwhile has freed it then.
    Variant result;
    {
        // Compiles at depth 0 only. A nested call has to make do with what the running program has
        // registered, since its source cannot be read again meanwhile.
        if (!Compiled && FRunDepth == 0) {
            Reset();
            EntryGuard compile(*this);
            CompileBody();
        }
        EntryGuard entry(*this);
        Instance = instance;
        const TRAI2FunDesc* fun = OwnAdapter().FindScriptFunction(unitName, funName);
        if (!fun)
            RaiseScriptError(ieUndeclaredIdentifier, -1, funName);
        std::unique_ptr<TArgs> own;
        // A block given by the caller is used as it stands, and params is then ignored. Otherwise
        // params is copied into a block of this call's own, after a check that it fits into
        // MaxArgs values.
        if (!args) {
            if (params.size() > static_cast<size_t>(MaxArgs))
                RaiseScriptError(ieTooManyParams, -1);
            own = std::make_unique<TArgs>();
            for (size_t i = 0; i < params.size(); ++i)
                own->Values[i] = params[i];
            own->Count = static_cast<int32_t>(params.size());
            args = own.get();
        }
        CallEntry(*fun, *args);
        // Must be read while the guard lives: the end of a nested entry puts the interrupted
        // call's ResultValue back.
        result = ResultValue;
    }
    return result;
}

// Leaves out the compile step and the lookup by name, and hands over the caller's block without
// copying it.
Variant TRAI2Unit::InvokeFound(const TRAI2FunDesc& fun, TArgs& args)
{
    Variant result;
    {
        EntryGuard entry(*this);
        Instance = 0;
        // The frame takes the values over; none is left behind for a later call.
        struct Taken {
            TArgs*& Args;
            ~Taken() { Args = nullptr; }
        } const taken{FTakenArgs};
        // The helper is declared after the entry, so it clears this pointer before the guard ends,
        // also when CallEntry throws.
        FTakenArgs = &args;
        CallEntry(fun, args);
        // Every entry starts its own result: this one's is not read again.
        result = std::move(ResultValue);
    }
    return result;
}

// Needs an EntryGuard held by the caller: the argument block and the flags are overwritten here,
// and it is the guard that puts a nested entry's values back.
void TRAI2Unit::CallEntry(const TRAI2FunDesc& fun, TArgs& args)
{
    // As every call: a parameter left out is an error, never a global.
    CheckArgs(args, fun.ParamCount, fun.ParamTypes);
    FCurrentArgs = &args;
    // A break or continue left over from other code must not act on the loops of this call.
    BreakFlag = ContinueFlag = false;
    // An outermost entry: the reader stands nowhere that matters.
    FReaderIdle = FRunDepth == 1;
    CallScriptFunction(fun);
}

uint64_t TRAI2Unit::NamedParams(const TRAI2FunDesc& fun)
{
    // Both caches are keyed by the address of a descriptor, which means nothing once the
    // registries have changed, so the generation is compared before either is asked.
    if (FNamedGeneration != RegistryGeneration()) {
        FNamedParams.clear();
        FNamedLast = nullptr;
        FNamedGeneration = RegistryGeneration();
    }
    if (&fun == FNamedLast)
        return FNamedLastBits;
    const auto read = [&] {
        std::string source;
        OwnAdapter().GetUnitSource(fun.UnitName, source);
        // An empty body range, or one that runs past the source, sets all 64 bits: every parameter
        // then counts as read, and no caller leaves a value out.
        if (fun.PosBeg < 0 || fun.PosBeg >= fun.PosEnd || size_t(fun.PosEnd) > source.size())
            return ~uint64_t(0);
        const std::string_view body =
            std::string_view(source).substr(size_t(fun.PosBeg), size_t(fun.PosEnd - fun.PosBeg));
        uint64_t named = 0;
        // For parameters a, var b and c with a body that names only c, bit 1 is set for the
        // by-reference b and bit 2 for c. The result is 6, and only the value of a may be
        // arbitrary.
        for (int i = 0; i < std::min(fun.ParamCount, MaxArgs); ++i)
            if ((fun.ParamTypes[i] & varByRef) || HasWord(body, fun.ParamNames[i]))
                named |= uint64_t(1) << i;
        return named;
    };
    // A body is scanned once per descriptor, until the generation or the source changes.
    auto it = FNamedParams.find(&fun);
    if (it == FNamedParams.end())
        it = FNamedParams.emplace(&fun, read()).first;
    FNamedLast = &fun;
    FNamedLastBits = it->second;
    return FNamedLastBits;
}

bool TRAI2Unit::HasFunction(const std::string& unitName, const std::string& funName)
{
    return OwnAdapter().FindScriptFunction(unitName, funName) != nullptr;
}

// There is no source to offer at this level: unless a derived class overrides this, a used unit
// that no registry knows ends in ieUnitNotFound.
bool TRAI2Unit::FetchUnitSource(const std::string&, std::string&) { return false; }

// ---- Reading units ---------------------------------------------------------------

void TRAI2Unit::ReadUnitBody()
{
    ReadToken();
    if (TokenKind() != tokIdentifier)
        RaiseExpected(IdentifierText());
    CurrentUnit = TokenValue().Text();
    ReadToken();
    if (TokenKind() != tokSemicolon)
        RaiseExpected("';'");
    std::string uses;
    ReadToken();
    // A declaration has to end with its own last token current, such as the semicolon of a uses
    // clause, because the loop reads on from there before the next round.
    for (;; ReadToken()) {
        if (ReadDeclaration(uses))
            continue;
        switch (TokenKind()) {
        case tokEndKeyword:
            ReadToken();
            if (TokenKind() != tokDot)
                RaiseExpected("'.'");
            // LoadUsedUnit may have entered this unit with an empty text before. Here it gets its
            // real source and its list of used units, and Source() is still this unit's own text
            // because each nested load has switched back.
            OwnAdapter().DeclareSourceUnit(CurrentUnit, Source(), uses);
            return;
        case tokEnd:
            RaiseExpected("'end'");
        default:
            RaiseExpected(LoadResText(ScriptErrorBase + irDeclaration));
        }
    }
}

bool TRAI2Unit::ReadDeclaration(std::string& usesList)
{
    switch (TokenKind()) {
    case tokUses:
        ReadUses(usesList);
        return true;
    case tokVar:
        ReadUnitVars();
        return true;
    case tokConst:
        ReadUnitConsts();
        return true;
    case tokType:
        ReadTypeDeclaration();
        return true;
    case tokProcedure:
    case tokFunction:
        ReadFunctionDeclaration();
        if (TokenKind() != tokSemicolon)
            RaiseExpected("';'");
        return true;
    // The section words register nothing and are simply passed over.
    case tokInterface:
    case tokImplementation:
        return true;
    default:
        return false;
    }
}

void TRAI2Unit::ReadUnitVars()
{
    // The reader hands over value, kind and type name in this order, while DeclareVariable takes
    // type name, kind and value.
    ReadVarDeclarations([this](const std::string& u, const std::string& n, const Variant& v, TVarKind k,
                               const std::string& t) { OwnAdapter().DeclareVariable(u, n, t, k, v); });
}

void TRAI2Unit::ReadUnitConsts()
{
    // Constants enter the registry through the same call as variables; a difference between the
    // two can lie only in the kind passed on.
    ReadConstDeclarations([this](const std::string& u, const std::string& n, const Variant& v, TVarKind k,
                                 const std::string& t) { OwnAdapter().DeclareVariable(u, n, t, k, v); });
}

void TRAI2Unit::ReadUses(std::string& usesList)
{
    // Unit names only: a used unit is named, never given as a path.
    const auto name = [this] {
        ReadToken();
        if (TokenKind() != tokIdentifier)
            RaiseExpected(IdentifierText());
        return TokenValue().Text();
    };
    for (;;) {
        const std::string unit = name();
        // The list grows over all uses clauses of a unit: A and B in one clause and C in a later
        // one give "A,B,C".
        if (!usesList.empty())
            usesList += ",";
        usesList += unit;
        // Looks one token ahead, because LoadUsedUnit must know whether "in" follows the name. The
        // state is restored before the load, which saves and restores the reader for itself.
        SaveState();
        ReadToken();
        const bool ownFile = TokenKind() == tokIn;
        RestoreState();
        LoadUsedUnit(unit, ownFile);
        ReadToken();
        if (TokenKind() == tokIn) {
            // "in" and a file name: the file itself is the host's to find.
            ReadToken();
            // The token behind the file name is the comma or semicolon tested next.
            ReadToken();
        }
        if (TokenKind() == tokSemicolon)
            return;
        if (TokenKind() != tokComma)
            RaiseExpected("','");
    }
}

void TRAI2Unit::LoadUsedUnit(const std::string& unitName, bool OwnFile)
{
    TRAI2Adapter& own = OwnAdapter();
    // A unit of the program, or one the host's bindings declared.
    if (own.UnitExists(unitName) || (!OwnFile && Shared() && Shared()->UnitExists(unitName)))
        return;
    // Units that use this one, or the one being loaded, in turn find them.
    own.DeclareSourceUnit(CurrentUnit, {}, {});
    // With both names entered, a circle ends: if A uses B and B uses A, the clause in B finds A
    // through UnitExists and returns without loading it again.
    own.DeclareSourceUnit(unitName, {}, {});
    // Name and text are copied, since loading overwrites both. Back returns them on every way out,
    // an exception included.
    const std::string unit = CurrentUnit;
    std::string source = Source();
    SaveState();
    struct Back {
        TRAI2Unit& U;
        const std::string& Unit;
        std::string& Source;
        ~Back()
        {
            U.CurrentUnit = Unit;
            // The old text goes back before the reader state, whose position is an offset into
            // that text.
            U.SwitchSource(std::move(Source));
            U.RestoreState();
        }
    };
    Back back{*this, unit, source};
    std::string text;
    // Raised before CurrentUnit changes, so the failure is reported for the unit that holds the
    // uses clause.
    if (!FetchUnitSource(unitName, text))
        RaiseScriptError(ieUnitNotFound, TokenStart(), unitName);
    CurrentUnit = unitName;
    SwitchSource(std::move(text));
    ReadWholeUnit();
}

void TRAI2Unit::ReadWholeUnit()
{
    try {
        ReadToken();
        if (TokenKind() != tokUnit)
            RaiseExpected("'unit'");
        ReadUnitBody();
    } catch (std::exception& e) {
        // CurrentUnit still names the unit being read here, as LoadUsedUnit's Back runs only after
        // this handler. An error in a used unit is therefore placed in that unit and not in its
        // user.
        AttachErrorPosition(e, CurrentUnit);
        throw;
    }
}

// Accepts a name, "= class(", one identifier and ")", then skips to the next end and its
// semicolon. Only the class name and the current unit are registered; the base name and the
// members are read past.
void TRAI2Unit::ReadTypeDeclaration()
{
    ReadToken();
    if (TokenKind() != tokIdentifier)
        RaiseExpected(IdentifierText());
    const std::string name = TokenValue().Text();
    ReadToken();
    if (TokenKind() != tokEqual)
        RaiseExpected("'='");
    ReadToken();
    if (TokenKind() != tokClass)
        RaiseExpected(LoadResText(ScriptErrorBase + irClassDeclaration));
    ReadToken();
    if (TokenKind() != tokLParen)
        RaiseExpected("'('");
    ReadToken();
    if (TokenKind() != tokIdentifier)
        RaiseExpected(IdentifierText());
    ReadToken();
    if (TokenKind() != tokRParen)
        RaiseExpected("')'");
    do {
        ReadToken();
        if (TokenKind() == tokEnd)
            RaiseExpected("'end'");
    } while (TokenKind() != tokEndKeyword);
    ReadToken();
    if (TokenKind() != tokSemicolon)
        RaiseExpected("';'");
    auto entry = std::make_shared<TRAI2Identifer>();
    entry->UnitName = CurrentUnit;
    entry->Name = name;
    OwnAdapter().AddScriptClass(std::move(entry));
}

void TRAI2Unit::ReadFunctionDeclaration()
{
    const bool isFunction = TokenKind() == tokFunction;
    ReadToken();
    if (TokenKind() != tokIdentifier)
        RaiseExpected(IdentifierText());
    std::string name = TokenValue().Text();
    ReadToken();
    if (TokenKind() == tokDot) {
        // TClass.Method: registered under the method's name.
        ReadToken();
        if (TokenKind() != tokIdentifier)
            RaiseExpected(IdentifierText());
        name = TokenValue().Text();
        ReadToken();
    }
    TKindArray kinds{};
    std::vector<std::string> names;
    if (TokenKind() == tokLParen) {
        ReadToken();
        while (TokenKind() != tokRParen) {
            bool byRef = false;
            if (TokenKind() == tokVar) {
                byRef = true;
                ReadToken();
            }
            // Marks where this group begins, as the kind is known only after the colon. In (a, b:
            // Integer; var c: string) the second group starts at 2, so varByRef goes to kinds[2]
            // alone.
            const size_t first = names.size();
            for (;;) {
                if (TokenKind() != tokIdentifier)
                    RaiseExpected(IdentifierText());
                // Tested before the name is added, so names never holds more than MaxArgs entries,
                // which also limits the index into kinds.
                if (names.size() >= static_cast<size_t>(MaxArgs))
                    RaiseScriptError(ieTooManyParams, TokenStart());
                names.push_back(TokenValue().Text());
                ReadToken();
                if (TokenKind() != tokComma)
                    break;
                ReadToken();
            }
            if (TokenKind() != tokColon)
                RaiseExpected("':'");
            ReadToken();
            if (TokenKind() != tokIdentifier)
                RaiseExpected(IdentifierText());
            const TVarKind kind = TypeNameToKind(TokenValue().Text()) | (byRef ? varByRef : 0);
            for (size_t i = first; i < names.size(); ++i)
                kinds[i] = kind;
            // Whatever follows the type name up to the group's end is skipped.
            do {
                ReadToken();
                if (TokenKind() == tokEnd)
                    RaiseExpected("')'");
            } while (TokenKind() != tokSemicolon && TokenKind() != tokRParen);
            if (TokenKind() == tokSemicolon)
                ReadToken();
        }
        ReadToken();
    }
    TVarKind result = varEmpty;
    if (isFunction) {
        if (TokenKind() != tokColon)
            RaiseExpected("':'");
        ReadToken();
        if (TokenKind() != tokIdentifier)
            RaiseExpected(IdentifierText());
        result = TypeNameToKind(TokenValue().Text());
        // A function whose type name has no kind of its own returns a Variant; varEmpty is left to
        // mean a procedure.
        if (result == varEmpty)
            result = varVariant;
        ReadToken();
    }
    if (TokenKind() != tokSemicolon)
        RaiseExpected("';'");
    // Taken while the header's semicolon is current, so the body range starts right behind it and
    // includes the local declarations.
    const int posBeg = ReadPosition();
    ReadToken();
    const int count = static_cast<int>(names.size());
    const TParamKinds paramKinds(std::span<const TVarKind>(kinds.data(), names.size()));
    if (TokenKind() != tokExternal) {
        // Local declarations up to the block; a nested routine is refused
        // here rather than at its call.
        while (TokenKind() != tokBegin) {
            if (TokenKind() == tokEnd || TokenKind() == tokProcedure || TokenKind() == tokFunction)
                RaiseExpected("'begin'");
            ReadToken();
        }
        // The position after the block closes the range that starts at posBeg. NamedParams later
        // searches this range for the parameter names.
        SkipBlock();
        OwnAdapter().DeclareScriptFunction(CurrentUnit, name, posBeg, ReadPosition(), count, paramKinds, names,
                                           result);
        return;
    }
    ReadToken();
    std::string dllName;
    if (TokenKind() == tokString) {
        dllName = TokenValue().Text();
    } else if (TokenKind() == tokIdentifier) {
        // Name and place are kept before the lookup, which may move the reader, so that an error
        // still points at the constant.
        const std::string constant = TokenValue().Text();
        const int start = TokenStart();
        CurrentArgs().Clear();
        if (!ReadIdentifier(constant, ResultValue, CurrentArgs()))
            RaiseScriptError(ieUndeclaredIdentifier, start, constant);
        dllName = VarToString(ResultValue);
    } else {
        RaiseExpected("'string constant'");
    }
    ReadToken();
    std::string exportName;
    // An import is given by name or by index, one of the two: with a name the index stays -1, with
    // an index the name stays empty.
    int32_t exportIndex = -1;
    // Both words are ordinary identifiers to the tokenizer, so they are told apart by their text,
    // in any letter case.
    if (TokenKind() == tokIdentifier && rtl::SameText(TokenText(), "name")) {
        ReadToken();
        if (TokenKind() != tokString)
            RaiseExpected("'string constant'");
        exportName = TokenValue().Text();
    } else if (TokenKind() == tokIdentifier && rtl::SameText(TokenText(), "index")) {
        ReadToken();
        if (TokenKind() != tokInteger)
            RaiseExpected("'integer constant'");
        exportIndex = static_cast<int32_t>(TokenValue().Payload());
    } else {
        RaiseExpected("'name' or 'index'");
    }
    OwnAdapter().DeclareDllFunction(CurrentUnit, name, 0, dllName, exportName, exportIndex, count, paramKinds,
                                    result);
    // Steps past the name or index, so that ReadDeclaration finds the closing semicolon current,
    // as it does after a script function's block.
    ReadToken();
}
