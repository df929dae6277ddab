// The binding unit Dialogs: what it declares, in order and by kind; scripts
// showing the real dialogs offscreen, each answered from a timer inside the
// dialog's own event loop (message boxes, input boxes, file, colour, font and
// print dialogs), and the non-modal find and replace windows pressed while
// the script runs.
#include <deque>
#include <functional>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "ScriptControls.h"
#include "script/BindingTables.h"
#include "script/RecordingAdapter.h"
#include "vcl/Dialogs.h"
#include "vcl/RAI2BindDialogs.h"
#include "vcl/RAI2BindGraphics.h"

namespace {

using scripttest::FixtureLines;

// Answers modal dialogs in turn, each with the next action, from a timer
// that looks for the active modal widget; the dialog's own event loop runs
// it. Actions left over when it goes were never needed.
class TAnswers {
public:
    using TAction = std::function<void(QWidget*)>;
    // The timer runs from here on, so an instance must exist before the script opens its dialog:
    // the script's call blocks until an answer closes it. The actions run while that call is still
    // going on, so locals they capture by reference must outlive it.
    explicit TAnswers(std::deque<TAction> actions) : actions_(std::move(actions))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(5);
    }
    // Zero after a run means that every expected dialog really came up.
    size_t Left() const { return actions_.size(); }
    // Counts each dialog once, those that found no action waiting included.
    int Seen() const { return seen_; }

private:
    // Runs on every tick but acts once per dialog: last_ holds the dialog already handled, and the
    // ticks that find it still active only raise stuck_.
    void Look()
    {
        QWidget* w = QApplication::activeModalWidget();
        // The counter rises only while the same dialog stays active; 2000 ticks of 5 ms make the
        // 10 seconds.
        if (w && w == last_ && ++stuck_ > 2000) {
            // An answer that did not close its dialog: closed after some 10 s.
            ADD_FAILURE() << "a dialog stayed open after its answer";
            w->close();
        }
        if (!w || w == last_)
            return;
        // Set before the action runs, so that a tick arriving from an event loop inside the action
        // doesn't answer the same dialog twice.
        last_ = w;
        stuck_ = 0;
        ++seen_;
        if (actions_.empty()) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();  // not expected: closed so the test goes on
            return;
        }
        // Taken off the queue before it is called, so a further dialog opened during the call gets
        // the next action and not this one again.
        TAction act = std::move(actions_.front());
        actions_.pop_front();
        act(w);
    }

    std::deque<TAction> actions_;
    // A QPointer turns null when its widget is destroyed, so a new dialog placed at the same
    // address isn't taken for the one already answered.
    QPointer<QWidget> last_;
    int seen_ = 0;
    int stuck_ = 0;
    // Declared last and therefore destroyed first: no tick can reach the other members after they
    // are gone.
    QTimer timer_;
};

// Saves a picture of the widget into the build directory. The assertion leaves only this function,
// so the calling action goes on to close its dialog even when saving fails.
void Shot(QWidget* w, const char* name) { ASSERT_TRUE(w->grab().save(QDir(KV_BUILD_DIR).filePath(name))); }

