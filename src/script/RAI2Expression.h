// The expression evaluator: the token reader with token values, the value
// stack and the precedence-climbing evaluator, identifiers with their
// arguments, indexes and member paths, and the name and element operations
// the statement interpreter builds on.
//
// Names resolve in the program's own registry, then in the shared one, then
// through OnGetValue / OnSetValue.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/RAI2Adapter.h"
#include "script/RAI2Parser.h"
#include "script/RAI2Values.h"

// Values one expression may hold on its stack at once.
constexpr int ExpressionStackSize = 100;
// Nested statements, operands, signs, "not", brackets, argument lists and
// member paths one script call (or the main block) may open at once; deeper
// raises error 2. Each call of a script function starts afresh.
constexpr int MaxExpressionDepth = 200;

// What nested too deeply, named in the text of error 2.
enum class TNesting : uint8_t { Expression, Statement };
// The texts error 2 gives for nesting past the limits.
inline constexpr const char* ExpressionTooDeep = "expression nested too deeply";
inline constexpr const char* StatementsTooDeep = "statements nested too deeply";
inline constexpr const char* CallsTooDeep = "calls nested too deeply";

struct TRAI2Code;

class TRAI2Expression : public rtl::TObject {
    RTL_CLASS(TRAI2Expression, rtl::TObject)
public:
    // Shared is the registry consulted after the own one (none: only the own).
    explicit TRAI2Expression(rtl::TObject* owner = nullptr, TRAI2Adapter* shared = &SharedAdapter());
    ~TRAI2Expression() override;
    TRAI2Expression(const TRAI2Expression&) = delete;
    TRAI2Expression& operator=(const TRAI2Expression&) = delete;

    rtl::TObject* Owner() const { return FOwner; }
    const std::string& Source() const { return FParser.Source(); }
    // Reading starts at the beginning of the new text. A derived class may
    // hold the text back (AcceptSource) while it runs.
    void SetSource(std::string text);

    // Result Null, stack emptied, reader rewound, the own registry's host
    // entries cleared.
    virtual void Reset();
    // Evaluates the whole source as one expression into ResultValue.
    virtual void Execute();

    // The next token (or the pushed-back one again) with its kind and value.
    void ReadToken();
    // Raises error 2 when a token is already pushed back.
    void PushBackToken();
    int ReadPosition() const { return FParser.Position(); }
    int TokenStart() const { return FTokenStart; }
    void SetReadPosition(int offset);
    const std::string& TokenText() const { return *FText; }
    int32_t TokenKind() const { return FKind; }
    int32_t PreviousKind() const { return FPrevKind; }
    const Variant& TokenValue() const { return *FValue; }
    // Error 103 at TokenStart: What expected but the current token found.
    [[noreturn]] void RaiseExpected(std::string_view what) const;

    // From the current token; the token behind the expression is current
    // afterwards. Variant errors become error 53.
    void EvaluateExpression(Variant& value);
    // As EvaluateExpression, with assignment targets off, requiring Kind:
    // error 108 for an integer (any integer kind passes, as a 32-bit
    // integer), 105 for a Boolean, 1 for any other kind.
    void EvaluateTyped(TVarKind kind, Variant& value);
    // The current token is an identifier: reads it with its arguments, index
    // and member path into Value, looked up on Obj of ObjTyp (kind 0: a bare
    // name). The token behind it is pushed back.
    void ReadIdentifierValue(const Variant& obj, TVarKind objTyp, Variant& value);
    // Name[Index] on an object when Name is no indexed property: Name read
    // plainly into Value, whose element the index then reads.
    bool ReadPlainMember(const std::string& name, Variant& value, TArgs& args);
    // The current token is "(" or "[": fills CurrentArgs up to the matching
    // closing token and reads past it.
    void ReadArguments();
    // The current token is the first element of a set constructor.
    void ReadSetConstructor(Variant& value);

    // Script function calls, provided by the unit level.
    virtual Variant InvokeFunction(const std::string& funName, TArgs* args,
                                   std::span<const Variant> params);
    virtual Variant InvokeFunctionEx(int32_t instance, const std::string& unitName,
                                     const std::string& funName, std::span<const Variant> params,
                                     TArgs* args);

    virtual bool ReadIdentifier(const std::string& name, Variant& value, TArgs& args);
    virtual bool WriteIdentifier(const std::string& name, const Variant& value, TArgs& args);
    // Whether the variable Name finds is a declared constant.
    virtual bool IsConstant(const std::string& name);
    // Variable[Args]: objects through the registries, arrays, strings.
    virtual bool ReadElement(const Variant& variable, Variant& value, TArgs& args);
    // A string variable gets its changed copy back in Variable.
    virtual bool WriteElement(Variant& variable, const Variant& value, TArgs& args);

