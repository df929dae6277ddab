/*
 * Runs short script programs against the gadget binding and compares what they print and the error
 * that ends them. RunProgram builds a fresh program around the shared registry for each source,
 * and RunCases feeds it a table. Output goes through one shared buffer, which is emptied before
 * each run. Where objects are at stake, the tests also compare the number of live gadgets before
 * and after. The record layout test works on a registry of its own.
 */
#include <string>

#include <gtest/gtest.h>

#include "GadgetBinding.h"
#include "script/RAI2Program.h"

namespace {

using gadgets::TGadget;
using scripttest::Printed;

// Output and Error are compared for exact equality, so a row that ends in an error still states
// what was printed before it.
struct Case {
    const char* Source;  // the program's declarations and main block
    const char* Output;  // what Print wrote
    const char* Error;   // the class and text of the error that ends the run, or ""
};

// Runs "program P; " and Source through a program whose shared registry is
// the gadget binding.
std::pair<std::string, std::string> RunProgram(const std::string& source)
{
    TRAI2Program p(nullptr, &gadgets::Binding());
    // Bounds the run, so that a script caught in a loop ends instead of hanging the test.
    scripttest::SetStatementBudget(p, 10000);
    // The prefix adds no line break, so line numbers in the expected errors count the lines of
    // Source itself.
    p.SetSource("program P; " + source);
    Printed().clear();
    std::string error;
    try {
        p.Execute();
    } catch (const rtl::Exception& e) {
        error = e.ClassName() + ": " + e.Message;
    }
    // Call frames must be unwound after an error as well as after a normal end.
    EXPECT_EQ(p.FrameCount(), 0) << source;
    return {Printed(), error};
}

void RunCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        const auto [output, error] = RunProgram(c.Source);
        EXPECT_EQ(output, c.Output) << c.Source;
        EXPECT_EQ(error, c.Error) << c.Source;
    }
}

TEST(ScriptBinding, PublishedPropertiesReadAndWriteByTheirKind)
{
    // Taken before the table runs and compared after it. The failing rows free their gadget in a
    // finally block, because otherwise the error would leave the count too high.
    const int live = TGadget::Live();
    // Writes convert to the property's kind: '7' is stored as a number, so Size + 1 prints 8, and
    // Letter keeps only the x of 'xyz'. An empty string has no first character and raises a range
    // error. True becomes 1 and Null becomes 0 in Size. The 11 and 19 are the kinds read back for
    // the Boolean and the set.
    RunCases({
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n"
         "  g.Name := 'box'; g.Size := '7'; g.Ratio := 1.5; g.Visible := True; g.Letter := 'xyz';\n"
         "  g.Options := [1, 3];\n"
         "  Print(g.Name); Print(g.Size + 1); Print(g.Ratio * 2); Print(g.Visible); Print(g.Letter);\n"
         "  Print(g.Options = [1, 3]); Print(KindOf(g.Visible)); Print(KindOf(g.Options));\n"
         "  g.Size := True; Print(g.Size); g.Size := Null; Print(g.Size);\n"
         "  g.Free;\nend.",
         "box\n8\n3\nTrue\nx\nTrue\n11\n19\n1\n0\n", ""},
        // The published property wins over a getter and a setter of its name.
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  g.Size := 5; Print(g.Size); g.Free;\nend.", "5\n", ""},
        // Class properties carry objects; nil clears them.
        {"var a, b: TObject;\nbegin\n  a := TGadget.Create; b := TGadget.Create; b.Name := 'b';\n"
         "  a.Partner := b; Print(a.Partner.Name);\n  a.Partner := nil; Print(Assigned(a.Partner));\n"
         "  a.Free; b.Free;\nend.",
         "b\nFalse\n", ""},
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try g.Letter := ''; finally g.Free; end;\nend.", "",
         "ERangeError: range check error"},
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try g.Partner := 5; finally g.Free; end;\nend.", "",
         "EVariantTypeCastError: Could not convert variant of type (Integer) into type (Object)"},
        // A read-only property is not written through; nothing else takes the name.
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try g.Serial := 1; finally g.Free; end;\nend.", "",
         "ERAI2Error: Error in unit 'P' on line 4 : Undeclared identifer 'Serial'"},
    });
    EXPECT_EQ(TGadget::Live(), live);
}

