// Every options page in the main window's Options dialog, at the fonts this
// machine has (offscreen): no control overlaps a sibling or is cut by its
// parent, no text is cut, lists show their rows and columns, and the dialog
// keeps one size as pages are opened. Each page is saved as
// options-page-NN.png in the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "core/IRCCommands.h"
#include "dialogs/FramOptGeneralSource.h"
#include "dialogs/FrmAddFilterSource.h"
#include "dialogs/FrmNicklistFilterSource.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/FrmServerEditSource.h"
#include "support/ClientProcess.h"
#include "support/TestFiles.h"
#include "ui/KelvSwitchbar.h"
#include "ui/WindowTestSupport.h"

namespace {

using wintest::Settle;

// The object name where one is set, otherwise the class name, so a fault path such as "row
// 3/QLabel" still points somewhere for a control without a name.
std::string NameOf(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                   : w->objectName();
    return name.toStdString();
}

// One fault to a line, for the message of the tests' closing expectation; no faults give an empty
// string.
std::string Lines(const std::vector<std::string>& faults)
{
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    return all;
}

// The text of a control, mnemonics removed; empty for one without text.
QString TextOf(const QWidget* w)
{
    // Check boxes, radio buttons and push buttons all pass the first cast. The ampersand goes
    // because it is drawn as an underline and takes no width: "&Whois" is measured as "Whois".
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    return text.remove(QLatin1Char('&'));
}

// Whether W's text and its own parts fit W.
void CheckText(const QWidget* w, const std::string& path, std::vector<std::string>& faults)
{
    const QString text = TextOf(w);
    const int advance = w->fontMetrics().horizontalAdvance(text);
    int need = 0;
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        // A wrapped label may be narrower than its text on one line, so its height is compared
        // with what the text needs at the present width. An empty label has nothing to cut.
        if (text.isEmpty() || l->wordWrap()) {
            if (l->wordWrap() && l->height() < l->heightForWidth(l->width()))
                faults.push_back(path + ": wrapped text cut");
            return;
        }
        // Frame and margin lie on both sides of the text: 80 px of text, a frame of 1 and a margin
        // of 2 need 80 + 2 + 4 = 86 px.
        need = advance + 2 * l->frameWidth() + 2 * l->margin();
    } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        // The indicator stands beside the caption, so the size hint, which counts both, is used in
        // place of the bare text width.
        need = w->sizeHint().width();
    } else if (qobject_cast<const QPushButton*>(w) && !text.isEmpty()) {
        // The caption plus 6 px for the edges. A push button without text falls through to the
        // last branch and is not measured.
        need = advance + 6;
    } else if (auto* c = qobject_cast<const QComboBox*>(w)) {
        // Fixed entries are read whole; a box the user types in shows its
        // present text whole.
        int widest = c->fontMetrics().horizontalAdvance(c->currentText());
        // The editable test sits in the loop condition, so a box the user types in skips its
        // entries. For a fixed box with entries of 40, 95 and 60 px, widest ends at 95.
        for (int i = 0; !c->isEditable() && i < c->count(); ++i)
            widest = std::max(widest, c->fontMetrics().horizontalAdvance(c->itemText(i)));
        // The style works out the text field from this option, leaving out the arrow. initFrom
        // copies what any widget has, such as rectangle and font, so editable has to be set by
        // hand.
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        if (field.width() < widest)
            faults.push_back(path + ": text " + std::to_string(widest) + " px in a field of " +
                             std::to_string(field.width()));
        return;
    } else {
        return;
    }
    // Labels on one line, check boxes, radio buttons and captioned push buttons get this far; the
    // other kinds have returned above.
    if (w->width() < need)
        faults.push_back(path + ": text \"" + text.toStdString() + "\" needs " + std::to_string(need) +
                         " px, has " + std::to_string(w->width()));
    if (w->height() < w->fontMetrics().height())
        faults.push_back(path + ": lower than its text");
}

// A list short of its rows by less than one cuts the last row (a longer
// list scrolls); tree columns start inside the view.
void CheckView(const QAbstractItemView* v, const std::string& path, std::vector<std::string>& faults)
{
    // An empty list has no last row to look at, so it is left out here.
    if (auto* list = qobject_cast<const QListWidget*>(v); list && list->count() > 0) {
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        // The height of the first row stands for all rows.
        const int rows = list->count() * list->sizeHintForRow(0);
        // With 20 px rows in a view of 110 px, 6 rows (120 < 130) miss by less than a row, so the
        // last must be whole; 7 rows (140) are accepted as a list that scrolls.
        if (rows < list->viewport()->height() + list->sizeHintForRow(0) && !list->viewport()->rect().contains(last))
            faults.push_back(path + ": the last of " + std::to_string(list->count()) + " rows is cut");
        if (list->sizeHintForColumn(0) > list->viewport()->width())
            faults.push_back(path + ": rows wider than the list");
    }
    if (auto* tree = qobject_cast<const QTreeView*>(v); tree && !tree->isHeaderHidden()) {
        const QHeaderView* h = tree->header();
        // At least 20 px of a column must be in view: in a view 200 px wide a column starting at
        // 180 passes and one at 181 is a fault. Hidden sections are passed over.
        for (int i = 0; i < h->count(); ++i)
            if (!h->isSectionHidden(i) && h->sectionViewportPosition(i) + 20 > tree->viewport()->width())
                faults.push_back(path + ": column " + std::to_string(i) + " starts outside the view");
    }
}