// Clicks the push button of that object name.
void Click(QWidget* dialog, const char* name)
{
    auto* b = dialog->findChild<QPushButton*>(name);
    // A failed assertion returns from Click alone; the dialog then stays open until TAnswers
    // closes it.
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// The object names of the dialog's push buttons, in layout order.
std::string ButtonNames(QWidget* dialog)
{
    std::string names;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (!b->isHidden())
            names += (names.empty() ? "" : " ") + b->objectName().toStdString();
    return names;
}

// Press(Dialog, What, Text): in the open window of the find or replace
// dialog, types Text into the find box (unless empty), ticks "Match case"
// when What ends in "!", and presses the button What names.
void Press(Variant&, TArgs& a)
{
    // Refuses a dialog that has no window yet or whose window is closed, so a script can't press a
    // button that nobody could see.
    vcl::TFindForm* form = bind::ObjectRef<vcl::TFindDialog>(a, 0).Form();
    if (!form || !form->isVisible())
        throw rtl::Exception("the find window is not open");
    std::string what = bind::ArgText(a, 1);
    const std::string text = bind::ArgText(a, 2);
    if (!text.empty())
        form->FindEdit->setText(QString::fromStdString(text));
    // "FindButton!" ticks the box and leaves "FindButton" as the name to click. The box is never
    // unticked here, so it stays set for later presses in the same window. The test for empty must
    // come first, as back() needs a character.
    if (!what.empty() && what.back() == '!') {
        form->MatchCase->setChecked(true);
        what.pop_back();
    }
    Click(form, what.c_str());
}

// Remember(Obj): keeps the object's id for the test.
rtl::TObjectId Remembered = 0;
// An id is kept and not a pointer, so the test can look the object up later, from inside an open
// dialog.
void Remember(Variant&, TArgs& a) { Remembered = rtl::RegisterObject(bind::ObjectArg<rtl::TObject>(a, 0)); }

TRAI2Adapter& DialogsHost()
{
    static TRAI2Adapter host;
    // Filled on the first call only; all tests here share this host. The empty kinds of Press and
    // Remember mean that they take no var parameters.
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        RegisterDialogsBindings(host);
        host.DeclareFunction("", "Press", Press, 3, {varEmpty, varEmpty, varEmpty}, varEmpty);
        host.DeclareFunction("", "Remember", Remember, 1, {varEmpty}, varEmpty);
    }
    return host;
}

// Runs a program (its routines, then its main block); what it printed and
// its error.
std::pair<std::string, std::string> RunProgram(const std::string& program)
{
    // The head supplies the program line, which is why the scripts here start at var, procedure or
    // begin.
    return controlstest::RunProgram(DialogsHost(), program,
                                    {.Budget = 100000, .Head = "program P;\n", .ErrorLine = false});
}

TEST(DialogsBindings, EveryDeclarationInItsOrderAndByKind)
{
    const std::vector<std::string> expected = FixtureLines("dialogs-order.txt");
    // The count equals the sum of the tally below: 9 + 93 + 9 + 52 + 34 = 197.
    ASSERT_EQ(expected.size(), 197u) << "missing order fixture dialogs-order.txt";
    scripttest::TRecordingAdapter recorder;
    RegisterDialogsBindings(recorder);
    EXPECT_EQ(recorder.Tally, (std::map<std::string, int>{
                                  {"class", 9}, {"constant", 93}, {"function", 9}, {"getter", 52}, {"setter", 34}}));
    std::vector<std::string> seen;
    for (const std::string& s : recorder.Seen)
        seen.push_back("Dialogs " + s);
    EXPECT_EQ(seen, expected);
    // Besides being declared to the adapter, each dialog class must be found by its name at run
    // time.
    for (const char* name : {"TOpenDialog", "TSaveDialog", "TFontDialog", "TColorDialog", "TPrintDialog",
                             "TPrinterSetupDialog", "TFindDialog", "TReplaceDialog"})
        EXPECT_NE(rtl::GetClass(name), nullptr) << name;
}

