/*
 * Joins a script to its host: a change to the source lines runs the list's OnChange, which hands
 * the whole text to SetSource, while used units and statement events go out through the host's
 * handlers. Execute looks at the first eight characters to choose between a program text and the
 * unit level. A program is read in one loop, declaration by declaration, until begin or end
 * registers it and any main block runs.
 */
#include "script/RAI2Program.h"

#include "rtl/SysUtils.h"
#include "script/RAI2Errors.h"

TRAI2ProgramStrings::TRAI2ProgramStrings(TRAI2Program& program) : FProgram(program)
{
    OnChange = [this](rtl::TObject*) { FProgram.SetSource(Text()); };
}

TRAI2Program::TRAI2Program(rtl::TObject* owner, TRAI2Adapter* shared) : TRAI2Unit(owner, shared), FPas(*this) {}

// FPas is destroyed after this body, so its handler is taken away first: no late change may call
// SetSource on a program already half gone.
TRAI2Program::~TRAI2Program() { FPas.OnChange = nullptr; }

void TRAI2Program::SetPas(const rtl::TStrings& value) { FPas.Assign(value); }

bool TRAI2Program::FetchUnitSource(const std::string& unitName, std::string& source)
{
    if (!OnGetUnitSource)
        return false;
    bool done = false;
    OnGetUnitSource(unitName, source, done);
    return done;
}

void TRAI2Program::BeforeStatement()
{
    if (Aborting())
        throw ERAI2Aborted();
    // A stride of 4 gives the mask 3, so the handler runs at the 4th, 8th and 12th statement. The
    // counter moves only while a handler is set.
    if (OnStatement && (++FStatements & (StatementStride - 1)) == 0)
        OnStatement(this);
}

void TRAI2Program::Execute()
{
    if (rtl::SameText(Source().substr(0, 8), "program "))
        ExecuteProgram();
    else
        TRAI2Unit::Execute();
}

void TRAI2Program::ExecuteProgram()
{
    CheckIdle();
    Reset();
    EntryGuard entry(*this);
    std::string uses;
    try {
        ReadToken();
        for (;; ReadToken()) {
            if (ReadDeclaration(uses))
                continue;
            switch (TokenKind()) {
            case tokProgram:
                ReadToken();
                if (TokenKind() != tokIdentifier)
                    RaiseExpected(LoadResText(ScriptErrorBase + irIdentifier));
                CurrentUnit = TokenValue().Text();
                ReadToken();
                if (TokenKind() != tokSemicolon)
                    RaiseExpected("';'");
                break;
            case tokBegin:
            case tokEndKeyword:
                OwnAdapter().DeclareSourceUnit(CurrentUnit, Source(), uses);
                Compiled = true;
                if (TokenKind() == tokBegin)
                    RunMainBlock();
                else
                    ReadToken();
                // Both branches must leave the token behind the closing end current.
                if (TokenKind() != tokDot)
                    RaiseExpected("'.'");
                return;
            default:
                RaiseExpected("'end'");
            }
        }
    } catch (std::exception& e) {
        AttachErrorPosition(e, CurrentUnit);
        throw;
    }
}
