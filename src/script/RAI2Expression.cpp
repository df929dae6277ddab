/*
 * Evaluates script expressions by precedence climbing over tokens that are read once per text
 * position and then kept in tables. EvaluateExpression starts on the expression's first token and
 * ends on the one behind it; in between, EvaluateLevel combines operands and ReadIdentifierValue
 * resolves names, arguments, indexes and members through the adapters and then the OnGetValue
 * handler. FKind, FText and FValue describe the current token and may point into a table, so
 * HoldToken must copy them out before tables are freed. FCurrentArgs is the argument block shared
 * by the nested readers, which switch it and put it back.
 */
#include "script/RAI2Expression.h"

#include <algorithm>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Arrays.h"
#include "script/RAI2Compiled.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Spares.h"
#include "script/RAI2Operators.h"

namespace {

// Kinds whose token sets the token value.
bool HasTokenValue(int32_t kind)
{
    // For other kinds ReadToken leaves FValue on the value of an earlier token, so FValue may be
    // used only after one of these.
    switch (kind) {
    case tokIdentifier:
    case tokArray:
    case tokInteger:
    case tokFloat:
    case tokString:
    case tokFalse:
    case tokTrue:
        return true;
    default:
        return false;
    }
}

// Tests a range of token numbers, so the order of the token constants matters here, as it does in
// IsAlwaysBinary and EndsOperand.
bool IsOperandToken(int32_t kind)
{
    return (kind >= tokIdentifier && kind <= tokString) || kind == tokFalse || kind == tokTrue;
}

// Tokens that begin an operand, which may not follow a complete one.
bool StartsOperand(int32_t kind)
{
    return IsOperandToken(kind) || kind == tokNot || kind == tokLParen || kind == tokLBracket;
}

bool IsIntegerKind(TVarKind kind)
{
    return kind == varSmallint || kind == varInteger || kind == varByte || kind == varWord;
}

// Plus and minus are not decided here, since they may also be signs; EvaluateLevel settles those
// by the token before them.
bool IsAlwaysBinary(int32_t kind)
{
    return (kind >= tokMultiply && kind <= tokAnd) || (kind >= tokOr && kind <= tokLessEqual);
}

// After these kinds a "+" or "-" is binary.
bool EndsOperand(int32_t kind)
{
    return (kind >= tokIdentifier && kind <= tokString) || kind == tokRParen || kind == tokRBracket ||
           kind == tokFalse || kind == tokTrue;
}

// Interpreter errors without position get Position.
template <class F>
auto WithPosition(int position, F f)
{
    // The error is caught by reference and rethrown with a bare throw, so it keeps its type. A
    // position set deeper down stays, because only negative ones are replaced.
    try {
        return f();
    } catch (ERAI2Error& e) {
        if (e.Position < 0)
            e.Position = position;
        throw;
    }
}

std::vector<int32_t> IndexValues(const TArgs& args)
{
    std::vector<int32_t> indexes;
    for (int i = 0; i < args.Count; ++i)
        indexes.push_back(VarToInteger(args.Values[i]));
    return indexes;
}

// The 1-based index of a one-index access to a string of Length bytes.
size_t StringIndex(const TArgs& args, size_t length, int position)
{
    // Values[0] is read without a check, so callers must have made sure that there is at least one
    // index, as ReadElement and WriteElement do.
    if (args.Count > 1)
        RaiseScriptError(ieTooManyArrayBounds, position);
    const int32_t index = VarToInteger(args.Values[0]);
    if (index < 1 || static_cast<size_t>(index) > length)
        RaiseRangeError();
    return static_cast<size_t>(index);
}

// Free on nil does nothing, as it does in the class library.
bool IsFreeOfNil(const TArgs& args, const std::string& name)
{
    return args.ObjTyp == varObject && args.Obj.Payload() == 0 && rtl::SameText(name, "Free");
}

// Token tables kept at once; the oldest goes first.
constexpr size_t MaxTokenTables = 16;
// Spare argument blocks kept for reuse.
constexpr size_t MaxSpareArgs = 64;

} // namespace

// What reading from a position of one text gives: the token's start, where
// reading goes on, its kind, text and value. Reading is the same every time
// from the same position of the same text, so each position is read once.
struct TRAI2Expression::TTokenTable {
    struct TToken {
        int Start;
        int End;
        int32_t Kind;
        std::string Text;
        Variant Value;
        // What was compiled from this token on.
        std::unique_ptr<TRAI2Code> Code;
    };
    static constexpr size_t ChunkSize = 64;

    // Opens a new chunk whenever the count is a multiple of 64: tokens 0 to 63 fill the first
    // chunk, token 64 becomes slot 0 of the second. Growing Chunks moves only the chunk pointers,
    // so the addresses held in At, FText, FValue and FToken stay good.
    TToken& Add(TToken token)
    {
        if (Count % ChunkSize == 0)
            Chunks.push_back(std::make_unique<TToken[]>(ChunkSize));
        TToken& t = Chunks.back()[Count++ % ChunkSize];
        t = std::move(token);
        return t;
    }

    std::string Text;
    // One entry longer than the text, because reading may also start at its very end, where the
    // end token is found.
    std::vector<const TToken*> At;  // by reading position; none when not read yet
    // In chunks, so that a token stays where it is while the table lives.
    std::vector<std::unique_ptr<TToken[]>> Chunks;
    size_t Count = 0;
};

