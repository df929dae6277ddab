/*
 * Carries nine switches and the choice of web browser between the profile and the page. The
 * browser is kept in browser_, where empty means the desktop's default, while shownDefault_ holds
 * only the text displayed for that default. ShowBrowser turns the two into label and icon, and
 * must run after either changes. When no browser is stored, LoadFromProfile draws the page at once
 * and asks the desktop, whose answer redraws it later through a callback.
 */
#include "dialogs/OpDisplayApplicationSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "platform/DefaultBrowser.h"
#include "rtl/Text.h"
#include "utils/SysImageList.h"

namespace {

// A label that shows its whole text ellipsised at the end to its width.
class TPathLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the full text apart from the shortened one on display; the tooltip gives the full
    // text.
    void SetPath(const QString& Path)
    {
        path_ = Path;
        setToolTip(Path);
        Elide();
    }
    // A fixed width of 20 keeps a long path from deciding how narrow the label may get; the height
    // still follows the font.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    // Cuts from path_, not from the text on display, so the label regains its letters when it
    // widens again.
    void Elide() { setText(fontMetrics().elidedText(path_, Qt::ElideRight, std::max(width(), 20))); }
    QString path_;
};

} // namespace

namespace {

// An empty Id means that the desktop named no browser, so the test is on Id and not on Name.
std::string Shown(const platform::TDesktopBrowser& Desktop)
{
    return Desktop.Id.empty() ? std::string("xdg-open") : Desktop.Name;
}

} // namespace

std::string DefaultBrowserPath() { return Shown(platform::DesktopDefaultBrowser()); }

TOpApplication::TOpApplication(QWidget* Owner) : TOptGeneral(Owner), Choosers(DesktopChoosers(this))
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* general = Group("General Options", g);
    CheckBox1 = Check(general, "CheckBox1", "&Strip All Text Codes");
    CheckBox2 = Check(general, "CheckBox2", "&Prefix Nicknames with Mode Symbol");
    CheckBox3 = Check(general, "CheckBox3", "&Show Server Ping Pong");
    CheckBox4 = Check(general, "CheckBox4", "Hide Server &Notices");
    CheckBox5 = Check(general, "CheckBox5", "&Hide All Actions");
    CheckBox6 = Check(general, "CheckBox6", "&Start New Queries Minimized");
    CheckBox7 = Check(general, "CheckBox7", "&Multi-line Edit Box");
    CheckBox8 = Check(general, "CheckBox8", "Hide Channel &Keys");
    int row = 0;
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8})
        g->addWidget(c, row++, 0);
    root->addWidget(general);

    QGroupBox* urls = Group("URLs", g);
    CheckBox9 = Check(urls, "CheckBox9", "Open URLs in New Window");
    Label1 = new QLabel(urls);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFixedSize(16, 16);
    Label2 = new TPathLabel(urls);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFrameShape(QFrame::StyledPanel);
    Label2->setFrameShadow(QFrame::Sunken);
    // With the width ignored, the length of the path has no say in the layout; column 1 stretches
    // and the label elides to what it gets.
    Label2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Button1 = Button(urls, "Button1", "Browse...");
    g->addWidget(CheckBox9, 0, 0, 1, 3);
    g->addWidget(Label(urls, "Use this Browser:", Button1), 1, 0, 1, 3);
    g->addWidget(Label1, 2, 0);
    g->addWidget(Label2, 2, 1);
    g->addWidget(Button1, 2, 2);
    g->setColumnStretch(1, 1);
    root->addWidget(urls);
    root->addStretch();

    connect(Button1, &QPushButton::clicked, this, [this] {
        // Starts at the chosen browser, or in /usr/bin/ while the desktop's default is in use.
        const std::string chosen = Choosers.File("Select Default Webbrowser",
                                                 "Application Files (*)|*",
                                                 browser_.empty() ? std::string("/usr/bin/") : browser_);
        if (chosen.empty())
            return;
        // Held in the page only; the profile learns of it in SaveToProfile.
        browser_ = chosen;
        ShowBrowser();
    });
}

void TOpApplication::ShowBrowser()
{
    // With neither a choice nor an answer from the desktop yet, the label is blank.
    const std::string shown = browser_.empty() ? shownDefault_ : browser_;
    // The cast holds because the constructor makes Label2 a TPathLabel; the two must change
    // together.
    static_cast<TPathLabel*>(Label2)->SetPath(rtl::ToQString(shown));
    // Without a chosen browser, the icon is the one looked up for an HTML file name.
    Label1->setPixmap(SystemImage(GetFileIconIndex(browser_.empty() ? std::string("browser.html") : browser_))
                          .pixmap(16, 16));
}

void TOpApplication::LoadFromProfile(TUserProfile& Profile)
{
    CheckBox1->setChecked(Profile.ReadKey(kStripAll));
    CheckBox2->setChecked(Profile.ReadKey(kUsePrefix));
    CheckBox3->setChecked(Profile.ReadKey(kPingPong));
    CheckBox4->setChecked(Profile.ReadKey(kIgnoresSNotices));
    CheckBox5->setChecked(Profile.ReadKey(kIgnoreActions));
    CheckBox6->setChecked(Profile.QueryMin());
    CheckBox7->setChecked(Profile.MultiLineEdit());
    CheckBox8->setChecked(Profile.ReadKey(kHideKey));
    CheckBox9->setChecked(Profile.ReadKey(kURLNewWindow));
    browser_ = Profile.ReadKey(kUrlsBrowser);
    ShowBrowser();
    // The desktop's answer comes when it comes; the dialog does not wait.
    if (browser_.empty())
        platform::QueryDesktopDefaultBrowser(this, [this](const platform::TDesktopBrowser& Desktop) {
            // Only the default's text changes here. If the user has picked a browser before the
            // answer arrives, browser_ is no longer empty and ShowBrowser goes on showing the
            // pick.
            shownDefault_ = Shown(Desktop);
            ShowBrowser();
        });
}

void TOpApplication::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kStripAll, CheckBox1->isChecked());
    Profile.WriteKey(kUsePrefix, CheckBox2->isChecked());
    Profile.WriteKey(kPingPong, CheckBox3->isChecked());
    Profile.WriteKey(kIgnoresSNotices, CheckBox4->isChecked());
    Profile.WriteKey(kIgnoreActions, CheckBox5->isChecked());
    Profile.WriteKey(kQueryMin, CheckBox6->isChecked());
    Profile.WriteKey(kMultiLineEdit, CheckBox7->isChecked());
    Profile.WriteKey(kHideKey, CheckBox8->isChecked());
    Profile.WriteKey(kURLNewWindow, CheckBox9->isChecked());
    // Only a browser the user chose is stored; empty is the desktop's.
    Profile.WriteKey(kUrlsBrowser, browser_);
}
