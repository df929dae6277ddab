// The message box scripts reach, shown on the offscreen platform and
// answered by clicking its buttons.
#include "app/MessageBoxDialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "dialogs/DialogTestSupport.h"

namespace {

// One row of the table: the flags passed to Show, how the box is answered, and what must be seen
// and returned.
struct Answer {
    uint32_t Flags;
    QMessageBox::StandardButton Click;  // NoButton: close the box instead
    int32_t Expected;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButton Default;
};

TEST(MessageBoxDialog, ShowsTheButtonsAndIconOfItsFlagsAndAnswersTheirNumbers)
{
    // The low digit picks the buttons, the next one the icon, and 0x100 or 0x200 moves the default
    // to the second or third button. So 0x03 | 0x20 | 0x200 has a question icon and Cancel as
    // default, and clicking No returns 7. The last two rows close the box: with Retry and Cancel
    // that returns 2, with OK alone 1.
    const Answer cases[] = {
        {0x00, QMessageBox::Ok, 1, QMessageBox::NoIcon, QMessageBox::Ok},
        {0x01 | 0x100, QMessageBox::Cancel, 2, QMessageBox::NoIcon, QMessageBox::Cancel},
        {0x02 | 0x10, QMessageBox::Retry, 4, QMessageBox::Critical, QMessageBox::Abort},
        {0x03 | 0x20 | 0x200, QMessageBox::No, 7, QMessageBox::Question, QMessageBox::Cancel},
        {0x04 | 0x30, QMessageBox::Yes, 6, QMessageBox::Warning, QMessageBox::Yes},
        {0x05 | 0x40, QMessageBox::NoButton, 2, QMessageBox::Information, QMessageBox::Retry},
        {0x00 | 0x40, QMessageBox::NoButton, 1, QMessageBox::Information, QMessageBox::Ok},
    };
    for (const Answer& c : cases) {
        // Copied out while the box is up, as the checks run after Show returns.
        QString seenText, seenTitle;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QMessageBox::StandardButton seenDefault = QMessageBox::NoButton;
        // Set up before Show, which returns only once the box is answered.
        dialogtest::WhenModal<QMessageBox>([&](QMessageBox* box) {
            seenText = box->text();
            seenTitle = box->windowTitle();
            seenIcon = box->icon();
            seenDefault = box->standardButton(box->defaultButton());
            if (c.Click == QMessageBox::NoButton)
                box->reject();
            else
                box->button(c.Click)->click();
        });
        TMessageBoxDialog dialog;
        EXPECT_EQ(dialog.Show(0, "Delete \xE2\x80\x9Cit\xE2\x80\x9D?", "Kelvarn", c.Flags), c.Expected) << c.Flags;
        // The escapes are UTF-8 bytes for curly quotes, so a Latin-1 conversion would fail here.
        EXPECT_EQ(seenText, QString::fromUtf8("Delete \xE2\x80\x9Cit\xE2\x80\x9D?"));
        EXPECT_EQ(seenTitle, QStringLiteral("Kelvarn"));
        EXPECT_EQ(seenIcon, c.Icon) << c.Flags;
        EXPECT_EQ(seenDefault, c.Default) << c.Flags;
    }
}

} // namespace