void TRAI2Expression::DepthGuard::RaiseTooDeep(const TRAI2Expression& e, TNesting what)
{
    RaiseScriptError(ieInternal, e.TokenStart(), what == TNesting::Statement ? StatementsTooDeep : ExpressionTooDeep);
}

// Text and value start on the object's own buffers, so both pointers can be read before any token
// has been.
TRAI2Expression::TRAI2Expression(rtl::TObject* owner, TRAI2Adapter* shared)
    : FOwner(owner), FText(&FOwnText), FValue(&FOwnValue), FOwnArgs(std::make_unique<TArgs>()), FShared(shared)
{
    FCurrentArgs = FOwnArgs.get();
}

TRAI2Expression::~TRAI2Expression()
{
    FreeAdopted();
    FinalizeValue(ResultValue);
}

void TRAI2Expression::AdoptObject(rtl::TObjectId id)
{
    if (id == 0)
        return;
    // Ids of freed objects are swept out whenever the list doubles, so a
    // script that makes and frees objects in a loop keeps it small.
    if (FAdopted.size() >= 2 * FAdoptedLive + 64) {
        // With no live ids counted yet the first sweep comes at 64 entries; if 40 of them survive,
        // the next one comes at 2 * 40 + 64 = 144. The cost of sweeping is thus spread over many
        // adoptions.
        std::erase_if(FAdopted, [](rtl::TObjectId i) { return !rtl::FindObject(i); });
        FAdoptedLive = FAdopted.size();
    }
    FAdopted.push_back(id);
}

void TRAI2Expression::FreeAdopted()
{
    // The list is taken out first, so an object adopted while a destructor runs goes into a fresh
    // list and cannot disturb this loop.
    std::vector<rtl::TObjectId> ids;
    ids.swap(FAdopted);
    FAdoptedLive = 0;
    // The newest first; each id is looked up again, since freeing one
    // object may free others.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        rtl::TObject* obj = rtl::FindObject(*it);
        rtl::TObjectOwner owner;
        // Objects that were freed already or now belong to someone other than the script are left
        // alone.
        if (!obj || !rtl::GetObjectOwner(*it, owner) || owner != rtl::TObjectOwner::Script)
            continue;
        // A component with an owner, like a collection item below, is left to its container;
        // deleting it here would take it from under that container.
        if (const auto* c = dynamic_cast<const rtl::TComponent*>(obj); c && c->Owner())
            continue;
        if (const auto* item = dynamic_cast<const rtl::TCollectionItem*>(obj); item && item->Collection())
            continue;
        delete obj;
    }
}

std::unique_ptr<TRAI2Adapter> TRAI2Expression::CreateOwnAdapter()
{
    return std::make_unique<TRAI2Adapter>(this);
}

TRAI2Adapter& TRAI2Expression::MakeOwnAdapter()
{
    // Made on first use, so that a derived class's CreateOwnAdapter serves.
    FOwnAdapter = CreateOwnAdapter();
    return *FOwnAdapter;
}

void TRAI2Expression::SetSource(std::string text)
{
    if (!AcceptSource(text))
        return;
    // Nothing read from an older text is kept.
    HoldToken();
    // HoldToken has to come first: the current text and value may lie in one of the tables freed
    // here.
    FTables.clear();
    ++FTablesDropped;
    SwitchSource(std::move(text));
    SourceChanged();
}

void TRAI2Expression::SwitchSource(std::string text)
{
    // The tables stay, so returning to an earlier text finds its tokens again by comparing the
    // text. FText and FValue may go on pointing into the old table, which is still alive.
    FParser.SetSource(std::move(text));
    FTable = nullptr;
    FToken = nullptr;
    FPushedBack = false;
}

std::unique_ptr<TArgs> TRAI2Expression::TakeArgs()
{
    return TakeSpare(FSpareArgs);
}

void TRAI2Expression::ReturnArgs(std::unique_ptr<TArgs> args)
{
    if (!args || FSpareArgs.size() >= MaxSpareArgs)
        return;
    // Cleaned on return rather than on taking, so a spare block does not keep script values alive
    // while it waits.
    ResetArgs(*args);
    KeepSpare(FSpareArgs, std::move(args), MaxSpareArgs);
}

void TRAI2Expression::ResetArgs(TArgs& a) const
{
    // Only argument reading fills entries, up to the largest count it read;
    // a callback changes entries below the count.
    const int used = std::min(MaxArgs, std::max(FArgsHighWater, a.Count));
    a.Clear();
    for (int i = 0; i < used; ++i) {
        if (!a.Values[i].IsEmpty())
            a.Values[i] = Variant();
        if (!a.Names[i].empty())
            a.Names[i].clear();
        if (!a.VarNames[i].empty())
            a.VarNames[i].clear();
    }
    a.Types.fill(varEmpty);
    a.Identifier.clear();
    a.HasResult = false;
    a.Assignment = false;
}

