// The DCC send dialog.
#include "ui/DCCSndDlg.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>

#include "core/ServerList.h"
#include "core/userprofile.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"

namespace {

// Used both in the filter list and to select from it, so the two texts cannot drift apart.
constexpr const char* AllFilesFilter = "All Files (*.*) (*)";

} // namespace

TDCCSendDialog::TDCCSendDialog(QWidget* parent) : QFileDialog(parent)
{
    setObjectName("DCCSendDialog");
    // The nick row is put into the grid of Qt's own dialog, which a native dialog would not show.
    // Set before layout() is used below.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle("DCC Send File");
    setDefaultSuffix("zip");
    setFileMode(QFileDialog::ExistingFiles);
    // Each name carries its patterns already: the dialog's own copy of them
    // stays hidden.
    setOption(QFileDialog::HideNameFilterDetails, true);
    setNameFilters({"Archive Files (*.zip; *.ace; *.arj; *.gz; *.cab; *.rar) (*.zip *.ace *.arj *.gz *.cab *.rar)",
                    "Sound Files (*.wav; *.mid; *.au; *.snd; *.mp3) (*.wav *.mid *.au *.snd *.mp3)",
                    "Movie Files (*.avi; *.divx; *.mpg; *.asf; *.viv; *.mov;*.ram) "
                    "(*.avi *.divx *.mpg *.asf *.viv *.mov *.ram)",
                    "Script Files (*.ops; *.pas; *.dfm) (*.ops *.pas *.dfm)",
                    "Text Files (*.txt; *.log) (*.txt *.log)",
                    "Image Files (*.jpg; *.bmp; *.png; *.gif; *.psd; *.tif) (*.jpg *.bmp *.png *.gif *.psd *.tif)",
                    AllFilesFilter});
    // Any file can be sent: the dialog opens on all of them.
    selectNameFilter(AllFilesFilter);
    setLabelText(QFileDialog::Accept, "Send");
    Label = new QLabel("Send To:", this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(246);
    Label->setBuddy(ComboBox1);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // Read once: adding the label makes the grid a row longer, and a second call would put the
        // box one row below its label.
        const int row = grid->rowCount();
        grid->addWidget(Label, row, 0);
        grid->addWidget(ComboBox1, row, 1);
    }
    // The signal also comes when code changes the box. While FillNicks runs, the first item added
    // becomes the current text and would overwrite SendToNick, hence filling_.
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (!t.isEmpty() && !filling_)
            SendToNick = rtl::FromQString(t);
    });
}

void TDCCSendDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // Filled at the first show and not in the constructor, because ProfileFile and SendToNick are
    // set in between. A later show keeps the list and what was typed.
    if (!filled_)
        FillNicks();
}

void TDCCSendDialog::FillNicks()
{
    std::vector<std::string> nicks;
    if (!ProfileFile.empty() && QFile::exists(rtl::ToQString(ProfileFile))) {
        rtl::TIniFile ini(ProfileFile);
        rtl::TStringList values;
        ini.ReadSectionValues("DCCFileNicks", values);
        for (int i = 0; i < values.Count(); ++i) {
            const std::string& line = values[i];
            // The nick is the value after the first "=": "0=Bob" gives "Bob". A line without "="
            // gives an empty nick and is skipped.
            const size_t eq = line.find('=');
            const std::string nick = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            // The preset nick is left out here and added once below in its own spelling: stored
            // "Bob" and "Al" with the preset "bob" become "Al" and "bob".
            if (!nick.empty() && !rtl::SameText(nick, SendToNick))
                nicks.push_back(nick);
        }
    }
    if (!SendToNick.empty())
        nicks.push_back(SendToNick);
    std::sort(nicks.begin(), nicks.end(),
              [](const std::string& a, const std::string& b) { return rtl::CompareText(a, b) < 0; });
    filled_ = true;
    filling_ = true;
    ComboBox1->clear();
    for (const std::string& n : nicks)
        ComboBox1->addItem(rtl::ToQString(n));
    // Without a preset nick findText gives -1, which undoes the selection Qt made when the first
    // item was added; the edit text is then set to empty.
    ComboBox1->setCurrentIndex(ComboBox1->findText(rtl::ToQString(SendToNick), Qt::MatchExactly));
    if (ComboBox1->currentIndex() < 0)
        ComboBox1->setEditText(rtl::ToQString(SendToNick));
    filling_ = false;
}

void TDCCSendDialog::StoreNicks()
{
    if (ProfileFile.empty())
        return;
    rtl::TIniFile ini(ProfileFile);
    // Erased first, or a list that is now shorter would leave old numbers behind.
    ini.EraseSection("DCCFileNicks");
    // Lives past the loop so that a typed nick takes the next free number: three items use 0 to 2,
    // the typed one gets 3.
    int n = 0;
    for (; n < ComboBox1->count(); ++n)
        ini.WriteString("DCCFileNicks", std::to_string(n), rtl::FromQString(ComboBox1->itemText(n)));
    const QString typed = ComboBox1->currentText();
    if (!typed.isEmpty() && ComboBox1->findText(typed, Qt::MatchExactly) < 0)
        ini.WriteString("DCCFileNicks", std::to_string(n), rtl::FromQString(typed));
}

std::vector<std::string> TDCCSendDialog::Files() const
{
    std::vector<std::string> r;
    for (const QString& f : selectedFiles())
        r.push_back(rtl::FromQString(f));
    return r;
}

void TDCCSendDialog::accept()
{
    if (ComboBox1->currentText().trimmed().isEmpty()) {
        if (!NickRequired) {
            NickRequired = new QMessageBox(QMessageBox::Information, "Nickname Required",
                                           "Please enter a nickname in the \"Send To\" field", QMessageBox::Ok, this);
            NickRequired->setAttribute(Qt::WA_DeleteOnClose);
        }
        NickRequired->open();
        return;
    }
    // Reached only with a nick that is more than blanks; without this call the dialog stays open.
    QFileDialog::accept();
}

// QDialog ends accepting and rejecting alike through here, so the nicks are stored on Cancel too.
// They are written before the base call sends the signals that report the result.
void TDCCSendDialog::done(int Result)
{
    StoreNicks();
    QFileDialog::done(Result);
}

void ShowDccSendDialog(TServer* Server, const std::string& Nick)
{
    if (!Server)
        return;
    auto* dialog = new TDCCSendDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Both fields must be set before open(), since the first showEvent builds the nick list from
    // them.
    if (TUserProfile* p = Server->GetProfile())
        dialog->ProfileFile = p->GetFileName();
    dialog->SendToNick = Nick;
    // The dialog does not block, so the server may be gone when it is accepted. The handle is kept
    // instead of the pointer and looked up again then.
    const int32_t id = Server->Handle();
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, id] {
        TServer* s = AllServers ? AllServers->FindServer(id) : nullptr;
        if (!s)
            return;
        // SendToNick has followed the edits of the box, so this is the nick chosen last, not the
        // preset one.
        for (const std::string& f : dialog->Files())
            s->OfferDccSend(dialog->SendToNick, f);
    });
    dialog->open();
}