// Walks the controls under W: each inside its parent, none over a sibling.
// Compound controls (spin boxes, combo boxes, scroll areas) are not entered.
void CheckChildren(const QWidget* w, const std::string& path, std::vector<std::string>& faults)
{
    std::vector<const QWidget*> kids;
    for (QObject* o : w->children()) {
        auto* kid = qobject_cast<QWidget*>(o);
        // Children also include layouts and other objects that are no widgets. Windows have screen
        // coordinates and cannot be compared with siblings, and names starting with "qt_" belong
        // to Qt's own inner parts. As invisible children are skipped, the caller must have shown
        // W, or nothing is checked.
        if (!kid || kid->isWindow() || !kid->isVisible() || kid->objectName().startsWith(QLatin1String("qt_")))
            continue;
        kids.push_back(kid);
    }
    for (size_t i = 0; i < kids.size(); ++i) {
        const QWidget* kid = kids[i];
        const std::string at = path + "/" + NameOf(kid);
        // A child's geometry is in its parent's coordinates, so it is held against rect(), which
        // starts at 0,0.
        if (!w->rect().contains(kid->geometry()))
            faults.push_back(at + ": cut by its parent");
        // Starting at i + 1 reports a pair once. Controls that merely touch do not intersect: one
        // covering x 0 to 9 and one starting at x 10 are fine.
        for (size_t j = i + 1; j < kids.size(); ++j)
            if (kid->geometry().intersects(kids[j]->geometry()))
                faults.push_back(at + ": overlaps " + NameOf(kids[j]));
        CheckText(kid, at, faults);
        if (auto* v = qobject_cast<const QAbstractItemView*>(kid))
            CheckView(v, at, faults);
        // The compound controls have had their own text or rows checked above; what lies inside
        // them is placed by Qt.
        if (!qobject_cast<const QAbstractScrollArea*>(kid) && !qobject_cast<const QAbstractSpinBox*>(kid) &&
            !qobject_cast<const QComboBox*>(kid))
            CheckChildren(kid, at, faults);
    }
}

class OptionsLayout : public ::testing::Test, public dialogtest::MainWindowWithOptions {
protected:
    // The data folder is filled before StartMain, which is pointed at it with -r. The profile
    // names the copied servers list, so the window works on that and not on the list in the source
    // data.
    void SetUp() override
    {
        kvtest::MarkFirstRunDone(root.path());
        const std::string servers = root.path().toStdString() + "/servers.dat";
        kvtest::WriteBytes(servers, kvtest::ReadBytes(std::string(KV_DATA_DIR) + "/servers.dat"));
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=tester\r\nserver=127.0.0.1\r\nport=1\r\n"
                              "[Perform]\r\nAutoConnect=0\r\n[ColorSet]\r\nTHEME=Factory Settings (High Colour)\r\n"
                              "[EXTRAS]\r\nServerList=" + servers + "\r\n");
        StartMain({"-r", root.path().toStdString(), "-noregister"});
    }
    // The windows are closed here, while the temporary folder still exists; it is deleted later,
    // with the fixture.
    void TearDown() override { CloseAll(); }

    QTemporaryDir root;
};

TEST_F(OptionsLayout, TheDialogKeepsOneSizeAsPagesAreOpened)
{
    TFrmOptionsHolder* d = Open(0);
    ASSERT_NE(d, nullptr);
    // The size with the first page open is the measure for the other pages and for the second
    // opening.
    const QSize first = d->size();
    for (int row = 0; row < OptionPageCount; ++row) {
        d->ListBox1->setCurrentRow(row);
        // A layout change takes effect through posted events, so the size is read after these have
        // run.
        Settle();
        EXPECT_EQ(d->width(), first.width()) << "row " << row;
        EXPECT_EQ(d->height(), first.height()) << "row " << row;
    }
    // Opened again the dialog has the same size.
    d->reject();
    Settle();
    // Another page than before, so the size may not depend on which page the dialog is opened
    // with.
    TFrmOptionsHolder* again = Open(16);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->width(), first.width());
    EXPECT_EQ(again->height(), first.height());
}

