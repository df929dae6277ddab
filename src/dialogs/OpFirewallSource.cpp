/*
 * Edits the SOCKS settings and the way the own IP address is found, and carries both between the
 * profile and the page. EnablingRule derives from the check box and radio buttons which fields can
 * be used; it runs after a user's click and at the end of a load. Disabling a field does not clear
 * it, and SaveToProfile writes the disabled ones too, so host and login survive while the firewall
 * is off.
 */
#include "dialogs/OpFirewallSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "utils/ExtFuncs.h"

namespace {

// Serves both the Default button and a port field that holds no number.
constexpr int32_t kDefaultSocksPort = 1080;

} // namespace

TOpFirewall::TOpFirewall(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* socks = Group("Socks Firewall", g);
    CheckBox1 = Check(socks, "CheckBox1", "Use Socks Firewall");
    RadioButton1 = Radio(socks, "RadioButton1", "Firewall is Socks &4");
    RadioButton3 = Radio(socks, "RadioButton3", "Firewall is Socks 4&a");
    RadioButton2 = Radio(socks, "RadioButton2", "Firewall is Socks &5");
    OneOf({RadioButton1, RadioButton3, RadioButton2});
    Edit1 = Edit(socks, "Edit1");
    Edit4 = Edit(socks, "Edit4");
    Edit2 = Edit(socks, "Edit2");
    Edit3 = Edit(socks, "Edit3");
    Edit3->setEchoMode(QLineEdit::Password);
    Button1 = Button(socks, "Button1", "&Default");
    hostLabel_ = Label(socks, "&Hostname:", Edit1);
    portLabel_ = Label(socks, "P&ort:", Edit4);
    userLabel_ = Label(socks, "&User ID:", Edit2);
    passLabel_ = Label(socks, "&Password:", Edit3);
    g->addWidget(CheckBox1, 0, 0, 1, 4);
    g->addWidget(RadioButton1, 1, 0, 1, 4);
    g->addWidget(RadioButton3, 2, 0, 1, 4);
    g->addWidget(RadioButton2, 3, 0, 1, 4);
    g->addWidget(hostLabel_, 4, 0);
    g->addWidget(Edit1, 4, 1, 1, 3);
    g->addWidget(portLabel_, 5, 0);
    g->addWidget(Edit4, 5, 1);
    g->addWidget(Button1, 5, 2);
    g->addWidget(userLabel_, 6, 0);
    g->addWidget(Edit2, 6, 1, 1, 3);
    g->addWidget(passLabel_, 7, 0);
    g->addWidget(Edit3, 7, 1, 1, 3);
    g->setColumnStretch(3, 1);
    root->addWidget(socks);

    QGroupBox* address = Group("IP Address", g);
    RadioButton6 = Radio(address, "RadioButton6", "&Local Lookup");
    RadioButton5 = Radio(address, "RadioButton5", "&Server Lookup");
    RadioButton4 = Radio(address, "RadioButton4", "&Specify IP:");
    OneOf({RadioButton6, RadioButton5, RadioButton4});
    // Checked beforehand because LoadFromProfile leaves the selection alone when the stored number
    // matches none of the three.
    RadioButton6->setChecked(true);
    Edit5 = Edit(address, "Edit5");
    g->addWidget(RadioButton6, 0, 0);
    g->addWidget(RadioButton5, 1, 0);
    g->addWidget(RadioButton4, 2, 0);
    g->addWidget(Edit5, 2, 1);
    root->addWidget(address);
    root->addStretch();

    // The clicked signal answers the user only, not setChecked, so code that changes these buttons
    // must call EnablingRule itself, as LoadFromProfile does.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { EnablingRule(); });
    for (QRadioButton* r : {RadioButton1, RadioButton3, RadioButton2, RadioButton6, RadioButton5, RadioButton4})
        connect(r, &QRadioButton::clicked, this, [this] { EnablingRule(); });
    connect(Button1, &QPushButton::clicked, this,
            [this] { Edit4->setText(rtl::ToQString(rtl::IntToStr(kDefaultSocksPort))); });
}

void TOpFirewall::EnablingRule()
{
    const bool socks = CheckBox1->isChecked();
    SetControlsEnabled({RadioButton1, RadioButton3, RadioButton2, Edit1, Edit4, hostLabel_, portLabel_, Button1},
                       socks);
    // User ID and password open for SOCKS 4a and 5 but stay closed for 4, and for all three while
    // the firewall is off.
    const bool login = socks && (RadioButton2->isChecked() || RadioButton3->isChecked());
    SetControlsEnabled({Edit2, Edit3, userLabel_, passLabel_}, login);
    // The address field depends on its own radio button alone, not on the firewall switch.
    SetControlEnabled(Edit5, RadioButton4->isChecked());
}

void TOpFirewall::LoadFromProfile(TUserProfile& Profile)
{
    // The number 45 stands for SOCKS 4a and 4 for SOCKS 4; any other value selects SOCKS 5.
    const int32_t protocol = Profile.SockProtocol();
    (protocol == 4 ? RadioButton1 : protocol == 45 ? RadioButton3 : RadioButton2)->setChecked(true);
    Edit1->setText(rtl::ToQString(Profile.SockHost()));
    Edit2->setText(rtl::ToQString(Profile.SockID()));
    Edit3->setText(rtl::ToQString(Profile.SockPass()));
    Edit4->setText(rtl::ToQString(rtl::IntToStr(Profile.SockPort())));
    Edit5->setText(rtl::ToQString(Profile.ReadKey(kIPSpecify)));
    // 0 server, 1 local, 2 specified; another value keeps the local look-up.
    CheckRadio({RadioButton5, RadioButton6, RadioButton4}, Profile.ReadKey(kServerIP));
    CheckBox1->setChecked(Profile.UseSocks());
    // Must follow the settings above, since it reads the check box and both radio groups.
    EnablingRule();
}

void TOpFirewall::SaveToProfile(TUserProfile& Profile)
{
    // The same numbers as on loading, with 5 written when neither of the first two buttons is
    // checked.
    Profile.WriteKey(kSockProtocol, RadioButton1->isChecked() ? 4 : RadioButton3->isChecked() ? 45 : 5);
    Profile.WriteKey(kSockHost, rtl::FromQString(Edit1->text()));
    Profile.WriteKey(kSockID, rtl::FromQString(Edit2->text()));
    Profile.WriteKey(kSockPass, rtl::FromQString(Edit3->text()));
    // A port that is no number at all is the default port; a number that
    // is no port is refused.
    const std::string port = rtl::Trim(rtl::FromQString(Edit4->text()));
    // "abc" is stored as 1080, while "70000" is a number and goes to FieldInteger, whose limits it
    // exceeds. The check also applies with the firewall off. Protocol, host, user ID and password
    // have already gone to WriteKey by then; the address settings and the firewall switch come
    // after it.
    Profile.WriteKey(kSockPort, IsInteger(port) ? FieldInteger(Edit4, "Socks Port", 1, 65535) : kDefaultSocksPort);
    Profile.WriteKey(kIPSpecify, rtl::FromQString(Edit5->text()));
    // The numbers follow the list order in LoadFromProfile, not the order on screen: server is 0
    // although local stands first.
    Profile.WriteKey(kServerIP, RadioButton5->isChecked() ? 0 : RadioButton6->isChecked() ? 1 : 2);
    Profile.WriteKey(kUseSocks, CheckBox1->isChecked());
}