TEST(DialogsBindings, MessageDialogsShowTheirButtonsAndGiveThePressedOnesResult)
{
    // The results are the modal result numbers: OK 1, Cancel 2, Retry 4, Yes 6, No 7, NoToAll 9,
    // YesToAll 10. Buttons appear in the dialog's own order and not in that of the set:
    // [mbYesToAll, mbNoToAll, mbAll] shows as "All NoToAll YesToAll".
    const struct {
        const char* Call;
        const char* Buttons;  // shown, in order
        const char* Press;
        const char* Result;
    } cases[] = {
        {"MessageDlg('Save the log?', mtConfirmation, [mbYes, mbNo], 0)", "Yes No", "Yes", "6"},
        {"MessageDlg('Save the log?', mtConfirmation, [mbYes, mbNo], 0)", "Yes No", "No", "7"},
        {"MessageDlg('Go on?', mtWarning, [mbOK, mbCancel], 0)", "OK Cancel", "OK", "1"},
        {"MessageDlg('Go on?', mtWarning, [mbOK, mbCancel], 0)", "OK Cancel", "Cancel", "2"},
        {"MessageDlg('Disk full', mtError, [mbAbort, mbRetry, mbIgnore], 0)", "Abort Retry Ignore", "Retry", "4"},
        {"MessageDlgPos('Overwrite?', mtConfirmation, [mbYesToAll, mbNoToAll, mbAll], 0, 30, 40)",
         "All NoToAll YesToAll", "NoToAll", "9"},
        {"MessageDlgPosHelp('Overwrite?', mtInformation, [mbYes, mbYesToAll], 0, 30, 40, 'none.hlp')",
         "Yes YesToAll", "YesToAll", "10"},
    };
    for (const auto& c : cases) {
        std::string buttons;
        QPoint place;
        // Names and position are read before the click, since the click ends the dialog.
        TAnswers answers({[&](QWidget* w) {
            buttons = ButtonNames(w);
            place = w->pos();
            Click(w, c.Press);
        }});
        const auto [output, error] = RunProgram(std::string("begin Print(") + c.Call + "); end.");
        EXPECT_EQ(error, "") << c.Call;
        EXPECT_EQ(output, std::string(c.Result) + "\n") << c.Call;
        EXPECT_EQ(buttons, c.Buttons) << c.Call;
        EXPECT_EQ(answers.Left(), 0u) << c.Call;
        // Only the calls with "Pos" in their name take a screen point, and each of them in the
        // table passes 30, 40.
        if (std::string(c.Call).find("Pos") != std::string::npos) {
            EXPECT_EQ(place, QPoint(30, 40)) << c.Call;
        }
    }
}

// ShowMessage and ShowMessagePos show their text with one OK button, the
// second at the screen point given; the script goes on once it is pressed.
TEST(DialogsBindings, ShowMessageShowsItsTextWithAnOkButton)
{
    const struct {
        const char* Call;
        QPoint Place;  // (-1, -1): anywhere
    } cases[] = {
        {"ShowMessage('Connected to irc.example.net')", {-1, -1}},
        {"ShowMessagePos('Connected to irc.example.net', 50, 60)", {50, 60}},
    };
    for (const auto& c : cases) {
        std::string shown, buttons;
        QPoint place;
        TAnswers answers({[&](QWidget* w) {
            // The text is found through the label's object name "Message", which the dialog must
            // keep.
            shown = w->findChild<QLabel*>("Message")->text().toStdString();
            buttons = ButtonNames(w);
            place = w->pos();
            Click(w, "OK");
        }});
        const auto [output, error] = RunProgram(std::string("begin ") + c.Call + "; Print('after'); end.");
        EXPECT_EQ(error, "") << c.Call;
        // The line printed after the call shows that the script resumed once the button was
        // pressed.
        EXPECT_EQ(output, "after\n") << c.Call;
        EXPECT_EQ(shown, "Connected to irc.example.net") << c.Call;
        EXPECT_EQ(buttons, "OK") << c.Call;
        EXPECT_EQ(answers.Left(), 0u) << c.Call;
        // A negative x marks the case without a place of its own, whose position is not checked.
        if (c.Place.x() >= 0) {
            EXPECT_EQ(place, c.Place) << c.Call;
        }
    }
}

