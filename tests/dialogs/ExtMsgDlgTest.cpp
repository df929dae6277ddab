// The message dialog with count-down and check box, built and run on the
// offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "vcl/ExtMsgDlg.h"

namespace {

// Builds message dialogs and checks their count-down, their default and Escape buttons, the check
// box and the layout. Build takes ownership of the raw pointer from CreateExtMessageDialog and
// does not run the dialog, so the tests tick or click it themselves and read result(); one test
// runs ExtMessageDlg with its real timer. ExtMsgCheckState is shared by all these dialogs:
// building one sets or clears it and clicking the box changes it, so the order of building
// matters.
std::unique_ptr<TExtMessageForm> Build(TMsgDlgButtons buttons, const TMsgDlgStruct& opts,
                                       const std::string& msg = "Load the script?")
{
    return std::unique_ptr<TExtMessageForm>(CreateExtMessageDialog(msg, mtConfirmation, buttons, opts));
}

TEST(ExtMsgDlg, CountDownShowsEverySecondAndAnswersWithTheDefault)
{
    TMsgDlgStruct opts;
    opts.DefaultButton = mbNo;
    opts.Timeout = 360; // counted as 256
    auto form = Build(mbYesNo, opts);
    QPushButton* no = form->Button(mbNo);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(form->CountDownButton(), no);
    EXPECT_TRUE(no->isDefault());
    EXPECT_FALSE(form->Button(mbYes)->isDefault());
    EXPECT_EQ(no->text(), QStringLiteral("&No = 256"));
    EXPECT_EQ(form->Button(mbYes)->text(), QStringLiteral("&Yes"));
    EXPECT_LT(form->Button(mbYes)->x(), no->x());
    // The caption starts at 256, so these 256 ticks show 255 down to 0. Reaching 0 does not answer
    // yet: the result must still be mrNone after the loop.
    for (int left = 255; left >= 0; --left) {
        form->CountDownTick();
        ASSERT_EQ(no->text(), QStringLiteral("&No = ") + QString::number(left));
    }
    EXPECT_EQ(form->result(), mrNone);
    form->CountDownTick(); // the 257th tick answers
    EXPECT_EQ(form->result(), mrNo);
    EXPECT_FALSE(form->CountDownTimer->isActive());
}

TEST(ExtMsgDlg, ZeroSecondsAnswersWithTheStandardDefaultAfterOneSecond)
{
    TMsgDlgStruct opts;
    opts.DefaultButton = mbNo; // needs a count-down of more than 0 seconds
    opts.Timeout = 0;
    QString caption;
    // ExtMessageDlg blocks until it is answered, so the caption is read by a timer firing inside
    // its loop. 200 ms is well before the first one-second tick.
    QTimer::singleShot(200, [&] {
        if (auto* form = qobject_cast<TExtMessageForm*>(QApplication::activeModalWidget()))
            caption = form->Button(mbYes)->text();
    });
    QElapsedTimer clock;
    clock.start();
    const int result = ExtMessageDlg("Go on?", mtConfirmation, mbYesNo, opts, 0);
    // With a Timeout of 0 the mbNo in DefaultButton is passed over, and Yes, the standard default
    // of a Yes/No dialog, answers.
    EXPECT_EQ(result, mrYes);
    EXPECT_EQ(caption, QStringLiteral("&Yes = 0"));
    // The bound is below 1000 ms because Qt's coarse timers may fire up to 5 percent early.
    EXPECT_GE(clock.elapsed(), 900);
}

TEST(ExtMsgDlg, WithoutCountDownTheDefaultButtonFieldIsNotUsed)
{
    TMsgDlgStruct opts;
    opts.DefaultButton = mbNo;
    // Timeout is left at its initial value, which means no count-down: no button carries a number
    // and CountDownButton() is null.
    auto form = Build(mbYesNo, opts);
    EXPECT_TRUE(form->Button(mbYes)->isDefault());
    EXPECT_EQ(form->CountDownButton(), nullptr);
    EXPECT_EQ(form->Button(mbNo)->text(), QStringLiteral("&No"));
    // Escape answers as the cancel kind: No without a Cancel button.
    form->show();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(form->result(), mrNo);

    // OK wins over Yes; Retry over nothing; Cancel answers Escape.
    auto ok = Build(MsgBtn(mbYes) | MsgBtn(mbOK) | MsgBtn(mbCancel), TMsgDlgStruct());
    EXPECT_TRUE(ok->Button(mbOK)->isDefault());
    auto retry = Build(MsgBtn(mbAbort) | MsgBtn(mbRetry) | MsgBtn(mbIgnore), TMsgDlgStruct());
    EXPECT_TRUE(retry->Button(mbRetry)->isDefault());
    // Asking for a button that was not built gives null, so callers must check before using it.
    EXPECT_EQ(retry->Button(mbNoToAll), nullptr);
    ok->show();
    QTest::keyClick(ok.get(), Qt::Key_Escape);
    EXPECT_EQ(ok->result(), mrCancel);
}

TEST(ExtMsgDlg, TheCheckBoxStateIsKeptForTheCaller)
{
    TMsgDlgStruct opts;
    opts.ShowCheckBox = true;
    opts.CheckBoxChecked = true;
    opts.CheckBoxCaption = "Do not ask again";
    auto form = Build(mbYesNo, opts);
    ASSERT_NE(form->CheckBox, nullptr);
    // Building the dialog already copies CheckBoxChecked into the shared state, before it is shown
    // or clicked.
    EXPECT_TRUE(ExtMsgCheckState);
    EXPECT_EQ(form->CheckBox->text(), QStringLiteral("Do not ask again"));
    form->show();
    QTest::mouseClick(form->CheckBox, Qt::LeftButton);
    EXPECT_FALSE(ExtMsgCheckState);
    QTest::mouseClick(form->CheckBox, Qt::LeftButton);
    EXPECT_TRUE(ExtMsgCheckState);
    // Below the buttons, inside the dialog.
    EXPECT_GT(form->CheckBox->y(), form->Button(mbYes)->geometry().bottom());
    EXPECT_LE(form->CheckBox->geometry().bottom(), form->height());
    QTest::mouseClick(form->Button(mbNo), Qt::LeftButton);
    EXPECT_EQ(form->result(), mrNo);
    // Answering No leaves the state as the box had it; the caller reads it after the dialog
    // closes.
    EXPECT_TRUE(ExtMsgCheckState);

    // A dialog without a check box clears the state.
    auto plain = Build(MsgBtn(mbOK), TMsgDlgStruct());
    EXPECT_EQ(plain->CheckBox, nullptr);
    // A caller that needs the earlier answer must therefore read it before building another
    // dialog.
    EXPECT_FALSE(ExtMsgCheckState);
}

TEST(ExtMsgDlg, LongTextWrapsWithinHalfTheScreen)
{
    std::string words;
    for (int i = 0; i < 80; ++i)
        words += "word ";
    auto form = Build(MsgBtn(mbOK), TMsgDlgStruct(), words);
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const QFontMetrics fm(form->font());
    EXPECT_LE(form->Message->width(), half);
    // Taller than two lines of the font, which shows that the 400 characters were wrapped and not
    // just cut at the width limit.
    EXPECT_GT(form->Message->height(), 2 * fm.height());
    EXPECT_LE(form->width(), half + 32 + 200);
    EXPECT_GE(form->Message->x(), form->Image->geometry().right());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Confirm"));
    EXPECT_EQ(form->Image->objectName(), QStringLiteral("Image"));
    // The buttons' row is centred.
    QPushButton* ok = form->Button(mbOK);
    // The tolerance of 1 covers the halves lost in the two integer divisions.
    EXPECT_NEAR(ok->x() + ok->width() / 2, form->width() / 2, 1);
}

} // namespace