TEST(ScriptBinding, IndexedDefaultAndDirectMembers)
{
    // The default property has accessors of its own: g[2] := 'two' stores two! and reading g[2]
    // adds brackets, while Items[2] shows the bare stored text. IsBig changes between Size 10 and
    // 11. The failing rows cover a bad index, a wrong argument count in both directions, and
    // functions whose declared convention or types cannot be called.
    RunCases({
        {"var g: TObject;\nbegin\n  g := TGadget.Create; g.Name := 'n';\n"
         "  g.Items[1] := 'one'; Print(g.Items[1]); g[2] := 'two'; Print(g[2]); Print(g.Items[2]);\n"
         "  Print(g.ItemCount); Print(g.Join('<', '>'));\n"
         "  g.Size := 10; Print(g.SumWith(1, 2, True)); Print(g.IsBig); g.Size := 11; Print(g.IsBig);\n"
         "  g.Free;\nend.",
         "one\n[two!]\ntwo!\n4\n<n>\n14\nFalse\nTrue\n", ""},
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try g.Items[9] := 'x'; finally g.Free; end;\nend.", "",
         "ERangeError: range check error"},
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try Print(g.Join('x')); finally g.Free; end;\nend.", "",
         "ERAI2Error: Error in unit 'P' on line 4 : Not enough parameters"},
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try Print(g.ItemCount(1)); finally g.Free; end;\nend.",
         "", "ERAI2Error: Error in unit 'P' on line 4 : Too many actual parameters"},
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try Print(g.WrongConvention); finally g.Free; end;\nend.",
         "", "ERAI2Error: Error in unit 'P' on line 4 : Invalid call convention for function 'WrongConvention'"},
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try Print(g.TextArgument('a')); finally g.Free; end;\nend.",
         "", "ERAI2Error: Error in unit 'P' on line 4 : Invalid type of argument in call to function 'TextArgument'"},
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try Print(g.TextResult); finally g.Free; end;\nend.",
         "", "ERAI2Error: Error in unit 'P' on line 4 : Invalid type of result in call to function 'TextResult'"},
    });
}

TEST(ScriptBinding, ClassMembersAndInstanceMembersStayApart)
{
    // The first row prints absolute counts and begins with 0, so no gadget may be alive when this
    // test starts. LiveCount answers through TGadget and through an instance, but not through the
    // descendant's class reference.
    RunCases({
        {"var g, c: TObject;\nbegin\n  Print(TGadget.LiveCount);\n  g := TGadget.Create; c := TGadgetChild.Create;\n"
         "  Print(TGadget.LiveCount); Print(g.LiveCount); Print(c.ClassName); g.Free; c.Free;\nend.",
         "0\n2\n2\nTGadgetChild\n", ""},
        // A member of objects is not reached through a class reference.
        {"begin\n  Print(TGadget.ItemCount);\nend.", "",
         "ERAI2Error: Error in unit 'P' on line 2 : Undeclared identifer 'ItemCount'"},
        {"begin\n  Print(TGadget.Name);\nend.", "", "ERAI2Error: Error in unit 'P' on line 2 : Undeclared identifer 'Name'"},
        // A class member is reached only through its own class's reference.
        {"begin\n  Print(TGadgetChild.LiveCount);\nend.", "",
         "ERAI2Error: Error in unit 'P' on line 2 : Undeclared identifer 'LiveCount'"},
    });
}