TEST(DialogsBindings, ShowMessageFmtTakesOnlyAnArray)
{
    std::string shown;
    // The first action answers the one valid call. The second is a spare: should a wrong call
    // below show a dialog after all, it is closed at once and the count at the end fails, instead
    // of the test waiting for a user.
    TAnswers answers({[&](QWidget* w) {
                          shown = w->findChild<QLabel*>("Message")->text().toStdString();
                          Shot(w, "dialogs-message.png");
                          Click(w, "OK");
                      },
                      [&](QWidget* w) { Click(w, "OK"); }});
    // Not const, because the loop below assigns new results to the same two names through
    // std::tie.
    auto [output, error] = RunProgram("begin ShowMessageFmt('%s joined %d channels', ['Ann', 3]); Print('done'); end.");
    EXPECT_EQ(error, "");
    EXPECT_EQ(output, "done\n");
    EXPECT_EQ(shown, "Ann joined 3 channels");

    // None of these shows anything.
    const struct {
        // A whole number, a string, a Boolean and Null fail with one error, a fraction with
        // another. ['Ann'] is an array but leaves %d without a value. The last list has 34
        // elements and is refused for their number, though its first two would satisfy the format.
        const char* Params;
        const char* Error;
    } wrong[] = {
        {"3", "Type mistmatch"},
        {"'Ann'", "Type mistmatch"},
        {"True", "Type mistmatch"},
        {"Null", "Type mistmatch"},
        {"1.5", "Variant is not an array"},
        {"['Ann']", "Format '%s joined %d channels' invalid or incompatible with argument"},
        {"['Ann', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,"
         " 28, 29, 30, 31, 32, 33]",
         "Too many actual parameters"},
    };
    for (const auto& c : wrong) {
        std::tie(output, error) = RunProgram(std::string("begin ShowMessageFmt('%s joined %d channels', ") + c.Params +
                                      "); Print('shown'); end.");
        EXPECT_NE(error.find(c.Error), std::string::npos) << c.Params << ": " << error;
        // Print('shown') follows the call, so empty output proves that the script ended at the
        // error.
        EXPECT_EQ(output, "") << c.Params;
    }
    // The single dialog is the one from the valid call at the top.
    EXPECT_EQ(answers.Seen(), 1) << "a failed ShowMessageFmt showed a dialog";
}

TEST(DialogsBindings, InputQueryChangesTheVariableOnlyWhenConfirmed)
{
    // The script prints the type of V as well as its value, because the type shows whether V was
    // written: 3 is a whole number, 256 a string. Each block below runs the same text with a
    // different answer.
    const std::string program =
        "var V: Variant; Ok: Boolean;\nbegin\n  V := 42;\n  Ok := InputQuery('Nick', 'New nick:', V);\n"
        "  Print(Ok); Print(V); Print(VarType(V));\nend.";
    std::string offered;
    {
        TAnswers answers({[&](QWidget* w) {
            auto* box = qobject_cast<QInputDialog*>(w);
            offered = box->textValue().toStdString();
            box->reject();
        }});
        const auto [output, error] = RunProgram(program);
        EXPECT_EQ(error, "");
        // After a cancel V still has type 3, so not even its own text was written back.
        EXPECT_EQ(output, "False\n42\n3\n");
        EXPECT_EQ(offered, "42");
    }
    {
        TAnswers answers({[&](QWidget* w) {
            auto* box = qobject_cast<QInputDialog*>(w);
            box->setTextValue("Bea");
            Shot(box, "dialogs-input.png");
            box->accept();
        }});
        const auto [output, error] = RunProgram(program);
        EXPECT_EQ(error, "");
        // After a confirmation V holds the typed text and its type has changed to string.
        EXPECT_EQ(output, "True\nBea\n256\n");
    }
    {
        // Confirmed unchanged, the number comes back as its text.
        TAnswers answers({[&](QWidget* w) { qobject_cast<QInputDialog*>(w)->accept(); }});
        EXPECT_EQ(RunProgram(program).first, "True\n42\n256\n");
    }
    {
        TAnswers answers({[&](QWidget* w) {
                              auto* box = qobject_cast<QInputDialog*>(w);
                              EXPECT_EQ(box->windowTitle(), "Join");
                              EXPECT_EQ(box->labelText(), "Channel:");
                              box->setTextValue("#kelvarn");
                              static_cast<QDialog*>(box)->accept();
                          },
                          [&](QWidget* w) { qobject_cast<QInputDialog*>(w)->reject(); }});
        // InputBox gives no sign of a cancel: the confirmed call returns the typed text, the
        // cancelled one its default, '#help'.
        EXPECT_EQ(RunProgram("begin Print(InputBox('Join', 'Channel:', '#help'));"
                      " Print(InputBox('Join', 'Channel:', '#help')); end.")
                      .first,
                  "#kelvarn\n#help\n");
    }
}

