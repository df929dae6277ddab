/*
 * Pins down the script error texts and how an ERAI2Error is built, located and raised. The first
 * test walks a table of codes and texts, looks each text up as ScriptErrorBase + code, and
 * compares it with the message of an error made from the same code. The second follows the
 * arguments into the message and then through Locate, which puts unit and line in front of it. The
 * third catches what the raise helpers throw. Texts are compared letter for letter, so a changed
 * spelling has to be changed here as well.
 */
#include "script/RAI2Errors.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ScriptErrors, EveryNumberHasItsText)
{
    // Codes are relative to ScriptErrorBase. A new text needs a row here, because the count at the
    // end of the test must equal the number of rows.
    const std::vector<std::pair<int, std::string>> table = {
        {0, "Ok"},
        {1, "Unknown error"},
        {2, "Internal interpreter error: %s"},
        {3, "User break"},
        {4, "Re-raising an exception only allowed in exception handler"},
        {5, "Error in unit '%s' on line %d : %s"},
        {6, "External in unit '%s' on line %d : %s"},
        {7, "Access denied to '%s'"},
        {31, "Record '%s' not defined"},
        {52, "Stack overflow"},
        {53, "Type mistmatch"},
        {55, "Function 'main' undefined"},
        {56, "Unit '%s' not found"},
        {57, "Event '%s' not registered"},
        {58, "Dfm '%s' not found"},
        {101, "Error in remark"},
        {103, "%s expected but %s found"},
        {104, "Undeclared identifer '%s'"},
        {105, "Type of expression must be boolean"},
        {106, "Class type required"},
        {107, "';' not allowed before else"},
        {108, "Type of expression must be integer"},
        {109, "Record, object or class type required"},
        {110, "Missing operator or semicolon"},
        {111, "Identifer redeclared: '%s'"},
        {112, "Constant '%s' cannot be assigned"},
        {171, "Array index out of bounds"},
        {172, "Too many array bounds"},
        {173, "Not enough array bounds"},
        {174, "Invalid array dimension"},
        {175, "Invalid array range"},
        {176, "Array type required"},
        {181, "Too many actual parameters"},
        {182, "Not enough parameters"},
        {183, "Incompatible types: '%s' and '%s'"},
        {184, "Error loading library '%s'"},
        {185, "Invalid type of argument in call to function '%s'"},
        {186, "Invalid type of result in call to function '%s'"},
        {187, "Can't get proc address for function '%s'"},
        {188, "Invalid type of argument in call to function '%s'"},
        {189, "Invalid type of result in call to function '%s'"},
        {190, "Invalid call convention for function '%s'"},
        {201, "Calling '%s' failed: '%s'"},
        {301, "Expression"},
        {302, "Identifer"},
        {303, "Declaration"},
        {304, "end of file"},
        {305, "class declaration"},
        {401, "Implementation of unit not found"},
    };
    // Counts the ids that have a text, which catches a text without a row; the loop over the table
    // alone would not notice it.
    int known = 0;
    for (const auto& [code, text] : table) {
        SCOPED_TRACE(code);
        EXPECT_EQ(LoadResText(ScriptErrorBase + code), text);
        // Two arguments are passed whatever the text needs; surplus ones are ignored. Until Locate
        // is called, Message equals BaseMessage, Line is -1 and UnitName is empty.
        const ERAI2Error e(code, 12, "A", "B");
        EXPECT_EQ(e.Code, code);
        EXPECT_EQ(e.Position, 12);
        EXPECT_EQ(e.Message, e.BaseMessage);
        EXPECT_FALSE(e.Located);
        EXPECT_EQ(e.Line, -1);
        EXPECT_EQ(e.UnitName, "");
        // Placeholders take A, then B, in order.
        std::string expected = text;
        // Codes 5 and 6 have three placeholders but the error gets two arguments, so the third
        // becomes empty: code 5 gives "Error in unit 'A' on line B : ".
        for (const char* arg : {"A", "B", ""}) {
            // A failed find gives npos, the largest size_t, so the minimum is the earlier
            // placeholder of either sort, or npos when none is left.
            const size_t at = std::min(expected.find("%s"), expected.find("%d"));
            if (at == std::string::npos)
                break;
            expected.replace(at, 2, arg);
        }
        EXPECT_EQ(e.Message, expected);
    }
    // No other number in the range has a text.
    for (int id = ScriptErrorBase - 1; id <= ScriptErrorBase + 500; ++id)
        known += !LoadResText(id).empty();
    EXPECT_EQ(known, static_cast<int>(table.size()));
    EXPECT_EQ(LoadResText(0), "");
    EXPECT_EQ(LoadResText(-1), "");
}

TEST(ScriptErrors, FormatTheirArgumentsAndLocation)
{
    // The arguments are kept unformatted in Arg1 and Arg2 besides being put into the message.
    const ERAI2Error expected(ieExpected, 4, "';'", "'end'");
    EXPECT_EQ(expected.Message, "';' expected but 'end' found");
    EXPECT_EQ(expected.Arg1, "';'");
    EXPECT_EQ(expected.Arg2, "'end'");
    EXPECT_STREQ(expected.what(), "';' expected but 'end' found");

    // A placeholder text as argument stays as it is.
    EXPECT_EQ(ERAI2Error(ieUndeclaredIdentifier, -1, "100%s").Message, "Undeclared identifer '100%s'");
    // A missing argument is formatted as empty text; the placeholder does not stay in the message.
    EXPECT_EQ(ERAI2Error(ieUndeclaredIdentifier, -1).Message, "Undeclared identifer ''");

    ERAI2Error e(ieUndeclaredIdentifier, 30, "Foo");
    // Locate builds Message from the text of code 5 and leaves BaseMessage as it was.
    e.Locate("MyUnit", 3);
    EXPECT_TRUE(e.Located);
    EXPECT_EQ(e.UnitName, "MyUnit");
    EXPECT_EQ(e.Line, 3);
    EXPECT_EQ(e.BaseMessage, "Undeclared identifer 'Foo'");
    EXPECT_EQ(e.Message, "Error in unit 'MyUnit' on line 3 : Undeclared identifer 'Foo'");
    e.Locate("Other", 9);  // once only
    EXPECT_EQ(e.Message, "Error in unit 'MyUnit' on line 3 : Undeclared identifer 'Foo'");
}

TEST(ScriptErrors, RaiseHelpers)
{
    try {
        RaiseScriptError(ieUnitNotFound, 5, "B");
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.ClassName(), "ERAI2Error");
        EXPECT_TRUE(e.InheritsFrom(rtl::Exception::StaticClass()));
        EXPECT_EQ(e.Message, "Unit 'B' not found");
        // The cast to a reference throws std::bad_cast if the object is of another class, so it
        // checks the type too.
        EXPECT_EQ(dynamic_cast<const ERAI2Error&>(e).Position, 5);
    }
    try {
        // The helper appends " not implemented" to its argument and raises ieInternal with
        // position -1, meaning no place in the source.
        RaiseNotImplemented("Currency array type");
    } catch (const ERAI2Error& e) {
        EXPECT_EQ(e.Code, ieInternal);
        EXPECT_EQ(e.Position, -1);
        EXPECT_EQ(e.Message, "Internal interpreter error: Currency array type not implemented");
    }
}

} // namespace