TEST(ScriptBinding, FreeTakesOnlyWhatTheScriptOwnsAndEveryLaterUseRaises)
{
    // Called before the count is taken, so that a host gadget created on first use is already
    // included and does not look like a leak.
    gadgets::HostGadget();
    const int live = TGadget::Live();
    // Leaves g referring to a freed object. That is not the same as nil: Assigned is False for
    // both, but a second Free does nothing on nil and raises on a freed reference.
    const std::string freed = "var g: TObject;\nbegin\n  g := TGadget.Create;\n  g.Free;\n";
    // The first row subtracts the starting count n, since the host's gadget may be alive. Free is
    // denied on what the script did not create as its own: the host's object, a class, the
    // program's name and the exception being handled.
    RunCases({
        {"var g: TObject; n: Integer;\nbegin\n  n := TGadget.LiveCount; g := TGadget.Create; Print(TGadget.LiveCount - n);\n"
         "  g.Free; Print(TGadget.LiveCount - n); Print(Assigned(g));\nend.",
         "1\n0\nFalse\n", ""},
        // Free on nil does nothing; any other member of nil is an error, never
        // a global of that name.
        {"var g: TObject;\nbegin\n  g.Free; Print('still');\n  Print(g.Size);\nend.", "still\n",
         "ERAI2Error: Error in unit 'P' on line 4 : Record, object or class type required"},
        {"begin\n  HostGadget.Free;\nend.", "", "ERAI2Error: Error in unit 'P' on line 2 : Access denied to 'Free'"},
        {"begin\n  TGadget.Free;\nend.", "", "ERAI2Error: Error in unit 'P' on line 2 : Access denied to 'Free'"},
        {"begin\n  P.Free;\nend.", "", "ERAI2Error: Error in unit 'P' on line 2 : Access denied to 'Free'"},
        {"begin\n  try raise Exception.Create('x'); except on E: Exception do E.Free; end;\nend.", "",
         "ERAI2Error: Error in unit 'P' on line 2 : Access denied to 'Free'"},
    });
    // Different routes to an object: property, method, indexed and default access, cast and event
    // assignment. Each has to check the reference itself, so a new kind of access needs a row
    // here.
    const char* uses[] = {
        "  Print(g.Name);", "  g.Name := 'x';", "  g.Free;", "  Print(g.ItemCount);", "  Print(g.Items[0]);",
        "  g.Items[0] := 'x';", "  Print(g[0]);", "  g[0] := 'x';", "  Print(g.SumWith(1, 2, True));",
        "  Print(TGadget(g).Name);", "  g.OnChange := Changed;",
    };
    for (const char* use : uses) {
        // The Changed procedure is put in front of all the statements, though only the event
        // assignment needs it.
        const auto [output, error] = RunProgram("procedure Changed(Sender: TObject); begin end;\n" + freed + use + "\nend.");
        EXPECT_EQ(error, "EInvalidPointer: Invalid pointer operation") << use;
    }
    EXPECT_EQ(TGadget::Live(), live);
    // The host's gadget keeps its empty name: the denied Free left it usable, and no write through
    // a freed reference landed on it.
    EXPECT_EQ(gadgets::HostGadget().Name, "");
}

TEST(ScriptBinding, CastsAreCheckedThroughIds)
{
    // A cast checks the actual class and changes nothing: TGadget(c) still reports TGadgetChild,
    // while casting a plain TGadget down to TGadgetChild raises. Nil passes, and so does a class
    // reference to a descendant. Casts to simple types convert instead, so integer('12') + 1 is
    // 13. byte(300) raises here, unlike a store into a Byte array element, which wraps to 44.
    RunCases({
        {"var g, c: TObject;\nbegin\n  g := TGadget.Create; c := TGadgetChild.Create;\n"
         "  Print(TGadget(c).ClassName); Print(TObject(g).ClassName); Print(Assigned(TGadget(nil)));\n"
         "  Print(TGadget(TGadgetChild) = TGadgetChild); g.Free; c.Free;\nend.",
         "TGadgetChild\nTGadget\nFalse\nTrue\n", ""},
        {"begin\n  Print(TGadget(5).Name);\nend.", "", "EInvalidCast: Invalid class typecast"},
        {"begin\n  Print(TObject('text'));\nend.", "", "EInvalidCast: Invalid class typecast"},
        {"var t: TObject;\nbegin\n  t := Thing;\n  try Print(TGadget(t).Name); finally t.Free; end;\nend.", "",
         "EInvalidCast: Invalid class typecast"},
        {"var g: TObject;\nbegin\n  g := TGadget.Create;\n  try Print(TGadgetChild(g).Name); finally g.Free; end;\nend.", "",
         "EInvalidCast: Invalid class typecast"},
        {"begin\n  Print(TGadget(1, 2));\nend.", "", "ERAI2Error: Error in unit 'P' on line 2 : Too many actual parameters"},
        // Type casts convert their value.
        {"begin\n  Print(integer('12') + 1); Print(string(5) + '!'); Print(boolean(1)); Print(KindOf(word(7)));\n"
         "  Print(double(3) / 2); Print(integer(True));\nend.",
         "13\n5!\nTrue\n18\n1.5\n1\n", ""},
        {"begin\n  Print(byte(300));\nend.", "", "ERAI2Error: Error in unit 'P' on line 2 : Type mistmatch"},
    });
}