// Moves the current token into the object's own buffers. Afterwards nothing here points into a
// table, and CurrentCode gives null until the next token is read from one.
void TRAI2Expression::HoldToken()
{
    FToken = nullptr;
    if (FText != &FOwnText) {
        FOwnText = *FText;
        FText = &FOwnText;
    }
    if (FValue != &FOwnValue) {
        FOwnValue = *FValue;
        FValue = &FOwnValue;
    }
}

TRAI2Expression::TTokenTable& TRAI2Expression::CurrentTable()
{
    // FTable caches the table of the current source, so the text comparison below runs only after
    // SwitchSource or a drop has cleared it.
    if (FTable)
        return *FTable;
    const std::string& source = FParser.Source();
    for (const auto& table : FTables)
        if (table->Text == source)
            return *(FTable = table.get());
    // Nothing is dropped while compiled code runs, as that code is owned by the tokens, so the
    // list may grow past its limit meanwhile. With 20 tables the oldest 5 go and the new one makes
    // 16 again.
    if (FTables.size() >= MaxTokenTables && FCompiledRuns == 0) {
        HoldToken();
        FTables.erase(FTables.begin(), FTables.end() - (MaxTokenTables - 1));
        ++FTablesDropped;
    }
    auto table = std::make_unique<TTokenTable>();
    table->Text = source;
    table->At.assign(source.size() + 1, nullptr);
    FTables.push_back(std::move(table));
    return *(FTable = FTables.back().get());
}

void TRAI2Expression::Reset()
{
    ResultValue = Variant::Null();
    // Values still pending from a run that was broken off are released here, since -1 is the level
    // of an empty stack.
    UnwindStack(-1);
    FParser.Rewind();
    FPushedBack = false;
    FCurrentArgs = FOwnArgs.get();
    OwnAdapter().ClearHost();
}

void TRAI2Expression::Execute()
{
    Reset();
    // Evaluation expects its first token to be current already, so one is read before it starts.
    ReadToken();
    EvaluateExpression(ResultValue);
}

void TRAI2Expression::ReadToken()
{
    // A token pushed back is still the current one, so clearing the flag is enough. It is not
    // counted again, which ReadArguments depends on.
    if (FPushedBack) {
        FPushedBack = false;
        return;
    }
    // Kept for EvaluateLevel, which tells a sign from a binary operator by the kind of the token
    // before it.
    FPrevKind = FKind;
    ++FTokenCount;
    TTokenTable& table = FTable ? *FTable : CurrentTable();
    const int from = FParser.Position();
    if (const TTokenTable::TToken* known = table.At[from]) {
        const TTokenTable::TToken& t = *known;
        FParser.SetPosition(t.End);
        FTokenStart = t.Start;
        FTokenFrom = from;
        FToken = known;
        FKind = t.Kind;
        FText = &t.Text;
        if (HasTokenValue(t.Kind))
            FValue = &t.Value;
        return;
    }
    // Points FText and FValue at the own buffers before NextWord and the conversions below write
    // there.
    HoldToken();
    FParser.NextWord(FOwnText);
    FTokenStart = FParser.TokenStart();
    FKind = ClassifyToken(FOwnText);
    switch (FKind) {
    case tokIdentifier:
    case tokArray:
        FOwnValue = Variant(FOwnText);
        break;
    case tokInteger:
        try {
            FOwnValue = Variant(IntegerTokenValue(FOwnText));
        } catch (const rtl::EConvertError& e) {
            // Past 32 bits a whole number is a Double, as values hold it.
            uint64_t wide;
            if (!WideIntegerTokenValue(FOwnText, wide))
                RaiseScriptError(ieInternal, FTokenStart, e.Message);
            FOwnValue = Variant(static_cast<double>(wide));
        }
        break;
    case tokFloat:
        FOwnValue = Variant(FloatTokenValue(FOwnText, FTokenStart));
        break;
    case tokString:
        // Drops the first and last character, the quotes: a token of 4 characters gives the 2
        // between them.
        FOwnValue = Variant(FOwnText.substr(1, FOwnText.size() - 2));
        break;
    case tokFalse:
        FOwnValue = Variant(false);
        break;
    case tokTrue:
        FOwnValue = Variant(true);
        break;
    default:
        break;
    }
    // Stored only after the conversion succeeded, so a literal that raises is not remembered and
    // raises again when it is next read.
    const TTokenTable::TToken& t =
        table.Add({FTokenStart, FParser.Position(), FKind, FOwnText, HasTokenValue(FKind) ? FOwnValue : Variant(), {}});
    table.At[from] = &t;
    FTokenFrom = from;
    FToken = &t;
    FText = &t.Text;
    if (HasTokenValue(FKind))
        FValue = &t.Value;
}

void TRAI2Expression::PushBackToken()
{
    // There is room for one token only; a second push back without a read between them would lose
    // a token.
    if (FPushedBack)
        RaiseScriptError(ieInternal, FTokenStart, "a token pushed back twice");
    FPushedBack = true;
}

void TRAI2Expression::SetReadPosition(int offset)
{
    FToken = nullptr;
    FParser.SetPosition(offset);
    // The true start is not known here, so it is estimated from the length of the current text:
    // offset 10 with a text of 3 characters gives 7, and the result is not less than 0.
    FTokenStart = std::max(0, FParser.Position() - static_cast<int>(FText->size()));
    FPushedBack = false;
}

