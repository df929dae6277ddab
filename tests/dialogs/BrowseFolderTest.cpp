// The folder browser on the offscreen platform: the preselected folder,
// the OK button's rule, a typed name in the edit box, and its option bits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <string>

#include "dialogs/BrowseFolder.h"
#include "rtl/SysUtils.h"
#include "support/TestEnvironment.h"

namespace {

// Runs Act on the picker once it is up (from inside Execute's loop).
void WhenPickerShows(TBrowseFolder& browse, std::function<void(TFolderPicker*)> act)
{
    // Execute blocks until the picker closes, so this must be called before it. The timer polls
    // every 20 ms, serves one showing only and then frees itself; browse is held by reference and
    // must live until then.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &browse, act] {
        if (TFolderPicker* picker = browse.Picker(); picker && picker->isVisible()) {
            // Stopped before act runs, so an event loop inside act cannot start it a second time.
            // The timer is inside its own signal here, hence deleteLater and not delete.
            timer->stop();
            timer->deleteLater();
            act(picker);
        }
    });
    timer->start(20);
}

// Each test gets its own temporary folder with Music/Live in it, removed again with dir_. The
// order of the fields matters, as base_ is built from dir_ and deep_ from base_.
class BrowseFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deep_))); }
    QTemporaryDir dir_;
    std::string base_ = QDir::cleanPath(dir_.path()).toStdString();
    std::string deep_ = base_ + "/Music/Live";
};

TEST_F(BrowseFolder, AnExistingDirectoryIsPreselectedAndChosenWithOK)
{
    TBrowseFolder browse;
    browse.Directory = deep_;
    browse.Title = "Choose the download folder";
    int initialised = 0;
    std::string seen;
    browse.OnInitialized = [&](TBrowseFolder&, QWidget*) { ++initialised; };
    browse.OnSelectionChanged = [&](TBrowseFolder&, QWidget*, const std::string& d) { seen = d; };
    std::string selected, status, title;
    bool okEnabled = false;
    WhenPickerShows(browse, [&](TFolderPicker* p) {
        selected = p->SelectionPath();
        okEnabled = p->OKButton->isEnabled();
        status = p->StatusLabel ? p->StatusLabel->text().toStdString() : "none";
        title = p->TitleLabel->text().toStdString();
        QTest::mouseClick(p->OKButton, Qt::LeftButton);
    });
    ASSERT_TRUE(browse.Execute());
    EXPECT_EQ(selected, deep_);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(status, deep_);
    EXPECT_EQ(title, "Choose the download folder");
    EXPECT_EQ(initialised, 1);
    // The test selects nothing itself, so this call came from the preselection.
    EXPECT_EQ(seen, deep_);
    EXPECT_EQ(browse.Directory, deep_);
    EXPECT_EQ(browse.SelectedPath, deep_);
    EXPECT_EQ(browse.DisplayName, "Live");
}

TEST_F(BrowseFolder, AMissingDirectoryOpensWithoutSelection)
{
    TBrowseFolder browse;
    browse.Directory = base_ + "/gone";
    // The starting values are the opposite of what is expected, so the checks fail if the lambda
    // never runs.
    std::string selected = "?";
    bool okEnabled = true;
    WhenPickerShows(browse, [&](TFolderPicker* p) {
        selected = p->SelectionPath();
        okEnabled = p->OKButton->isEnabled();
        // Had the disabled button taken the click, Execute would return true.
        QTest::mouseClick(p->OKButton, Qt::LeftButton); // does nothing
        QTest::mouseClick(p->CancelButton, Qt::LeftButton);
    });
    EXPECT_FALSE(browse.Execute());
    EXPECT_EQ(selected, "");
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(browse.Directory, base_ + "/gone");
}

TEST_F(BrowseFolder, ATypedNameMustNameAFolder)
{
    TBrowseFolder browse;
    browse.Directory = base_ + "/Music";
    // Added to the default flags, not put in their place.
    browse.Flags |= BrowseFlag(bfEditBox);
    int failures = 0;
    bool stillOpen = false;
    WhenPickerShows(browse, [&](TFolderPicker* p) {
        ASSERT_NE(p->EditBox, nullptr);
        p->EditBox->setText(QStringLiteral("Mistyped"));
        QTest::mouseClick(p->OKButton, Qt::LeftButton); // no handler: stays open
        stillOpen = p->isVisible();
        // A relative name is resolved against the preselected folder: Music and "Live" give deep_,
        // while "Mistyped" names nothing there.
        p->EditBox->setText(QStringLiteral("Live"));
        QTest::mouseClick(p->OKButton, Qt::LeftButton);
    });
    ASSERT_TRUE(browse.Execute());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(browse.Directory, deep_);

    // A handler may close the picker: then nothing is chosen.
    browse.OnValidateFail = [&](TBrowseFolder&, QWidget*, bool& close) {
        ++failures;
        // The first failure leaves close false and the picker open; the second sets it to true.
        close = failures > 1;
    };
    // The helper serves one showing only, so it is set up again for the second Execute.
    WhenPickerShows(browse, [&](TFolderPicker* p) {
        p->EditBox->setText(QStringLiteral("/no/such/folder"));
        QTest::mouseClick(p->OKButton, Qt::LeftButton);
        stillOpen = p->isVisible();
        QTest::mouseClick(p->OKButton, Qt::LeftButton);
    });
    // The picker closes through the OK button, yet Execute reports false and Directory keeps the
    // result of the first run.
    EXPECT_FALSE(browse.Execute());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(browse.Directory, deep_);
}

TEST(BrowseFolderFlags, NewStyleOnlyWhereTheSystemHasIt)
{
    const TBrowseInfoFlagSet defaults = TBrowseFolder().Flags;
    // The second argument tells whether the system has the new dialog style. The defaults do not
    // ask for it, so it stays out even where it is available.
    EXPECT_EQ(BrowseShellFlags(defaults, true), BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_VALIDATE);
    const TBrowseInfoFlagSet newUI = BrowseFlag(bfUseNewUI) | BrowseFlag(bfEditBox);
    // The request for the new style is dropped without support, while the edit box stays.
    // BIF_VALIDATE is in the result although these flags do not ask for it.
    EXPECT_EQ(BrowseShellFlags(newUI, false), BIF_EDITBOX | BIF_VALIDATE);
    EXPECT_EQ(BrowseShellFlags(newUI, true), BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE);
    EXPECT_EQ(BrowseShellFlags(BrowseFlag(bfBrowseForPrinter) | BrowseFlag(bfBrowseForComputer), false),
              BIF_BROWSEFORPRINTER | BIF_BROWSEFORCOMPUTER | BIF_VALIDATE);
    EXPECT_EQ(TBrowseFolder().RootFolder, foDesktopExpanded);
    // Two different roots lead to the same path here.
    EXPECT_EQ(RootFolderPath(foDesktopExpanded), "/");
    EXPECT_EQ(RootFolderPath(foPrinters), "/");
    EXPECT_EQ(ShellFolderOf(foFonts), 20);
    EXPECT_EQ(ShellFolderOf(foDesktopExpanded), -1);
}

} // namespace