TEST(DialogsBindings, OpenDialogListsEveryChosenFileAndSaveDialogAddsTheExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The files must exist, as the script sets ofFileMustExist; c.log is one that the dialog is
    // not asked for.
    for (const char* name : {"a.txt", "b.txt", "c.log"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::string folder = dir.path().toStdString();
    QStringList filters;
    TAnswers answers({[&](QWidget* w) {
                          auto* box = qobject_cast<QFileDialog*>(w);
                          ASSERT_NE(box, nullptr);
                          filters = box->nameFilters();
                          // FilterIndex counts from 1, so 2 selects the second pair, 'All|*.*',
                          // whose mask reaches Qt as "*".
                          EXPECT_EQ(box->selectedNameFilter(), "All (*)");
                          // ofAllowMultiSelect together with ofFileMustExist must arrive as the
                          // mode for several existing files.
                          EXPECT_EQ(box->fileMode(), QFileDialog::ExistingFiles);
                          // Quotes part the names when several are typed into Qt's own file
                          // dialog.
                          box->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.txt\" \"b.txt\"");
                          // QFileDialog makes accept() protected; through the QDialog base it is
                          // public, and the virtual call still reaches the override.
                          static_cast<QDialog*>(box)->accept();
                      },
                      [&](QWidget* w) {
                          auto* box = qobject_cast<QFileDialog*>(w);
                          EXPECT_EQ(box->acceptMode(), QFileDialog::AcceptSave);
                          EXPECT_EQ(box->windowTitle(), "Save As");
                          // Typed without an extension, so that DefaultExt 'txt' has to turn it
                          // into notes.txt.
                          box->findChild<QLineEdit*>("fileNameEdit")->setText("notes");
                          static_cast<QDialog*>(box)->accept();
                      },
                      [&](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); }});
    // D runs once and S twice, which matches the three answers in order. The last Execute is
    // cancelled after FileName was set to 'kept': it must give False and leave that name alone. In
    // between the script checks that a new save dialog's Options hold just ofHideReadOnly.
    const auto [output, error] = RunProgram(
        "var D: TOpenDialog; S: TSaveDialog; L: TStrings;\nbegin\n  D := TOpenDialog.Create(nil);\n"
        "  D.Filter := 'Text files|*.txt|All|*.*';\n  D.FilterIndex := 2;\n  D.InitialDir := '" + folder + "';\n"
        "  D.Options := [ofAllowMultiSelect, ofFileMustExist];\n  Print(D.Execute);\n  Print(D.Files.Count);\n"
        "  L := D.Files;\n  Print(ExtractFileName(L[0]) + ' ' + ExtractFileName(L[1]));\n"
        "  Print(ExtractFileName(D.FileName));\n  Print(D.FilterIndex);\n"
        "  S := TSaveDialog.Create(nil);\n  S.InitialDir := '" + folder + "';\n  S.DefaultExt := 'txt';\n"
        "  Print(S.Execute);\n  Print(ExtractFileName(S.FileName));\n  Print(S.Options = [ofHideReadOnly]);\n"
        "  S.FileName := 'kept';\n  Print(S.Execute);\n  Print(S.FileName);\n  D.Free;\n  S.Free;\nend.");
    EXPECT_EQ(error, "");
    EXPECT_EQ(output, "True\n2\na.txt b.txt\na.txt\n2\nTrue\nnotes.txt\nTrue\nFalse\nkept\n");
    // Each 'label|mask' pair becomes one Qt filter with the mask in brackets.
    EXPECT_EQ(filters, (QStringList{"Text files (*.txt)", "All (*)"}));
    EXPECT_EQ(answers.Left(), 0u);
}