TRAI2Expression::TParserState TRAI2Expression::ReaderState() const
{
    return {FParser.Position(), FTokenStart, *FText, *FValue, FKind, FPrevKind, FPushedBack};
}

void TRAI2Expression::ReaderStateInto(TParserState& state) const
{
    // Fills an existing state instead of returning a new one, so its string can reuse the storage
    // it has.
    state.Position = FParser.Position();
    state.TokenStart = FTokenStart;
    state.Token.assign(*FText);
    state.TokenValue = *FValue;
    state.Kind = FKind;
    state.PrevKind = FPrevKind;
    state.PushedBack = FPushedBack;
}

void TRAI2Expression::SetReaderState(const TParserState& state)
{
    // The saved state holds copies and no table token, so after this call CurrentCode gives null.
    // RewindReader puts the token back where that matters.
    FToken = nullptr;
    FParser.SetPosition(state.Position);
    FTokenStart = state.TokenStart;
    FOwnText = state.Token;
    FText = &FOwnText;
    FOwnValue = state.TokenValue;
    FValue = &FOwnValue;
    FKind = state.Kind;
    FPrevKind = state.PrevKind;
    FPushedBack = state.PushedBack;
}

TRAI2Code* TRAI2Expression::CurrentCode()
{
    // Code belongs to a token held in a table. A token restored from a saved state has none, and
    // one that is pushed back is refused too.
    if (!FToken || FPushedBack)
        return nullptr;
    auto& code = static_cast<const TTokenTable::TToken*>(FToken)->Code;
    // The reader treats table tokens as constant; only the code attached to them is filled in
    // later, which is why the const is cast away. The token owns the code, so the pointer returned
    // dies with its table.
    if (!code)
        const_cast<std::unique_ptr<TRAI2Code>&>(code) = std::make_unique<TRAI2Code>();
    return code.get();
}

bool TRAI2Expression::KnownToken(int from, int32_t& kind, int& end, TRAI2Code*& code)
{
    const TTokenTable& table = CurrentTable();
    // Looks a token up without reading it: a position outside the text or not read yet gives false
    // and leaves the outputs untouched.
    if (from < 0 || static_cast<size_t>(from) >= table.At.size() || !table.At[from])
        return false;
    const TTokenTable::TToken& t = *table.At[from];
    kind = t.Kind;
    end = t.End;
    if (!t.Code)
        const_cast<std::unique_ptr<TRAI2Code>&>(t.Code) = std::make_unique<TRAI2Code>();
    code = t.Code.get();
    return true;
}

void TRAI2Expression::FinishCompiled(int endFrom, int32_t lastKind, const Variant* lastValue, uint64_t tokens)
{
    // Brings the reader to where ordinary reading would have left it. FKind is set first because
    // ReadToken moves it into FPrevKind, where a following plus or minus needs it.
    FParser.SetPosition(endFrom);
    FPushedBack = false;
    FKind = lastKind;
    if (lastValue)
        FValue = lastValue;
    // ReadToken adds the last one itself: for 5 tokens 4 are added here. The total must match
    // ordinary reading, since ReadArguments recognizes a lone variable by the difference.
    FTokenCount += tokens - 1;
    ReadToken();
}

TRAI2Expression::TReadMark TRAI2Expression::MarkReader() const
{
    return {ReaderState(), FToken, FTokenFrom, FTokenCount};
}

void TRAI2Expression::RewindReader(const TReadMark& mark)
{
    SetReaderState(mark.State);
    // Back on the table's own token, so that its code is found again.
    FToken = mark.Token;
    FTokenFrom = mark.From;
    if (FToken) {
        const auto& t = *static_cast<const TTokenTable::TToken*>(FToken);
        FText = &t.Text;
        if (HasTokenValue(t.Kind))
            FValue = &t.Value;
    }
    // Set back with the position, so tokens that are read again are not counted twice.
    FTokenCount = mark.Count;
}

bool TRAI2Expression::MarkSpot(TReaderSpot& spot) const
{
    // A spot keeps pointers instead of copies, which makes it cheap but ties it to the tables.
    // Text or value in the own buffers would be overwritten by later reading, so such a spot is
    // refused.
    if (FText == &FOwnText || FValue == &FOwnValue)
        return false;
    spot = {FParser.Position(), FTokenStart, FText, FValue, FToken, FTokenFrom, FKind, FPrevKind, FPushedBack};
    return true;
}

void TRAI2Expression::ReturnToSpot(const TReaderSpot& spot)
{
    FParser.SetPosition(spot.Position);
    FTokenStart = spot.TokenStart;
    FText = spot.Text;
    FValue = spot.Value;
    FToken = spot.Token;
    FTokenFrom = spot.From;
    FKind = spot.Kind;
    FPrevKind = spot.PrevKind;
    FPushedBack = spot.PushedBack;
}

bool TRAI2Expression::ResolveRecordValue(Variant& value)
{
    return AskAdapters([&](TRAI2Adapter& a) { return a.ResolveRecordType(value); });
}

void TRAI2Expression::RaiseExpected(std::string_view what) const
{
    // An empty token text is the end of the source and is named by its resource text, as in "')'
    // expected but end of file found".
    const std::string found = FText->empty() ? LoadResText(ScriptErrorBase + irEndOfFile)
                                              : "'" + *FText + "'";
    RaiseScriptError(ieExpected, FTokenStart, std::string(what), found);
}

