/*
 * Builds the about dialog once in the constructor, with the credits and the picture label hidden,
 * and refreshes on each show whatever can vary. showEvent joins the code word, picks the font,
 * writes the version texts and moves the dialog over its parent. Typed characters then go from
 * keyPressEvent to FormKeyPress, which counts in next_ how much of the code word has been matched
 * and shows the picture once it is complete.
 */
#include "dialogs/FrmAboutSource.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "rtl/Text.h"
#include "utils/Version.h"

namespace {

// The code word, kept in three pieces.
constexpr const char* CodePiece1 = "kel";
constexpr const char* CodePiece2 = "varni";
constexpr const char* CodePiece3 = "rc";

// Click focus keeps Tab from stopping at the memo, while a click still raises the focus event that
// eventFilter answers.
QPlainTextEdit* Memo(const char* name, QWidget* parent)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setContextMenuPolicy(Qt::NoContextMenu);
    m->setFocusPolicy(Qt::ClickFocus);
    return m;
}

// Paints the picture, so no image resource is needed. FormKeyPress repeats the size of 360 by 48
// when it places the hidden label, so both must change together.
QPixmap Banner()
{
    QPixmap p(360, 48);
    QPainter g(&p);
    QLinearGradient grad(0, 0, 360, 0);
    grad.setColorAt(0, QColor(0x1f, 0x3a, 0x68));
    grad.setColorAt(1, QColor(0x4a, 0x7c, 0xc0));
    g.fillRect(p.rect(), grad);
    g.setPen(Qt::white);
    QFont f = g.font();
    f.setPointSize(16);
    f.setBold(true);
    g.setFont(f);
    g.drawText(p.rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Kelvarn"));
    return p;
}

} // namespace

TFrmAbout::TFrmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmAbout"));
    setWindowTitle(QStringLiteral("About Kelvarn"));
    auto* column = new QVBoxLayout(this);
    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setPixmap(Banner());
    column->addWidget(banner);
    auto* row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Kelvarn Version"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label4 = new QLabel(QStringLiteral("(Build 0)"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    row->addWidget(Label1);
    row->addSpacing(6);
    row->addWidget(Label4);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(new QLabel(QStringLiteral("Copyright the Kelvarn developers."), this));
    column->addWidget(new QLabel(QStringLiteral("For everyone who keeps a channel alive."), this));
    column->addWidget(new QLabel(QStringLiteral("With contributions from many users."), this));
    Button2 = new QPushButton(QStringLiteral("More Information"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    column->addWidget(Button2, 0, Qt::AlignLeft);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* credits = new QVBoxLayout(Panel1);
    credits->setContentsMargins(0, 0, 0, 0);
    credits->addWidget(new QLabel(QStringLiteral("Special Thanks to the Following People:"), Panel1));
    Memo1 = Memo("Memo1", Panel1);
    Memo1->setPlainText(QStringLiteral("The testers of every release\nThe translators\nThe people of #Kelvarn"));
    credits->addWidget(Memo1);
    Panel1->hide();
    column->addWidget(Panel1);
    Memo2 = Memo("Memo2", this);
    Memo2->setFrameShape(QFrame::NoFrame);
    Memo2->setPlainText(QStringLiteral("This program is provided as it is, without any warranty. "
                                       "Use it on the networks you chat on according to their rules."));
    // The text area takes the button colour, so that the frameless notice reads as part of the
    // dialog and not as an input field.
    QPalette pal = Memo2->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    Memo2->setPalette(pal);
    Memo2->setMaximumHeight(60);
    column->addWidget(Memo2);
    // Stays out of the column: it floats above the other widgets, and FormKeyPress sets its
    // geometry.
    pnlEgg = new QLabel(this);
    pnlEgg->setObjectName(QStringLiteral("pnlEgg"));
    static_cast<QLabel*>(pnlEgg)->setPixmap(Banner());
    pnlEgg->hide();
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    column->addWidget(Button1, 0, Qt::AlignRight);
    // OK gives the same result as Escape, so a caller can't tell the two apart.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    // Works one way: nothing here hides the credits again, so they are still open when the same
    // dialog is shown later.
    connect(Button2, &QPushButton::clicked, this, [this] {
        Panel1->show();
        Button2->hide();
    });
    // Comes after Button1 is made, because the filter uses it.
    for (QWidget* w : {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Memo2)})
        w->installEventFilter(this);
}

