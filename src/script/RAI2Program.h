// The script component a host places on its forms: the source in Pas, the
// host's name handlers, the source of used units on demand, and a handler
// called before every statement. Runs units, main blocks and whole
// "program" texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rtl/Classes.h"
#include "script/RAI2Unit.h"

class TRAI2Program;

// The host gives the text of a used unit and sets Done.
using TRAI2GetUnitSource = std::function<void(const std::string& unitName, std::string& source, bool& done)>;

// A string list whose every change hands its whole text to its program.
class TRAI2ProgramStrings : public rtl::TStringList {
    RTL_CLASS(TRAI2ProgramStrings, rtl::TStringList)
public:
    explicit TRAI2ProgramStrings(TRAI2Program& program);

private:
    TRAI2Program& FProgram;
};

class TRAI2Program : public TRAI2Unit {
    RTL_CLASS(TRAI2Program, TRAI2Unit)
public:
    explicit TRAI2Program(rtl::TObject* owner = nullptr, TRAI2Adapter* shared = &SharedAdapter());
    ~TRAI2Program() override;

    TRAI2ProgramStrings& Pas() { return FPas; }
    // Copies the lines of Value.
    void SetPas(const rtl::TStrings& value);

    // A text that begins with "program " runs as a program; any other as
    // the unit level does.
    void Execute() override;
    bool FetchUnitSource(const std::string& unitName, std::string& source) override;
    void BeforeStatement() override;
    bool WatchesStatements() const override { return static_cast<bool>(OnStatement); }

    TRAI2GetUnitSource OnGetUnitSource;
    rtl::TNotifyEvent OnStatement;
    // OnStatement runs before every StatementStride-th statement only; a
    // power of two, 1 for every statement.
    uint32_t StatementStride = 1;

private:
    void ExecuteProgram();

    uint32_t FStatements = 0;

    TRAI2ProgramStrings FPas;
};