void TRAI2Expression::Push(Variant value)
{
    // FStackTop is the index of the top value and -1 when the stack is empty, so the check is made
    // on the slot about to be filled.
    if (FStackTop + 1 >= ExpressionStackSize)
        RaiseScriptError(ieInternal, FTokenStart, "too many values pending in expressions");
    FStack[++FStackTop] = std::move(value);
}

Variant TRAI2Expression::Pop()
{
    if (FStackTop < 0)
        RaiseScriptError(ieInternal, FTokenStart, "operand missing");
    Variant v = std::move(FStack[FStackTop]);
    // The slot is emptied as well, so that it does not hold on to a value nobody will use until it
    // is overwritten.
    FStack[FStackTop--] = Variant();
    return v;
}

void TRAI2Expression::UnwindStack(int top)
{
    while (FStackTop > top)
        FStack[FStackTop--] = Variant();
}

// Precedence climbing. A value pushed at the end of a step is taken off again
// by the step that uses it, so the stack holds only values still pending.
void TRAI2Expression::EvaluateLevel(int32_t pending, Variant& value)
{
    // In "1 + 2 * 3" the outer level pushes 1, sees the plus and starts a level for its right
    // side. That level reads 2, finds the stronger operator, multiplies by 3 and returns 6, which
    // the outer level adds to 1. The guard limits how deep such levels may nest.
    const DepthGuard guard(*this);
    const int priority = pending == -1 ? 0 : OperatorPriority(pending);
    // Values up to this index belong to outer levels and must not be popped here.
    const int base = FStackTop;
    value = Variant();
    if (pending != -1)
        ReadToken();
    for (;;) {
        const int32_t k = FKind;
        const bool held = FStackTop > base;  // this level's value is on the stack
        if (held && StartsOperand(k))
            RaiseScriptError(ieMissingOperator, ReadPosition());
        if (IsOperandToken(k)) {
            value = *FValue;
            if (k == tokIdentifier) {
                FCurrentArgs->Clear();
                ReadIdentifierValue(Variant(), varEmpty, value);
            }
            ReadToken();
            if (IsOperandToken(FKind))
                RaiseScriptError(ieMissingOperator, ReadPosition());
            // A weaker operator ends this level at once, without going through the stack. One of
            // equal priority goes on to the push and is settled by the comparison further down.
            if (OperatorPriority(FKind) < priority)
                return;
        } else if (k == tokNot) {
            Variant t;
            EvaluateLevel(tokNot, t);
            value = VarNot(t);
        } else if (IsAlwaysBinary(k) || ((k == tokPlus || k == tokMinus) && EndsOperand(FPrevKind))) {
            // Without a value of this level there is no left operand.
            if (!held)
                RaiseScriptError(ieInternal, FTokenStart, "operand missing");
            // Equal priority ends the level too, which makes operators group from the left: in "8
            // - 3 - 2" the level of the first minus returns 3 at the second, so the result is (8 -
            // 3) - 2 = 3.
            if (priority >= OperatorPriority(k)) {
                value = Pop();
                return;
            }
            // Taken off before the right side is evaluated, so the nested level starts with
            // nothing that looks like its own.
            Variant left = Pop();
            Variant right;
            EvaluateLevel(k, right);
            BinaryOperationOwned(k, std::move(left), right, value);
        } else if (k == tokPlus || k == tokMinus) {
            // Reached when the token before does not end an operand, as in "2 * -3". The sign
            // takes its operand at the priority of tokNot.
            Variant t;
            EvaluateLevel(tokNot, t);
            value = k == tokMinus ? VarNegate(t) : t;
        } else if (k == tokLParen) {
            // The nested level stops on the closing parenthesis without reading past it, so it can
            // be checked and then skipped here.
            EvaluateLevel(tokLParen, value);
            if (FKind != tokRParen)
                RaiseExpected("')'");
            ReadToken();
        } else if (k == tokLBracket) {
            ReadToken();
            ReadSetConstructor(value);
            if (FKind != tokRBracket)
                RaiseExpected("']'");
            ReadToken();
        } else {
            // A token that cannot continue the expression, such as a comma or closing bracket,
            // ends the level; it stays current for the caller.
            if (!held)
                RaiseExpected(LoadResText(ScriptErrorBase + irExpression));
            value = Pop();
            return;
        }
        // Every step sets Value before it reads it.
        Push(std::move(value));
    }
}

void TRAI2Expression::EvaluateExpression(Variant& value)
{
    // Compiled code is tried first; the token reader below runs when there is none to use.
    if (RunCompiled(value))
        return;
    const int top = FStackTop;
    try {
        // Evaluated into a local, so Value keeps its old content when this path raises.
        Variant t;
        EvaluateLevel(-1, t);
        value = std::move(t);
    } catch (const rtl::EVariantError&) {
        UnwindStack(top);
        RaiseScriptError(ieTypeMismatch, ReadPosition());
    } catch (...) {
        // Pending values of the failed expression are dropped, so an outer one that goes on after
        // handling the error finds its own on top.
        UnwindStack(top);
        throw;
    }
    UnwindStack(top);
}