void TFrmAbout::ShowVersion(const std::string& FileVersion)
{
    if (FileVersion.empty()) {
        Label1->setText(QStringLiteral("Kelvarn Version 1.0"));
        return;
    }
    // In "1.40.0.1013" the dots are found at 1 and 4, and substr(0, 4) gives "1.40". With fewer
    // than two dots second is npos, and the whole text is shown.
    const size_t first = FileVersion.find('.');
    const size_t second = first == std::string::npos ? first : FileVersion.find('.', first + 1);
    Label1->setText(rtl::ToQString("Kelvarn Version " + FileVersion.substr(0, second)));
    std::string build;
    // When VersionPart throws, build is still empty and the label reads "(Build )"; the dialog
    // opens all the same.
    try {
        build = VersionPart(FileVersion, 3);
    } catch (...) {
    }
    Label4->setText(rtl::ToQString("(Build " + build + ")"));
}

void TFrmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    codeWord_ = std::string(CodePiece1) + CodePiece2 + CodePiece3;
    QFont bold = Label1->font();
    bold.setBold(true);
    // Qt would replace a family that is not installed with some other one, so the dialog keeps its
    // own font in that case.
    if (!AppFontName.empty() && QFontDatabase::families().contains(rtl::ToQString(AppFontName))) {
        QFont f = font();
        f.setFamily(rtl::ToQString(AppFontName));
        setFont(f);
        bold.setFamily(f.family());
    }
    Label1->setFont(bold);
    ShowVersion(GetFileVersion());
    Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A code word left half typed is forgotten at the next show.
    next_ = 0;
    // Centres over the parent: for a parent of 800 x 600 at (100, 100) and a dialog of 400 x 300,
    // (499, 399) minus (199, 149) puts it at (300, 250).
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
}

// Matches one character at a time and is case sensitive. A wrong key sets next_ back to 0 and is
// not tried as a first letter itself, so after "kk" the word has to start afresh.
void TFrmAbout::FormKeyPress(char Key)
{
    if (codeWord_.empty())
        codeWord_ = std::string(CodePiece1) + CodePiece2 + CodePiece3;
    if (next_ < codeWord_.size() && Key == codeWord_[next_]) {
        if (next_ + 1 == codeWord_.size()) {
            // Centred by hand, as no layout does it: a dialog 400 wide gives x = 20. raise() lifts
            // it above the widgets it covers.
            pnlEgg->setGeometry((width() - 360) / 2, (height() - 48) / 2, 360, 48);
            pnlEgg->show();
            pnlEgg->raise();
            next_ = 0;
        } else {
            pnlEgg->hide();
            ++next_;
        }
        return;
    }
    pnlEgg->hide();
    next_ = 0;
}

void TFrmAbout::keyPressEvent(QKeyEvent* event)
{
    // Keys without a single printable ASCII character, such as Shift, Escape or Enter, neither
    // advance nor reset the match. Each key still goes on to QDialog, which closes on Escape.
    const QString text = event->text();
    if (text.size() == 1 && text[0].unicode() < 0x80 && text[0].isPrint())
        FormKeyPress(char(text[0].unicode()));
    QDialog::keyPressEvent(event);
}

// Needs no test of watched, since the constructor installs it on the two memos alone.
bool TFrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Entering either memo hands the focus to OK.
    if (event->type() == QEvent::FocusIn)
        Button1->setFocus();
    return QDialog::eventFilter(watched, event);
}