TEST(DialogsBindings, FindAndReplaceWindowsFireTheirEventsWithoutBlocking)
{
    // The handlers print Options as bits: frDown 1, frFindNext 2,
    // frMatchCase 32, frReplace 512, frReplaceAll 1024.
    const std::string handlers =
        "var D: TFindDialog; R: TReplaceDialog;\n"
        "procedure Found(Sender: TObject);\nbegin\n"
        "  Print('find ' + D.FindText + ' ' + IntToStr(D.Options));\nend;\n"
        "procedure Replaced(Sender: TObject);\nbegin\n"
        "  Print('replace ' + R.FindText + ' by ' + R.ReplaceText + ' ' + IntToStr(R.Options));\n"
        "end;\n"
        "procedure Gone(Sender: TObject);\nbegin\n  D.Free;\n  Print('freed');\nend;\n";
    // No TAnswers is needed: Execute returns with the window open, and Press clicks in it while
    // the script goes on, so the handlers run inside the Press call. Handle is 0 before Execute,
    // not 0 while the window is open and 0 again after CloseDialog. D isn't freed at the end
    // because its handler Gone has done so, from within the dialog's own event.
    auto [output, error] = RunProgram(
        handlers +
        "begin\n  D := TFindDialog.Create(nil);\n  D.OnFind := Found;\n  D.FindText := 'nick';\n"
        "  Print(D.Handle = 0);\n  Print(D.Execute);\n  Print(D.Handle <> 0);\n"
        "  Press(D, 'FindButton', '');\n  Press(D, 'FindButton!', 'topic');\n"
        "  D.Options := [frHideUpDown];\n  D.CloseDialog;\n  Print(D.Handle = 0);\n"
        "  R := TReplaceDialog.Create(nil);\n  R.OnReplace := Replaced;\n  R.ReplaceText := 'Bea';\n"
        "  R.Execute;\n  Press(R, 'ReplaceButton', 'Ann');\n  Press(R, 'ReplaceAllButton', '');\n"
        "  D.OnFind := Gone;\n  D.Execute;\n  Press(D, 'FindButton', '');\n  R.Free;\nend.");
    EXPECT_EQ(error, "");
    // The numbers are sums of the bits above: 3 is frDown + frFindNext, 35 adds frMatchCase for
    // the "!", 513 is frDown + frReplace and 1025 frDown + frReplaceAll.
    EXPECT_EQ(output,
              "True\nTrue\nTrue\nfind nick 3\nfind topic 35\nTrue\nreplace Ann by Bea 513\nreplace Ann by Bea 1025\nfreed\n");

    // The windows as a user sees them.
    vcl::TFindDialog find;
    find.SetFindText("kelvarn");
    find.Execute();
    Shot(find.Form(), "dialogs-find.png");
    // Offscreen there may be no focus at all, which is accepted; if some widget has it, it must be
    // the find box.
    EXPECT_TRUE(find.Form()->FindEdit->hasFocus() || !QApplication::focusWidget());
    vcl::TReplaceDialog replace;
    // Options set before Execute must show in the window, here as a ticked "Match case".
    replace.SetOptions(vcl::Bit(vcl::frDown) | vcl::Bit(vcl::frMatchCase));
    replace.Execute();
    EXPECT_TRUE(replace.Form()->MatchCase->isChecked());
    EXPECT_FALSE(replace.Form()->FindButton->isEnabled()) << "nothing to find yet";
    Shot(replace.Form(), "dialogs-replace.png");
}

