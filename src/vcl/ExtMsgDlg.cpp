/*
 * Lays out a message dialog by hand from font measurements, runs it modally and returns the result
 * of the button that closed it. CreateExtMessageDialog fixes all sizes first, then places check
 * box, icon, text and buttons, and records in the form which button is the default and which one
 * Escape stands for. The form's timer, started when it is first shown, rewrites the default
 * button's caption and finally closes the dialog with that button's result. The check box state
 * goes through the global ExtMsgCheckState, which each new dialog overwrites, so a caller has to
 * read it before the next dialog is built.
 */
#include "vcl/ExtMsgDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>

#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "utils/ExtFuncs.h"
#include "utils/Version.h"

// Lives outside the form because ExtMessageDlgPosHelp deletes the form before its caller can look
// at the box.
bool ExtMsgCheckState = false;

// Indexed by TMsgDlgBtn, so the rows must stay in the order of that enum. Help carries mrNone
// because its button does not close the dialog.
const std::array<TMsgDlgButtonInfo, MsgDlgBtnCount> MsgDlgButtonInfo = {{
    {"Yes", "&Yes", mrYes},
    {"No", "&No", mrNo},
    {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},
    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore},
    {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},
}};

namespace {

// Scales a by b/c, rounded to the nearest for values that are not negative: MulDiv(50, 7, 4) is
// (350 + 2) / 4 = 88. A zero divisor gives 0.
int MulDiv(int a, int b, int c) { return c == 0 ? 0 : (a * b + c / 2) / c; }

bool Has(TMsgDlgButtons set, TMsgDlgBtn kind) { return (set & MsgBtn(kind)) != 0; }

QString Caption(TMsgDlgBtn kind) { return QString::fromLatin1(MsgDlgButtonInfo[kind].Caption); }

// The width of a kind's caption on one line, kept per font and kind.
int CaptionWidth(const QFont& font, TMsgDlgBtn kind)
{
    static std::map<std::pair<QString, int>, int> widths;
    const auto key = std::make_pair(font.key(), int(kind));
    auto it = widths.find(key);
    if (it != widths.end())
        return it->second;
    QString text = Caption(kind);
    // The ampersand only marks the shortcut letter and takes no room on the button, so it must not
    // be measured.
    text.remove(QLatin1Char('&'));
    const int w = QFontMetrics(font).horizontalAdvance(text);
    widths[key] = w;
    return w;
}

const char* TitleOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    // A null title makes the dialog use the application's display name.
    default:
        return nullptr;
    }
}

QStyle::StandardPixmap IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

QRect ScreenRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a fixed size keeps the text width and the centring computable.
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

} // namespace

TExtMessageForm::TExtMessageForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ExtMessageForm"));
    CountDownTimer = new QTimer(this);
    CountDownTimer->setInterval(1000);
    connect(CountDownTimer, &QTimer::timeout, this, [this] { CountDownTick(); });
}

// The end comes one tick after the display reaches zero. With a time of 2, the ticks show 1 and
// then 0, and the third finds elapsedMs_ at 2000 and closes the dialog, about three seconds after
// the start.
void TExtMessageForm::CountDownTick()
{
    if (elapsedMs_ < totalMs_) {
        elapsedMs_ += 1000;
        --secondsLeft_;
        if (countDownButton_)
            countDownButton_->setText(defaultCaption_ + QStringLiteral(" = ") + QString::number(secondsLeft_));
        return;
    }
    CountDownTimer->stop();
    done(defaultResult_);
}

void TExtMessageForm::reject()
{
    // Escape and the close box answer as the cancel kind's button.
    CountDownTimer->stop();
    // cancelResult_ stays mrCancel when none of the cancel candidates is among the buttons, so the
    // close box still has an answer.
    done(cancelResult_);
}

void TExtMessageForm::keyPressEvent(QKeyEvent* event)
{
    // With no Cancel, No or OK button there is nothing for Escape to stand for, so the key is
    // swallowed before QDialog can turn it into reject().
    if (event->key() == Qt::Key_Escape && !cancelButton_) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TExtMessageForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (defaultButton_)
        defaultButton_->setFocus();
    // A count-down runs only on a button that shows it.
    if (countDownButton_ && !started_) {
        // Remembered so that hiding and showing the dialog again does not start the timer a second
        // time.
        started_ = true;
        CountDownTimer->start();
    }
}