TEST(ScriptBinding, RecordsAreZeroedTypedStorage)
{
    // Fields convert on writing: '41' becomes a number, so Value + 1 prints 42, and 5 in Flag
    // reads as True. Total prints 39, which is 41 + (-2), and after Both := 3 it prints 6, which
    // is 3 + 3. Assigning p to q shares the storage instead of copying it, so the key set through
    // q is read through p. A failed conversion leaves the old value, as the 4 printed from the
    // except branch shows.
    RunCases({
        {"var p, q: TPair;\nbegin\n  Print(p.Key = ''); Print(p.Value); Print(p.Flag); Print(p.Small); Print(p.Weight);\n"
         "  p.Key := 'k'; p.Value := '41'; p.Flag := 5; p.Small := -2; p.Weight := 0.25;\n"
         "  Print(p.Key); Print(p.Value + 1); Print(p.Flag); Print(p.Small); Print(p.Weight);\n"
         "  Print(p.Total); p.Both := 3; Print(p.Total); Print(KindOf(p));\n"
         "  q := p; q.Key := 'shared'; Print(p.Key); Print(q.Total);\nend.",
         "True\n0\nFalse\n0\n0\nk\n42\nTrue\n-2\n0.25\n39\n6\n21\nshared\n6\n", ""},
        // Fields of kinds that are not stored are refused either way.
        {"var p: TPair;\nbegin\n  p.Opaque := 1;\nend.", "",
         "ERAI2Error: Error in unit 'P' on line 3 : Internal interpreter error: record field 'Opaque' of kind 18 not "
         "implemented"},
        {"var p: TPair;\nbegin\n  Print(p.Opaque);\nend.", "",
         "ERAI2Error: Error in unit 'P' on line 3 : Internal interpreter error: record field 'Opaque' of kind 18 not "
         "implemented"},
        // A value that does not convert leaves the field as it was.
        {"var p: TPair;\nbegin\n  p.Value := 4;\n  try p.Value := 'many'; except Print(p.Value); end;\n"
         "  p.Small := 70000;\nend.",
         "4\n", "EVariantOverflowError: Overflow while converting variant of type (Integer) into type (Smallint)"},
        {"var p: TPair;\nbegin\n  Print(p.Nothing);\nend.", "",
         "ERAI2Error: Error in unit 'P' on line 3 : Undeclared identifer 'Nothing'"},
        {"var p: TPair;\nbegin\n  p := 5;\nend.", "",
         "EVariantTypeCastError: Could not convert variant of type (Integer) into type (Record)"},
    });
}

TEST(ScriptBinding, VarArgumentsComeBackToLoneVariablesAsTheirDeclaredKind)
{
    // Only a lone variable receives the changed value. Bump takes v from 1 to 2, so v + 1 prints
    // 3, and n from 5 to 6. w + 0 is an expression with nowhere to write back to, so w stays 7.
    RunCases({
        {"var v, w: Variant; n: Integer;\nbegin\n  v := 1; Bump(v); Print(v + 1); Print(KindOf(v));\n"
         "  n := 5; Bump(n); Print(n);\n  w := 7; Bump(w + 0); Print(w);\nend.",
         "3\n3\n6\n7\n", ""},
    });
}

TEST(ScriptBinding, EventsUnitsAndScriptClasses)
{
    // The handler stays attached after the first call, so two calls of Change print two lines,
    // with the gadget itself as Sender. Assigning a handler fails when the event's type has no
    // registration, even though the property is known.
    RunCases({
        {"uses Gadgets;\ntype TMine = class(TObject) end;\n"
         "procedure Changed(Sender: TObject); begin Print('changed ' + Sender.Name); end;\n"
         "var g: TObject;\nbegin\n  g := TGadget.Create; g.Name := 'g';\n"
         "  g.OnChange := Changed; g.Change; g.Change;\n  g.Free;\nend.",
         "changed g\nchanged g\n", ""},
        {"procedure Changed(Sender: TObject); begin end;\nbegin\n  HostGadget.OnOther := Changed;\nend.", "",
         "ERAI2Error: Error in unit 'P' on line 3 : Event 'TOtherEvent' not registered"},
        {"uses Nowhere;\nbegin\nend.", "", "ERAI2Error: Error in unit 'P' on line 1 : Unit 'Nowhere' not found"},
    });
    // Done without RunProgram, whose prefix would turn the unit into a program and whose program
    // is gone before its adapter could be looked at.
    TRAI2Program p(nullptr, &gadgets::Binding());
    p.SetSource("unit U; type TMine = class(TObject) end; function main: integer; begin Result := 1; end; end.");
    p.Execute();
    // A class declared in a script lands in the program's own adapter, under the name of its unit,
    // and is found regardless of letter case.
    ASSERT_NE(p.OwnAdapter().FindScriptClass("tmine"), nullptr);
    EXPECT_EQ(p.OwnAdapter().FindScriptClass("tmine")->UnitName, "U");
    EXPECT_TRUE(gadgets::Binding().UnitExists("gadgets"));
}