TEST(DialogsBindings, ColourFontAndPrintDialogsTakeAndGiveTheirSettings)
{
    QColor customShown;
    QString familyShown;
    int printFrom = 0, printTo = 0, copies = 0;
    // The answers follow the order of Execute calls in the script: colour confirmed, colour
    // cancelled, font, print and page setup confirmed. An added or moved Execute there needs the
    // same change here.
    TAnswers answers({[&](QWidget* w) {
                          auto* box = qobject_cast<QColorDialog*>(w);
                          ASSERT_NE(box, nullptr);
                          // Custom colours are a table shared by all of Qt's colour dialogs, so
                          // the script's entry can be read without the dialog.
                          customShown = QColorDialog::customColor(0);
                          // The script sees this as $00FF8040, because its colours hold blue,
                          // green and red from the high byte down.
                          box->setCurrentColor(QColor(0x40, 0x80, 0xFF));
                          box->accept();
                      },
                      [&](QWidget* w) { qobject_cast<QColorDialog*>(w)->reject(); },
                      [&](QWidget* w) {
                          auto* box = qobject_cast<QFontDialog*>(w);
                          ASSERT_NE(box, nullptr);
                          familyShown = box->currentFont().family();
                          QFont f("DejaVu Sans");
                          // Larger than the script's MaxFontSize of 12; with fdLimitSize set, the
                          // accepted font must come back with size 12.
                          f.setPointSize(15);
                          f.setBold(true);
                          box->setCurrentFont(f);
                          box->accept();
                      },
                      [&](QWidget* w) {
                          auto* box = qobject_cast<QPrintDialog*>(w);
                          ASSERT_NE(box, nullptr);
                          // Read before accepting, to show that the script's page range and copies
                          // reached the printer that the dialog works on.
                          printFrom = box->printer()->fromPage();
                          printTo = box->printer()->toPage();
                          copies = box->printer()->copyCount();
                          box->accept();
                      },
                      [&](QWidget* w) {
                          ASSERT_NE(qobject_cast<QPageSetupDialog*>(w), nullptr);
                          qobject_cast<QDialog*>(w)->accept();
                      }});
    const auto [output, error] = RunProgram(
        "var C: TColorDialog; F: TFontDialog; P: TPrintDialog; S: TPrinterSetupDialog;\nbegin\n"
        "  C := TColorDialog.Create(nil);\n  C.CustomColors.Add('ColorA=0000FF');\n  C.Color := $0000FF;\n"
        "  Print(C.Execute);\n  Print(C.Color = $00FF8040);\n  Print(C.CustomColors.Count);\n"
        "  Print(C.CustomColors.Values['ColorA']);\n  Print(C.Execute);\n  Print(C.Color = $00FF8040);\n"
        "  F := TFontDialog.Create(nil);\n  F.Font.Name := 'DejaVu Serif';\n  F.Options := [fdLimitSize];\n"
        "  F.MinFontSize := 8;\n  F.MaxFontSize := 12;\n  Print(F.Execute);\n"
        "  Print(F.Font.Name + ' ' + IntToStr(F.Font.Size));\n  Print(F.Font.Style = [fsBold]);\n"
        "  P := TPrintDialog.Create(nil);\n  P.Options := [poPageNums];\n  P.MinPage := 1;\n  P.MaxPage := 9;\n"
        "  P.FromPage := 2;\n  P.ToPage := 4;\n  P.Copies := 3;\n  P.PrintRange := prPageNums;\n  Print(P.Execute);\n"
        "  Print(P.Copies);\n  Print(P.PrintRange);\n"
        "  S := TPrinterSetupDialog.Create(nil);\n  Print(S.Execute);\n"
        "  C.Free;\n  F.Free;\n  P.Free;\n  S.Free;\nend.");
    EXPECT_EQ(error, "");
    // The 16 is the count of custom colours after the first Execute: one entry was added, and all
    // sixteen places come back. The False after it is the cancelled second Execute, after which
    // the colour is unchanged. The 2 is prPageNums.
    EXPECT_EQ(output, "True\nTrue\n16\n0000FF\nFalse\nTrue\nTrue\nDejaVu Sans 12\nTrue\nTrue\n3\n2\nTrue\n");
    // 'ColorA=0000FF' is written with blue first, so it means pure red.
    EXPECT_EQ(customShown, QColor(0xFF, 0, 0));
    EXPECT_EQ(familyShown, "DejaVu Serif");
    // Checks both ends at once: from 2 and to 4 give 2 * 10 + 4 = 24.
    EXPECT_EQ(printFrom * 10 + printTo, 24);
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(answers.Left(), 0u);
}

// Events of the client run while a modal dialog is open, and a script's
// handler may free the dialog then: Execute gives False and touches nothing.
TEST(DialogsBindings, ADialogFreedWhileItIsOpenEndsItsExecute)
{
    for (const char* cls : {"TOpenDialog", "TSaveDialog", "TColorDialog", "TFontDialog", "TPrintDialog",
                            "TPrinterSetupDialog"}) {
        // Taken before the dialog is created, so the comparison at the end shows that nothing of
        // it remains.
        const size_t before = rtl::LiveObjectCount();
        TAnswers answers({[&](QWidget* w) {
            // Destroys the script's dialog object while its Execute is still running. The window
            // is used once more on the next line, so it must outlive that object; its reject()
            // then ends the modal loop.
            delete rtl::FindObject(Remembered);
            qobject_cast<QDialog*>(w)->reject();
        }});
        // D has the common base type, so one script serves all six classes. It doesn't free D, as
        // the answer already has.
        const auto [output, error] = RunProgram(std::string("var D: TCommonDialog;\nbegin D := ") + cls +
                                                ".Create(nil); Remember(D); Print(D.Execute); Print('after'); end.");
        EXPECT_EQ(error, "") << cls;
        EXPECT_EQ(output, "False\nafter\n") << cls;
        EXPECT_EQ(answers.Left(), 0u) << cls;
        EXPECT_EQ(rtl::LiveObjectCount(), before) << cls;
    }
}

