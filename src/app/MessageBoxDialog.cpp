/*
 * Translates the system's message box flags into a QMessageBox and its result back into the
 * system's answer numbers. The low hex digit of the flags picks the buttons, the next the icon and
 * the third the default button. Show adds the buttons in table order and keeps each with its
 * answer, so that the pressed button can be matched after the modal run.
 */
#include "app/MessageBoxDialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

#include "rtl/Text.h"

namespace {

enum : int32_t { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The buttons of each button set, with their answers, in the system's order.
std::vector<std::pair<QMessageBox::StandardButton, int32_t>> ButtonsOf(uint32_t type)
{
    switch (type) {
    case 1: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case 2: return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case 3: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case 4: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case 5: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    // An unknown set still gives one button, so the list is never empty and size() - 1 in Show
    // cannot wrap.
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(uint32_t icon)
{
    switch (icon) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

int32_t TMessageBoxDialog::Show(int32_t, const std::string& text, const std::string& caption, uint32_t flags)
{
    QMessageBox box(IconOf(flags & 0xF0), rtl::ToQString(caption), rtl::ToQString(text));
    const auto buttons = ButtonsOf(flags & 0xF);
    std::vector<std::pair<QAbstractButton*, int32_t>> answers;
    for (const auto& [button, answer] : buttons)
        answers.emplace_back(box.addButton(button), answer);
    // The index is limited to the last button. Flags 0x124 give a question with Yes and No and
    // index 1, so No is the default; index 2 would also end at No.
    const size_t defaultIndex = std::min<size_t>((flags & 0xF00) >> 8, answers.size() - 1);
    box.setDefaultButton(static_cast<QPushButton*>(answers[defaultIndex].first));
    // Closing the box answers as its cancel button, or as its only button.
    int32_t closed = answers.size() == 1 ? answers[0].second : IDCANCEL;
    box.exec();
    for (const auto& [button, answer] : answers)
        if (box.clickedButton() == button)
            return answer;
    return closed;
}