    // An object value that members or elements are looked up on must live:
    // nil raises error 109, a freed object's id the invalid-pointer error.
    static void CheckLiveObject(const Variant& obj);
    // Value := a new record of the record type TypeName from the own
    // registry, else the shared one; false when neither has the type.
    bool NewRecordValue(const std::string& typeName, Variant& value);

    // Gives an interpreter error without position the reading position, and
    // unless it is located already and a unit is known, the unit and line.
    void AttachErrorPosition(std::exception& e, const std::string& unitName);

    // Objects the program's host calls made for the script. Those still
    // live, still the script's and without an owner (a component's owner, an
    // item's collection) are freed with the program or when its source is
    // replaced.
    void AdoptObject(rtl::TObjectId id);
    void FreeAdopted();
    // Adopted ids, some perhaps stale.
    size_t AdoptedCount() const { return FAdopted.size(); }

    TRAI2Adapter& OwnAdapter() { return FOwnAdapter ? *FOwnAdapter : MakeOwnAdapter(); }
    TRAI2Adapter* Shared() const { return FShared; }
    TArgs& CurrentArgs() { return *FCurrentArgs; }

    Variant ResultValue;
    // An identifier followed by ":" ends without being read.
    bool AllowAssignTarget = true;
    bool Compiled = false;
    TRAI2GetValue OnGetValue;
    TRAI2SetValue OnSetValue;

    // Where the reader stands: position, current token with its text, value
    // and kind, the previous kind, and whether the token is pushed back.
    struct TParserState {
        int Position = 0;
        int TokenStart = 0;
        std::string Token;
        Variant TokenValue;
        int32_t Kind = tokEnd;
        int32_t PrevKind = tokEnd;
        bool PushedBack = false;
    };
    TParserState ReaderState() const;
    // ReaderState into State, whose storage is used again.
    void ReaderStateInto(TParserState& state) const;
    void SetReaderState(const TParserState& state);

protected:
    // The token table in use (none until the reader needs one), and a count
    // that moves whenever tables are dropped: while it stands, the same
    // address is the same table.
    const void* TableInUse() const { return FTable; }
    uint64_t TablesDropped() const { return FTablesDropped; }

    virtual std::unique_ptr<TRAI2Adapter> CreateOwnAdapter();
    TRAI2Adapter& MakeOwnAdapter();

    // Runs what was compiled for the expression at the current token, if
    // anything, leaving the reader as EvaluateExpression does; false when
    // the text has to be walked.
    virtual bool RunCompiled(Variant& value) { (void)value; return false; }
    // What was compiled at the current token of a token table, made empty
    // on first ask; nullptr when the current token is no table's (or is
    // pushed back).
    TRAI2Code* CurrentCode();
    // The kind and end of the token read from From and what was compiled
    // there; false when that token has not been read yet.
    bool KnownToken(int from, int32_t& kind, int& end, TRAI2Code*& code);
    // Counts tokens that compiled code stood in for.
    void CountTokens(uint64_t tokens) { FTokenCount += tokens; }
    // The reading position the current token was read from.
    int CurrentTokenFrom() const { return FTokenFrom; }
    uint64_t TokenCount() const { return FTokenCount; }
    int Depth() const { return FDepth; }
    void SetDepth(int depth) { FDepth = depth; }
    // The deepest nesting reached since it was last set.
    int DepthPeak() const { return FDepthPeak; }
    void SetDepthPeak(int peak) { FDepthPeak = peak; }
    // The value the reader holds as its token value (the newest token that
    // has one).
    const Variant* TokenValuePointer() const { return FValue; }
    // After compiled code: as if Tokens tokens were read, the last of them
    // the one read from EndFrom, the one before of LastKind, and LastValue
    // the value of the last token with a value before it (which must live
    // as long as the token table the code came from; nullptr keeps the
    // reader's).
    void FinishCompiled(int endFrom, int32_t lastKind, const Variant* lastValue, uint64_t tokens);
    void SetPreviousKind(int32_t kind) { FPrevKind = kind; }
    // Binds a record value to its type; false when no registry knows it.
    bool ResolveRecordValue(Variant& value);
    // The whole reader, so that reading ahead can be taken back.
    struct TReadMark {
        TParserState State;
        const void* Token;
        int From;
        uint64_t Count;
    };
    TReadMark MarkReader() const;
    void RewindReader(const TReadMark& mark);
    // The reader by reference to the token table it reads from, which has
    // to outlive the spot (compiled code running keeps it).
    struct TReaderSpot {
        int Position;
        int TokenStart;
        const std::string* Text;
        const Variant* Value;
        const void* Token;
        int From;
        int32_t Kind;
        int32_t PrevKind;
        bool PushedBack;
    };
    // False when the reader holds a text or value of its own, which only
    // ReaderState keeps.
    bool MarkSpot(TReaderSpot& spot) const;
    void ReturnToSpot(const TReaderSpot& spot);
    // While compiled code runs, no token table (which holds the code) is
    // dropped to make room for another.
    int FCompiledRuns = 0;
    // False keeps the text from the reader for now; the class takes it over.
    virtual bool AcceptSource(std::string& text) { (void)text; return true; }
    virtual void SourceChanged() {}
    // Reads another text (a used unit's) without counting as a change of the
    // program's source.
    void SwitchSource(std::string text);