TExtMessageForm* CreateExtMessageDialog(const std::string& Msg, TMsgDlgType DlgType,
                                        TMsgDlgButtons Buttons, const TMsgDlgStruct& Opts)
{
    // Zero counts as a count-down too: the button shows 0 and the first tick answers. Only -1
    // means none.
    const int timeout = std::clamp(Opts.Timeout, -1, 256);
    const bool countDown = timeout != -1;
    auto* form = new TExtMessageForm;
    QFont font = QApplication::font("QMessageBox");
    if (!Opts.FontName.empty())
        font.setFamily(rtl::ToQString(Opts.FontName));
    form->setFont(font);
    form->setLayoutDirection(QApplication::layoutDirection());
    if (countDown) {
        form->secondsLeft_ = timeout;
        form->totalMs_ = timeout * 1000;
    }

    const QFontMetrics fm(font);
    // The average letter width and the font height serve as dialog units, a quarter of the width
    // across and an eighth of the height down, so the layout grows with the font. With avgW 7,
    // hMargin is (56 + 2) / 4 = 14.
    const int avgW = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const int avgH = fm.height();
    const int hMargin = MulDiv(8, avgW, 4);
    const int vMargin = MulDiv(8, avgH, 8);
    const int hSpacing = MulDiv(10, avgW, 4);
    const int vSpacing = MulDiv(10, avgH, 8);
    const int buttonHeight = MulDiv(14, avgH, 8);
    const int buttonSpacing = MulDiv(4, avgW, 4);
    int buttonWidth = MulDiv(50, avgW, 4);
    // Room for the longest suffix the default button will show. All buttons share one width, so
    // they all get it.
    if (countDown)
        buttonWidth += fm.horizontalAdvance(QStringLiteral(" = ") + QString::number(timeout));
    int shown = 0;
    for (int k = 0; k < MsgDlgBtnCount; ++k) {
        if (!Has(Buttons, TMsgDlgBtn(k)))
            continue;
        ++shown;
        buttonWidth = std::max(buttonWidth, CaptionWidth(font, TMsgDlgBtn(k)) + 8);
    }

    const QString text = rtl::ToQString(Msg);
    // The text wraps at half the screen's width; the rectangle that comes back is only as large as
    // the wrapped text needs and drives the rest of the layout.
    const QRect textRect = fm.boundingRect(QRect(0, 0, ScreenRect().width() / 2, 0),
                                           Qt::TextWordWrap | Qt::TextExpandTabs, text);
    const bool hasIcon = DlgType != mtCustom;
    const int iconTextWidth = hasIcon ? textRect.width() + hSpacing + 32 : textRect.width();
    const int iconTextHeight = hasIcon ? std::max(32, textRect.height()) : textRect.height();
    const int rowWidth = shown > 0 ? shown * buttonWidth + (shown - 1) * buttonSpacing : 0;
    const int clientWidth = std::max(iconTextWidth, rowWidth) + 2 * hMargin;
    int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
    const bool rtl = form->layoutDirection() == Qt::RightToLeft;
    // Positions are worked out from left to right and mirrored here. In a client 300 wide, an item
    // 32 wide at x 10 lands at 258 in a right-to-left layout.
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(rtl ? clientWidth - x - width : x, y, width, height);
    };

    if (Opts.ShowCheckBox) {
        ExtMsgCheckState = Opts.CheckBoxChecked;
        auto* box = new QCheckBox(rtl::ToQString(Opts.CheckBoxCaption), form);
        box->setObjectName(QStringLiteral("CheckBox"));
        box->setChecked(Opts.CheckBoxChecked);
        // The clicked signal comes from the user and not from setChecked, so the starting state is
        // stored separately above.
        QObject::connect(box, &QCheckBox::clicked, form, [box] { ExtMsgCheckState = box->isChecked(); });
        const int boxHeight = box->sizeHint().height();
        // The height has to grow before the box is placed, since the box is positioned from the
        // new bottom edge, and before the form's fixed size is set.
        clientHeight += boxHeight;
        place(box, 4, clientHeight - boxHeight - 4, clientWidth - 2 * hSpacing, boxHeight);
        form->CheckBox = box;
    } else {
        ExtMsgCheckState = false;
    }
    form->setFixedSize(clientWidth, clientHeight);
    const QRect screen = ScreenRect();
    form->move(screen.x() + (screen.width() - clientWidth) / 2, screen.y() + (screen.height() - clientHeight) / 2);
    const char* title = TitleOf(DlgType);
    form->setWindowTitle(title ? QString::fromLatin1(title) : QGuiApplication::applicationDisplayName());

    if (hasIcon) {
        form->Image = new QLabel(form);
        form->Image->setObjectName(QStringLiteral("Image"));
        form->Image->setPixmap(form->style()->standardIcon(IconOf(DlgType), nullptr, form).pixmap(32, 32));
        place(form->Image, hMargin, vMargin, 32, 32);
    }
    form->Message = new QLabel(text, form);
    form->Message->setObjectName(QStringLiteral("Message"));
    form->Message->setWordWrap(true);
    form->Message->setTextFormat(Qt::PlainText);
    // The text is aligned to the right end of the icon and text block, which leaves the icon and
    // its spacing on the left. Without an icon the two widths are equal and x is just hMargin.
    place(form->Message, iconTextWidth + hMargin - textRect.width(), vMargin, textRect.width(), textRect.height());

    TMsgDlgBtn defaultKind = Opts.DefaultButton < MsgDlgBtnCount ? TMsgDlgBtn(Opts.DefaultButton) : mbOK;
    // The caller's choice of default counts only with a time above 0. Otherwise the default is OK,
    // then Yes, then Retry. If the chosen kind is not shown, there is no default button, and so no
    // count-down either.
    if (!(countDown && timeout > 0))
        defaultKind = Has(Buttons, mbOK) ? mbOK : Has(Buttons, mbYes) ? mbYes : mbRetry;
    const TMsgDlgBtn cancelKind = Has(Buttons, mbCancel) ? mbCancel : Has(Buttons, mbNo) ? mbNo : mbOK;
    int x = (clientWidth - rowWidth) / 2;
    const int y = iconTextHeight + vMargin + vSpacing;
    for (int k = 0; k < MsgDlgBtnCount; ++k) {
        const TMsgDlgBtn kind = TMsgDlgBtn(k);
        if (!Has(Buttons, kind))
            continue;
        const TMsgDlgButtonInfo& info = MsgDlgButtonInfo[k];
        auto* button = new QPushButton(Caption(kind), form);
        button->setObjectName(QString::fromLatin1(info.Name));
        // With auto-default on, whichever button has the focus would become the default and take
        // Enter from the one chosen here.
        button->setAutoDefault(false);
        place(button, x, y, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        form->buttons_[k] = button;
        if (kind == mbHelp) {
            // The file name is read at the click, not now, because the caller sets it after the
            // form has been built.
            QObject::connect(button, &QPushButton::clicked, form, [form] {
                if (!form->HelpFileName.empty() && rtl::FileExists(form->HelpFileName))
                    OpenLocalFile(form->HelpFileName);
            });
        } else {
            const int result = info.Result;
            QObject::connect(button, &QPushButton::clicked, form, [form, result] {
                // Stopped first so that no later tick can call done() again with the default
                // result.
                form->CountDownTimer->stop();
                form->done(result);
            });
        }
        if (kind == defaultKind) {
            button->setDefault(true);
            form->defaultButton_ = button;
            if (countDown) {
                // The plain caption is kept because each tick rebuilds the whole text from it.
                form->defaultCaption_ = button->text();
                button->setText(form->defaultCaption_ + QStringLiteral(" = ") + QString::number(timeout));
                form->countDownButton_ = button;
                form->defaultResult_ = info.Result;
            }
        }
        if (kind == cancelKind) {
            form->cancelButton_ = button;
            form->cancelResult_ = info.Result;
        }
    }
    // The count-down button comes first in the tab order.
    if (form->countDownButton_)
        for (QPushButton* b : form->buttons_)
            if (b && b != form->countDownButton_)
                QWidget::setTabOrder(form->countDownButton_, b);
    if (hasIcon)
        QApplication::beep();
    return form;
}