void TRAI2Expression::EvaluateTyped(TVarKind kind, Variant& value)
{
    const int start = TokenStart();
    const bool allow = AllowAssignTarget;
    // A name followed by a colon must not be taken for an assignment target here. The flag is put
    // back on both ways out, as the caller may still need it.
    AllowAssignTarget = false;
    try {
        EvaluateExpression(value);
    } catch (...) {
        AllowAssignTarget = allow;
        throw;
    }
    AllowAssignTarget = allow;
    // Smaller integer kinds are accepted and widened to 32 bits; for other requested kinds the
    // value must match exactly.
    if (kind == varInteger && IsIntegerKind(value.Kind())) {
        value = Variant(static_cast<int32_t>(value.Payload()));
        return;
    }
    if (value.Kind() != kind)
        RaiseScriptError(kind == varInteger   ? ieIntegerRequired
                         : kind == varBoolean ? ieBooleanRequired
                                              : ieUnknown,
                         start);
}

void TRAI2Expression::ReadSetConstructor(Variant& value)
{
    // A literal is combined as a mask, while a named element sets the bit of its value, taken
    // modulo 32: the literal 3 gives bits 0 and 1, a name worth 3 gives 8. The closing bracket
    // stays current for the caller, and an empty list gives 0.
    uint32_t bits = 0;
    while (FKind == tokInteger || FKind == tokIdentifier) {
        if (FKind == tokInteger) {
            if (FValue->Kind() != varInteger)
                RaiseScriptError(ieIntegerRequired, TokenStart());
            bits |= static_cast<uint32_t>(FValue->Payload());
        } else {
            const int start = TokenStart();
            Variant element = *FValue;
            FCurrentArgs->Clear();
            ReadIdentifierValue(Variant(), varEmpty, element);
            if (!IsIntegerKind(element.Kind()))
                RaiseScriptError(ieIntegerRequired, start);
            bits |= 1u << (element.Payload() & 31);
        }
        ReadToken();
        if (FKind == tokComma) {
            ReadToken();
            continue;
        }
        if (FKind != tokRBracket)
            RaiseExpected("']'");
        break;
    }
    value = Variant::Set(bits);
}

void TRAI2Expression::ReadIdentifierValue(const Variant& obj, TVarKind objTyp, Variant& value)
{
    const DepthGuard guard(*this);
    // The reference stays on this block even while ReadArguments lets FCurrentArgs point to
    // another.
    TArgs& args = *FCurrentArgs;
    // A member may be named by a keyword, which has no token value.
    const std::string name = FKind == tokIdentifier ? FValue->Text() : *FText;
    const int nameStart = TokenStart();
    ReadToken();
    args.Indexed = FKind == tokLBracket;
    if (FKind == tokLParen || FKind == tokLBracket)
        ReadArguments();
    else
        args.Count = 0;
    args.Obj = obj;
    args.ObjTyp = objTyp;
    if (FKind == tokColon && AllowAssignTarget) {
        // The target of an assignment is not looked up; its name becomes the token value and the
        // colon is left to be read again by the caller.
        PushBackToken();
        FOwnValue = Variant(name);
        FValue = &FOwnValue;
        return;
    }
    // The callee learns from the next token whether its result is used: an operator, a closing
    // parenthesis, a comma or a dot means that it is.
    args.HasResult = (FKind >= tokNot && FKind <= tokLessEqual) || FKind == tokRParen ||
                     FKind == tokComma || FKind == tokDot || args.Assignment;
    args.ReturnIndexed = false;
    if (!ReadIdentifier(name, value, args) && !ReadPlainMember(name, value, args))
        RaiseScriptError(ieUndeclaredIdentifier, nameStart, name);
    if (value.Kind() == varRecord && !ResolveRecordValue(value))
        RaiseScriptError(ieRecordNotDefined, TokenStart(), "Unknown RecordType");
    if (args.HasVars) {
        // By-reference arguments go back into the variables passed.
        const int count = args.Count;
        // The same block serves the writes below, so the object and the count are cleared first;
        // otherwise each variable would be written as a member or element of what was just called.
        args.Obj = Variant();
        args.ObjTyp = varEmpty;
        args.Count = 0;
        for (int i = 0; i < count; ++i)
            if (!args.VarNames[i].empty() && (args.Types[i] & varByRef)) {
                // A copy, because the block that holds the name is handed to WriteIdentifier as
                // well.
                const std::string var = args.VarNames[i];
                // Back as a value of the declared kind, whatever the callee left.
                const Variant changed = ConvertToKind(args.Values[i], args.Types[i] & ~varByRef);
                WriteIdentifier(var, changed, args);
            }
        args.HasVars = false;
    }
    if (args.Indexed && !args.ReturnIndexed) {
        // An adapter that did not apply the index itself leaves ReturnIndexed false, and the
        // element is then taken from the value. The copy is needed because Value is both source
        // and target.
        const Variant variable = value;
        if (!ReadElement(variable, value, args))
            RaiseScriptError(ieArrayRequired, TokenStart());
    }
    args.Obj = Variant();
    args.ObjTyp = varEmpty;
    args.Count = 0;
    if (FKind == tokDot) {
        ReadToken();
        if (FKind != tokIdentifier && !IsKeywordText(*FText))
            RaiseExpected(LoadResText(ScriptErrorBase + irIdentifier));
        const TVarKind kind = value.Kind();
        if (kind != varDispatch && kind != varObject && kind != varClass && kind != varRecord)
            RaiseScriptError(ieRecordRequired, TokenStart());
        // A copy: the member's arguments may call a script function, whose
        // result lands where Value may live.
        const Variant object = value;
        Variant member = Variant::Null();
        // The call handles the rest of a chain: for a.b.c it reads b and, inside that, c. It
        // returns with the following token pushed back, so that token is taken up again and pushed
        // back once more for this method's own caller.
        ReadIdentifierValue(object, kind, member);
        value = std::move(member);
        ReadToken();
    }
    PushBackToken();
}