TEST(ScriptBinding, AutomationConstructorsCheckTheirArgumentBeforeThePlatformLayer)
{
    // A wrong argument count is reported by the interpreter with unit and line. Only a call with
    // the right count gets as far as the class lookup, whose EOleError carries no position.
    RunCases({
        {"begin\n  CreateOleObject;\nend.", "", "ERAI2Error: Error in unit 'P' on line 2 : Not enough parameters"},
        {"begin\n  GetOleObject('a', 'b');\nend.", "", "ERAI2Error: Error in unit 'P' on line 2 : Too many actual parameters"},
        {"begin\n  GetActiveOleObject('Word.Application');\nend.", "", "EOleError: Operation unavailable"},
        {"begin\n  CreateOleObject('No.Such.Class');\nend.", "", "EOleError: Invalid class string"},
    });
}

TEST(ScriptBinding, RecordLayoutsAreCheckedWhenDeclared)
{
    // A separate registry, so the trial records do not end up in the shared gadget binding and the
    // list starts out empty.
    TRAI2Adapter a;
    // An Integer takes 4 bytes, so Y at 4 ends at 8: it fits a record of 8 but not one of 6, and
    // at 2 it would share bytes 2 and 3 with X. The Pointer at 2 is accepted despite the same
    // overlap, because a field of that kind gets no storage.
    const struct {
        int32_t Size;
        TRAI2RecField Fields[2];
        bool Accepted;
    } cases[] = {
        {8, {MakeRecordField("X", 0, varInteger), MakeRecordField("Y", 4, varInteger)}, true},
        {6, {MakeRecordField("X", 0, varInteger), MakeRecordField("Y", 4, varInteger)}, false},   // past the end
        {8, {MakeRecordField("X", 0, varInteger), MakeRecordField("Y", 2, varInteger)}, false},   // overlapping
        {8, {MakeRecordField("X", 0, varInteger), MakeRecordField("Y", 3, varSmallint)}, false},  // misaligned
        {16, {MakeRecordField("X", 0, varInteger), MakeRecordField("S", 4, varString)}, false},   // a string of 32-bit times
        {8, {MakeRecordField("X", -4, varInteger), MakeRecordField("Y", 4, varInteger)}, false},
        {8, {MakeRecordField("X", 0, varInteger), MakeRecordField("P", 2, varPointer)}, true},  // never stored
    };
    for (const auto& c : cases) {
        // A refused layout must leave the list as it was, so the checks have to come before the
        // record is added. Declaring the name R a second time adds another entry instead of
        // replacing the first.
        const int before = a.RecList.Count();
        if (c.Accepted)
            EXPECT_NO_THROW(a.DeclareRecord("", "R", c.Size, c.Fields, nullptr, nullptr, nullptr));
        else
            EXPECT_THROW(a.DeclareRecord("", "R", c.Size, c.Fields, nullptr, nullptr, nullptr), rtl::ERangeError);
        EXPECT_EQ(a.RecList.Count(), before + (c.Accepted ? 1 : 0));
    }
    Variant v;
    // An unknown record name is answered with False, not with an exception.
    EXPECT_FALSE(a.NewRecord("None", v));
    ASSERT_TRUE(a.NewRecord("r", v));
    // Two records named R were accepted by now. The lookup ignores case and gives the one declared
    // first.
    EXPECT_EQ(v.RecordRef()->RecordDef.get(), a.RecList[0]);
}

} // namespace