int ExtMessageDlgPosHelp(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                         const TMsgDlgStruct& Opts, int HelpCtx, int X, int Y,
                         const std::string& HelpFileName)
{
    TExtMessageForm* form = CreateExtMessageDialog(Msg, DlgType, Buttons, Opts);
    form->HelpContext = HelpCtx;
    form->HelpFileName = HelpFileName;
    // The form is already centred, so a negative coordinate simply keeps the centred value on that
    // axis.
    if (X >= 0)
        form->move(X, form->y());
    if (Y >= 0)
        form->move(form->x(), Y);
    const int result = form->exec();
    delete form;
    return result;
}

int ExtMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                  const TMsgDlgStruct& Opts, int HelpCtx)
{
    return ExtMessageDlgPosHelp(Msg, DlgType, Buttons, Opts, HelpCtx, -1, -1, std::string());
}

bool ConfirmAskNextTime(const std::string& Msg, int Timeout, bool& AskNext)
{
    TMsgDlgStruct opts;
    opts.DefaultButton = mbNo;
    opts.Timeout = Timeout;
    opts.FontName = AppFontName;
    opts.ShowCheckBox = true;
    opts.CheckBoxChecked = AskNext;
    opts.CheckBoxCaption = "&Ask Next Time";
    const int answer = ExtMessageDlg(Msg, mtConfirmation, mbYesNo, opts, 0);
    // Read after the dialog has closed, and stored whichever way the question was answered,
    // including by the count-down.
    AskNext = ExtMsgCheckState;
    return answer == mrYes;
}