bool TRAI2Expression::ReadPlainMember(const std::string& name, Variant& value, TArgs& args)
{
    // Only an indexed access to an object member can be split into the member and an index on its
    // value.
    if (!args.Indexed || args.Count <= 0 || args.ObjTyp != varObject)
        return false;
    // The member read without the index, which goes to its value's default
    // indexed property instead.
    const ArgsLease plain(*this);
    plain->Obj = args.Obj;
    plain->ObjTyp = args.ObjTyp;
    plain->HasResult = true;
    if (!ReadIdentifier(name, value, *plain))
        return false;
    // Tells ReadIdentifierValue that the index is still open, so it goes on to ReadElement with
    // the indexes kept in this block.
    args.ReturnIndexed = false;
    return true;
}

void TRAI2Expression::ReadArguments()
{
    // Finished arguments go into the caller's block, while names inside them use the leased one; a
    // nested call such as F(1, G(2)) would otherwise overwrite the arguments already read.
    TArgs& outer = *FCurrentArgs;
    const int32_t closing = FKind == tokLParen ? tokRParen : tokRBracket;
    const ArgsLease inner(*this);
    inner->Indexed = outer.Indexed;
    FCurrentArgs = inner.get();
    // Declared after the lease and so destroyed before it: FCurrentArgs is back on the outer block
    // before the inner one is given up, also when an argument raises.
    struct Restore {
        TArgs*& Current;
        TArgs& Outer;
        ~Restore() { Current = &Outer; }
    } restore{FCurrentArgs, outer};
    int count = 0;
    for (;;) {
        ReadToken();
        if (count >= MaxArgs)
            RaiseScriptError(ieTooManyParams, TokenStart());
        const bool identifier = FKind == tokIdentifier;
        const std::string first = identifier ? *FText : std::string();
        // For F(x) the count grows by one, for the parenthesis behind x, so x is recorded as a
        // variable that can take a by-reference result. For F(x + 1) it grows by three and no
        // variable is recorded.
        const uint64_t firstToken = FTokenCount;
        FCurrentArgs->Clear();
        Variant v;
        if (FKind == tokLBracket)
            ReadArrayArgument(v);
        else
            EvaluateExpression(v);
        // Raised before the entry is filled, so ResetArgs also clears what a call that fails
        // halfway has left behind.
        FArgsHighWater = std::max(FArgsHighWater, count + 1);
        outer.Values[count] = std::move(v);
        outer.Names[count] = first;
        // A variable only when the argument is that one identifier alone.
        outer.VarNames[count] = identifier && FTokenCount == firstToken + 1 ? first : std::string();
        ++count;
        if (FKind == tokComma)
            continue;
        if (FKind != closing)
            RaiseExpected(closing == tokRParen ? "')'" : "']'");
        break;
    }
    ReadToken();
    // Set at the end, so the block does not announce arguments while they are still being read.
    outer.Count = count;
}

void TRAI2Expression::ReadArrayArgument(Variant& value)
{
    auto array = std::make_shared<TVarArray>();
    for (;;) {
        ReadToken();
        // [] is the empty list.
        if (FKind == tokRBracket && array->Items.empty())
            break;
        if (array->Items.size() >= MaxArgs)
            RaiseScriptError(ieTooManyParams, TokenStart());
        FCurrentArgs->Clear();
        Variant element;
        // Elements use the block that FCurrentArgs points to, which ReadArguments has already
        // switched to its leased one.
        EvaluateExpression(element);
        array->Items.push_back(std::move(element));
        if (FKind == tokComma)
            continue;
        if (FKind != tokRBracket)
            RaiseExpected("']'");
        break;
    }
    array->Items.emplace_back();  // the spare element behind the last
    value = Variant::VarArray(varVariant, std::move(array));
    ReadToken();
}

Variant TRAI2Expression::InvokeFunction(const std::string&, TArgs*, std::span<const Variant>)
{
    RaiseNotImplemented("InvokeFunction");
}

Variant TRAI2Expression::InvokeFunctionEx(int32_t, const std::string&, const std::string&,
                                          std::span<const Variant>, TArgs*)
{
    // Runs no script routine, so an event bridge whose owner has nothing better ends here with
    // error 2.
    RaiseNotImplemented("InvokeFunctionEx");
}