// At the desktop's usual font and at a large one.
class OptionsLayoutAtSize : public OptionsLayout, public ::testing::WithParamInterface<int> {
protected:
    // The font is set before the base class creates the main window, so the windows are built with
    // it. A parameter of 0 keeps the machine's own font.
    void SetUp() override
    {
        saved = QApplication::font();
        if (GetParam() > 0) {
            QFont large = saved;
            large.setPointSize(GetParam());
            QApplication::setFont(large);
        }
        OptionsLayout::SetUp();
    }
    // The application font holds for the whole process, so it is put back for the tests that
    // follow, after the windows are closed.
    void TearDown() override
    {
        OptionsLayout::TearDown();
        QApplication::setFont(saved);
    }
    QFont saved;
};

TEST_P(OptionsLayoutAtSize, NoControlOfAnyPageOverlapsAnotherOrIsCut)
{
    TFrmOptionsHolder* d = Open(0);
    ASSERT_NE(d, nullptr);
    // Faults are collected over all pages and both kinds of check, and reported together at the
    // end, so one run shows the whole list.
    std::vector<std::string> faults;
    for (int row = 0; row < OptionPageCount; ++row) {
        d->ListBox1->setCurrentRow(row);
        Settle();
        const std::string page = "row " + std::to_string(row);
        TOptGeneral* frame = d->Frame(row);
        ASSERT_NE(frame, nullptr) << page;
        // CheckChildren starts with the children of the page, so the page itself is held against
        // its holder here.
        if (!d->FrameHolder->rect().contains(frame->geometry()))
            faults.push_back(page + ": the page is cut by its holder");
        CheckChildren(frame, page, faults);
        // The header strip shows the title and the description whole, the
        // category list every row.
        CheckChildren(d->HeaderStrip, page + " header", faults);
        CheckChildren(d->LeftPanel, page + " categories", faults);
        const QRect last = d->ListBox1->visualItemRect(d->ListBox1->item(d->ListBox1->count() - 1));
        // Stricter than CheckView, which accepts a longer list that scrolls.
        if (!d->ListBox1->viewport()->rect().contains(last))
            faults.push_back(page + ": the category list scrolls");
        char name[32];
        // Row 3 gives "/options-page-03.png", or "/options-page-03-large.png" at the large font,
        // so the second run does not overwrite the pictures of the first.
        std::snprintf(name, sizeof name, "/options-page-%02d%s.png", row, GetParam() > 0 ? "-large" : "");
        EXPECT_TRUE(d->grab().save(QString::fromStdString(std::string(KV_BUILD_DIR) + name)));
        // A sample switch bar, painted by the grab, holds its captions.
        for (const TKelvSwitchbar* bar : frame->findChildren<TKelvSwitchbar*>())
            for (int i = 0; i < bar->List().Count(); ++i) {
                const TSwitchRect& r = bar->List()[i]->ButtonRect;
                const std::string at = page + "/" + NameOf(bar) + " button " + std::to_string(i);
                // The caption needs its font height and 4 px more: a font 15 px high asks for a
                // button of 19.
                if (r.Height() < bar->fontMetrics().height() + 4)
                    faults.push_back(at + ": lower than its caption");
                if (r.Bottom > bar->height())
                    faults.push_back(at + ": cut by the bar");
            }
    }
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

// The fixture runs twice: 0 leaves the font alone, 12 sets 12 points.
INSTANTIATE_TEST_SUITE_P(Fonts, OptionsLayoutAtSize, ::testing::Values(0, 12));

// The dialogs the pages open, shown alone in the application's font.
TEST(OptionsSubDialogs, NoControlOverlapsAnotherOrIsCut)
{
    std::vector<std::string> faults;
    // Functions and not dialogs, so a dialog is created in its own turn and deleted at the end of
    // it.
    const std::pair<const char*, std::function<QDialog*()>> dialogs[] = {
        {"server-edit", [] { return new TFrmServerEdit; }},
        {"network-edit", [] { return new TFrmNetworkEdit; }},
        {"add-filter", [] { return new TFrmAddFilter; }},
        {"nicklist-filter", [] { return new TFrmNicklistFilter; }},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QDialog> d(make());
        // Shown without a modal loop, so the test goes on at once; unless shown, its controls
        // would count as invisible and be skipped.
        d->show();
        Settle();
        CheckChildren(d.get(), name, faults);
        EXPECT_TRUE(d->grab().save(QString::fromStdString(std::string(KV_BUILD_DIR) + "/options-" + name + ".png")));
        d->reject();
    }
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

} // namespace