    // Counts one level of nesting while it lives; too deep raises error 2
    // naming What.
    class DepthGuard {
    public:
        explicit DepthGuard(TRAI2Expression& e, TNesting what = TNesting::Expression) : FExpression(e)
        {
            if (FExpression.FDepth >= MaxExpressionDepth)
                RaiseTooDeep(e, what);
            if (++FExpression.FDepth > FExpression.FDepthPeak)
                FExpression.FDepthPeak = FExpression.FDepth;
        }
        ~DepthGuard() { --FExpression.FDepth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        [[noreturn]] static void RaiseTooDeep(const TRAI2Expression& e, TNesting what);
        TRAI2Expression& FExpression;
    };

    TArgs* FCurrentArgs;

    // A fresh argument block, from the spare ones when there are any; a
    // block handed back is made fresh again (values, names and kinds
    // dropped) and kept for the next access.
    std::unique_ptr<TArgs> TakeArgs();
    void ReturnArgs(std::unique_ptr<TArgs> args);
    // Empties a block as ReturnArgs does, for one that stays where it is.
    void ResetArgs(TArgs& args) const;
    // A block taken for one construct and handed back when it ends.
    class ArgsLease {
    public:
        explicit ArgsLease(TRAI2Expression& e) : FExpression(e), FArgs(e.TakeArgs()) {}
        ~ArgsLease() { FExpression.ReturnArgs(std::move(FArgs)); }
        ArgsLease(const ArgsLease&) = delete;
        ArgsLease& operator=(const ArgsLease&) = delete;
        TArgs& operator*() const { return *FArgs; }
        TArgs* operator->() const { return FArgs.get(); }
        TArgs* get() const { return FArgs.get(); }

    private:
        TRAI2Expression& FExpression;
        std::unique_ptr<TArgs> FArgs;
    };

private:
    // The own registry, then the shared one, until F answers true.
    template <class F>
    bool AskAdapters(F f)
    {
        TRAI2Adapter& own = OwnAdapter();
        return f(own) || (FShared && FShared != &own && f(*FShared));
    }
    void EvaluateLevel(int32_t pending, Variant& value);
    void ReadArrayArgument(Variant& value);
    void Push(Variant value);
    Variant Pop();
    void UnwindStack(int top);

    struct TTokenTable;
    // The token table of the current source, made on first read.
    TTokenTable& CurrentTable();
    // The current token's text and value in the own slots, so that they
    // outlive the token tables.
    void HoldToken();

    rtl::TObject* FOwner;
    TRAI2Parser FParser;
    std::array<Variant, ExpressionStackSize> FStack;
    int FStackTop = -1;
    // The current token's text and value: a token table's entry, or the own
    // slots. A token without value leaves the value of the one before.
    const std::string* FText;
    const Variant* FValue;
    std::string FOwnText;
    Variant FOwnValue;
    bool FPushedBack = false;
    int32_t FKind = tokEnd;
    int32_t FPrevKind = tokEnd;
    // Tokens as read, by reading position, of the sources read lately (the
    // program's and its used units'), each with the text it was read from.
    std::vector<std::unique_ptr<TTokenTable>> FTables;
    TTokenTable* FTable = nullptr;
    uint64_t FTablesDropped = 0;  // counts the times tables were dropped
    int FTokenStart = 0;
    int FTokenFrom = -1;  // where the current table token was read from
    const void* FToken = nullptr;  // the current table token, if any
    uint64_t FTokenCount = 0;  // fresh tokens read
    int FDepth = 0;
    int FDepthPeak = 0;  // the deepest FDepth since last set
    std::unique_ptr<TArgs> FOwnArgs;
    std::vector<std::unique_ptr<TArgs>> FSpareArgs;
    int FArgsHighWater = 0;  // the most arguments read into one block
    std::unique_ptr<TRAI2Adapter> FOwnAdapter;
    TRAI2Adapter* FShared;
    std::vector<rtl::TObjectId> FAdopted;
    size_t FAdoptedLive = 0;  // live entries at the last sweep
};