bool TRAI2Expression::ReadIdentifier(const std::string& name, Variant& value, TArgs& args)
{
    try {
        // Must come before the check for a live object, which raises on nil.
        if (IsFreeOfNil(args, name)) {
            value = Variant::Null();
            return true;
        }
        if (args.ObjTyp == varObject)
            CheckLiveObject(args.Obj);
        if (AskAdapters([&](TRAI2Adapter& a) { return a.GetValue(this, name, value, args); }))
            return true;
    } catch (std::exception& e) {
        // No unit is known at this level, so an error without one gets its position but no line
        // yet. The OnGetValue handler below runs outside this block.
        AttachErrorPosition(e, {});
        throw;
    }
    if (!OnGetValue)
        return false;
    bool done = false;
    // The handler is asked only when no adapter knew the name, and reports through done whether it
    // supplied a value.
    OnGetValue(this, name, value, args, done);
    return done;
}

bool TRAI2Expression::IsConstant(const std::string& name)
{
    const TRAI2Var* var = nullptr;
    // The lambda keeps the variable it finds and returns true on a hit, so the search ends there.
    AskAdapters([&](TRAI2Adapter& a) { return (var = a.SrcVarList.FindVar({}, name)) != nullptr; });
    return var && (var->Kind & varConstant);
}

bool TRAI2Expression::WriteIdentifier(const std::string& name, const Variant& value, TArgs& args)
{
    const bool written = WithPosition(TokenStart(), [&] {
        if (args.ObjTyp == varObject)
            CheckLiveObject(args.Obj);
        return AskAdapters([&](TRAI2Adapter& a) { return a.SetValue(this, name, value, args); });
    });
    // As in reading, the handler gets only what no adapter accepted.
    if (written || !OnSetValue)
        return written;
    bool done = false;
    OnSetValue(this, name, value, args, done);
    return done;
}

bool TRAI2Expression::ReadElement(const Variant& variable, Variant& value, TArgs& args)
{
    if (args.Count <= 0)
        return false;
    const TVarKind kind = variable.Kind();
    if (kind == varObject)
        WithPosition(ReadPosition(), [&] { CheckLiveObject(variable); });
    if (kind == varObject || kind == varClass)
        return AskAdapters([&](TRAI2Adapter& a) { return a.GetElement(this, variable, value, args); });
    if (kind == varScriptArray) {
        const auto array = variable.ArrayRef();
        value = WithPosition(ReadPosition(), [&] { return ArrayGet(*array, IndexValues(args)); });
        return true;
    }
    if (variable.IsString()) {
        const std::string& text = variable.Text();
        // Script indexes start at 1: index 2 of "abc" is text[1], a string holding "b".
        value = Variant(std::string(1, text[StringIndex(args, text.size(), ReadPosition()) - 1]));
        return true;
    }
    RaiseScriptError(ieArrayRequired, ReadPosition());
}

bool TRAI2Expression::WriteElement(Variant& variable, const Variant& value, TArgs& args)
{
    if (args.Count <= 0)
        return false;
    const TVarKind kind = variable.Kind();
    if (kind == varObject)
        WithPosition(ReadPosition(), [&] { CheckLiveObject(variable); });
    if (kind == varObject || kind == varClass)
        return AskAdapters([&](TRAI2Adapter& a) { return a.SetElement(this, variable, value, args); });
    if (kind == varScriptArray) {
        const auto array = variable.ArrayRef();
        WithPosition(ReadPosition(), [&] { ArrayPut(*array, IndexValues(args), value); });
        return true;
    }
    if (variable.IsString()) {
        std::string text = variable.Text();
        const size_t index = StringIndex(args, text.size(), ReadPosition());
        const std::string replacement = VarToString(value);
        if (replacement.empty())
            RaiseRangeError();
        // Only the first character of the new value is used: writing "xy" to index 2 of "abc"
        // gives "axc". An empty value has none and was refused above as a range error.
        text[index - 1] = replacement[0];
        // The changed copy replaces the variable with its string kind kept.
        variable = kind == varOleStr ? Variant::OleStr(std::move(text)) : Variant(std::move(text));
        return true;
    }
    RaiseScriptError(ieArrayRequired, ReadPosition());
}

void TRAI2Expression::CheckLiveObject(const Variant& obj)
{
    // A nil reference and a freed object raise different errors: nil is error 109, while a
    // reference that no longer leads to an object is an invalid pointer. Position -1 is filled in
    // by the callers.
    if (obj.Payload() == 0)
        RaiseScriptError(ieRecordRequired, -1);
    if (!VariantToObject(obj))
        RaiseInvalidPointer();
}

bool TRAI2Expression::NewRecordValue(const std::string& typeName, Variant& value)
{
    return AskAdapters([&](TRAI2Adapter& a) { return a.NewRecord(typeName, value); });
}

void TRAI2Expression::AttachErrorPosition(std::exception& e, const std::string& unitName)
{
    auto* error = dynamic_cast<ERAI2Error*>(&e);
    // An error that already names its place keeps it while it passes through outer calls.
    if (!error || error->Located)
        return;
    if (error->Position == -1)
        error->Position = ReadPosition();
    if (error->UnitName.empty())
        error->UnitName = unitName;
    // Without a unit the message stays as it is, and an outer call that knows the unit can still
    // complete it using the position stored above.
    if (error->UnitName.empty())
        return;
    error->Locate(error->UnitName, LineOfPosition(Source(), error->Position));
}