TEST(DialogsBindings, PositionsAreRecordsAndSubObjectsTakeOnlyTheirClass)
{
    // Assigned lists and fonts are copied: L and F are freed before the dialog's own are read. An
    // unset Position gives -1, and 120 * 1000 + 80 checks Left and Top in one number. Sets compare
    // equal whatever their order, and PrintRange is byte-sized, type 17. $00FF8040 prints as
    // 16744512. Message kinds 7 and 9 lie outside the enumeration.
    const struct {
        const char* Main;
        const char* Output;
        const char* Error;
    } cases[] = {
        {"var D: TFindDialog; P: TPoint;\nbegin D := TFindDialog.Create(nil); P := D.Position;"
         " Print(P.X); P := Point(120, 80); D.Position := P; Print(D.Left * 1000 + D.Top); D.Free; end.",
         "-1\n120080\n", ""},
        {"var D: TFindDialog;\nbegin D := TFindDialog.Create(nil); D.Position := 5; end.", "",
         "Record, object or class type required"},
        {"var D: TOpenDialog; L: TStringList;\nbegin D := TOpenDialog.Create(nil); L := TStringList.Create;"
         " L.Add('/tmp'); D.HistoryList := L; L.Free; Print(D.HistoryList.Count); D.Free; end.",
         "1\n", ""},
        {"var D: TOpenDialog;\nbegin D := TOpenDialog.Create(nil); D.HistoryList := D; end.", "",
         "Invalid class typecast"},
        {"var D: TFontDialog; F: TFont;\nbegin D := TFontDialog.Create(nil); F := TFont.Create; F.Name := 'Sans';"
         " F.Size := 14; D.Font := F; F.Free; Print(D.Font.Name + ' ' + IntToStr(D.Font.Size)); D.Free; end.",
         "Sans 14\n", ""},
        {"var D: TFontDialog;\nbegin D := TFontDialog.Create(nil); D.Font := nil; end.", "",
         "Cannot assign a nil to a TFont"},
        {"var D: TPrintDialog;\nbegin D := TPrintDialog.Create(nil); D.Options := [poPageNums, poSelection];"
         " Print(D.Options = [poSelection, poPageNums]); Print(D.Options = [poPageNums]); D.PrintRange := prPageNums;"
         " Print(D.PrintRange); Print(VarType(D.PrintRange)); D.Free; end.",
         "True\nFalse\n2\n17\n", ""},
        {"var C: TComponent; D: TColorDialog;\nbegin C := TComponent.Create(nil); D := TColorDialog.Create(C);"
         " D.Color := $00FF8040; Print(D.Color); C.Free; end.",
         "16744512\n", ""},
        {"begin MessageDlg('x', 7, [mbOK], 0); end.", "", "range check error"},
        {"var D: TObject;\nbegin D := CreateMessageDialog('x', mtWarning, [mbOK]); Print(D.ClassName); D.Free; end.",
         "TForm\n", ""},
        {"begin CreateMessageDialog('x', 9, [mbOK]); end.", "", "range check error"},
    };
    for (const auto& c : cases) {
        const auto [output, error] = RunProgram(c.Main);
        // Checked for failing scripts too: they must print nothing before their error.
        EXPECT_EQ(output, c.Output) << c.Main;
        // An empty Error means that the script must end without one; otherwise the text need only
        // occur somewhere in the message.
        if (*c.Error)
            EXPECT_NE(error.find(c.Error), std::string::npos) << c.Main << ": " << error;
        else
            EXPECT_EQ(error, "") << c.Main;
    }
}

} // namespace
