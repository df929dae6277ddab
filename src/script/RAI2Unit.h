// Script units: the unit heading, uses clauses with used units loaded on
// demand through the host, unit-level var, const and type declarations and
// function headers (script functions and external DLL declarations), all
// registered in the program's own registry; calls of script functions by
// name for the host; and running a unit's main function.
//
// Entries. Execute, CompileUnit and InvokeFunctionEx are the ways in from
// the host. A host event may call InvokeFunctionEx while the program waits
// in a host routine that pumps messages: every entry counts its depth, and a
// nested one saves and restores the reader, the unit, the flags, Instance,
// the result and the argument block around itself. While a call is running,
// Reset and a new source are held back and Free waits: each takes effect
// when the outermost entry returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "script/RAI2Function.h"

class TRAI2Unit : public TRAI2Function {
    RTL_CLASS(TRAI2Unit, TRAI2Function)
public:
    explicit TRAI2Unit(rtl::TObject* owner = nullptr, TRAI2Adapter* shared = &SharedAdapter());
    ~TRAI2Unit() override;

    // Also clears the script-side entries of the own registry and Compiled.
    void Reset() override;
    // By the first token: a main block (begin or var), one function
    // declaration, a unit whose main function runs, or one expression.
    void Execute() override;
    // Reads the source, which must be a unit, into the own registry.
    void CompileUnit();

    Variant InvokeFunction(const std::string& funName, TArgs* args, std::span<const Variant> params) override;
    // Compiles first when needed. The arguments are checked against the
    // declaration: a missing or extra one raises 182 or 181.
    Variant InvokeFunctionEx(int32_t instance, const std::string& unitName, const std::string& funName,
                             std::span<const Variant> params, TArgs* args) override;
    bool HasFunction(const std::string& unitName, const std::string& funName);
    // InvokeFunctionEx (instance 0) of Fun, which FindScriptFunction of the
    // own registry returned since the program was last compiled. The call's
    // frame takes Args' values over: the caller reads none of them after.
    Variant InvokeFound(const TRAI2FunDesc& fun, TArgs& args);

    // Bit i set: parameter i of Fun may be read, as its name stands
    // somewhere in the text of Fun's body (a string or a comment counts) or
    // it is a by-reference one. A parameter whose bit is clear is never
    // read: its caller may pass any value of its kind.
    uint64_t NamedParams(const TRAI2FunDesc& fun);

    // The source of a used unit; false when the host has none.
    virtual bool FetchUnitSource(const std::string& unitName, std::string& source);
    // Loads a used unit unless the own registry knows it already.
    // OwnFile: the uses clause names a file for the unit ("in 'name.ops'"),
    // so the host's source comes before a library unit of that name.
    void LoadUsedUnit(const std::string& unitName, bool OwnFile);

    bool Running() const { return FRunDepth > 0; }
    int RunDepth() const { return FRunDepth; }
    // Ends the running calls: every statement from the next one on raises
    // ERAI2Aborted until the outermost entry has returned. Idle: nothing.
    void Abort() { FAborting = FRunDepth > 0; }
    bool Aborting() const { return FAborting; }
    // Frees a program made with new, at once or when its outermost call returns.
    void Free();

protected:
    bool AcceptSource(std::string& text) override;
    void SourceChanged() override;

    // Counts one entry while it lives. A nested entry leaves everything it
    // found as it was; the outermost one carries out what was held back.
    class EntryGuard {
    public:
        explicit EntryGuard(TRAI2Unit& u);
        ~EntryGuard();
        EntryGuard(const EntryGuard&) = delete;
        EntryGuard& operator=(const EntryGuard&) = delete;

    private:
        // What an entry within a running one puts back: the flags, the
        // reader (by reference to its token table while compiled code runs,
        // which keeps the table, else by a copy of it), the unit and the
        // result.
        struct TNested {
            bool Break, Continue, Exit, AllowTarget;
            bool Spotted;
            TReaderSpot Spot;
            TParserState State;
            std::string Unit;
            Variant Result;
        };
        TRAI2Unit& U;
        int32_t Instance;
        TArgs* Args;
        std::optional<TNested> Nested;
    };

    // Raises error 2 when the program runs: it cannot be read again meanwhile.
    void CheckIdle() const;

    // The current token is "unit": reads the unit up to its "end.".
    void ReadUnitBody();
    // From the next token: "unit" and its body; errors located in the unit.
    void ReadWholeUnit();
    // A declaration of the unit level at the current token (uses, var,
    // const, type, a function, interface, implementation); false for any
    // other token.
    bool ReadDeclaration(std::string& usesList);
    // The current token is "uses"; adds the names to UsesList.
    void ReadUses(std::string& usesList);
    void ReadTypeDeclaration();
    // The current token is "procedure" or "function"; the token behind the
    // declaration is current afterwards.
    void ReadFunctionDeclaration();
    void ReadUnitVars();
    void ReadUnitConsts();

private:
    void CompileBody();
    // Checks Args against Fun and runs it as an entry's call.
    void CallEntry(const TRAI2FunDesc& fun, TArgs& args);

    int FRunDepth = 0;
    bool FAborting = false;
    bool FResetPending = false;
    bool FFreePending = false;
    bool FSourcePending = false;
    std::string FPendingSource;
    // NamedParams' answers under the registries' generation.
    std::unordered_map<const TRAI2FunDesc*, uint64_t> FNamedParams;
    uint64_t FNamedGeneration = 0;
    // The last answer, asked again by every event of the same name.
    const TRAI2FunDesc* FNamedLast = nullptr;
    uint64_t FNamedLastBits = 0;
};
