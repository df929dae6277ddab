/*
 * Runs a modal folder tree dialog and hands the result back through the component that opened it.
 * Execute turns Flags and RootFolder into picker bits and a start path, then runs a TFolderPicker
 * on the stack that holds a reference to its TBrowseFolder. While it is open, the picker writes
 * SelectedPath and calls the owner's handlers; Execute fills in Directory, DisplayName and
 * ImageIndex only after a confirmed choice. SelectionPath turns the tree's selection into a path
 * for the OK button, the handlers, Accept and NewFolder.
 */
#include "dialogs/BrowseFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/SystemVersion.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/MainWindowServices.h"
#include "utils/ExtFuncs.h"
#include "utils/SysImageList.h"

namespace {

// Marks a root without a shell number; RootFolderPath then skips the lookup and falls back to "/".
constexpr int kNoFolder = -1;

// The shell folder numbers of the roots, in enumeration order.
constexpr int kShellFolders[] = {0, kNoFolder, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21};

// The newer picker style: Windows 2000/XP, or our own picker, which has it
// on every system that is not Windows.
bool NewStyleAvailable()
{
    platform::TOSVersionInfo info;
    return !platform::QueryWindowsVersion(info) || platform::GetWindowsVersion() == 4;
}

// cleanPath works on the text alone: "/home//a/../b" becomes "/home/b" without a look at the disk.
std::string Clean(const QString& path) { return rtl::FromQString(QDir::cleanPath(path)); }

} // namespace

int ShellFolderOf(TSHFolders Folder)
{
    // The table is indexed by the enum value, so both must keep the same order and length.
    // foTemplates is 17, the last of 18 entries, and a larger value gives kNoFolder instead of a
    // read past the end. The numbers jump after index 11: foDesktopDirectory is 12 but maps to 16.
    return Folder <= foTemplates ? kShellFolders[Folder] : kNoFolder;
}

std::string RootFolderPath(TSHFolders Folder)
{
    const int id = ShellFolderOf(Folder);
    std::string path;
    if (id != kNoFolder)
        GetSpecialFolderPath(id, path);
    // path is still empty when no lookup was made, so both that case and a folder that does not
    // exist end at "/".
    if (path.empty() || !rtl::DirectoryExists(path))
        return "/";
    return path;
}

uint32_t BrowseShellFlags(TBrowseInfoFlagSet Flags, bool NewStyle)
{
    // Indexed by TBrowseInfoFlags, so the order follows the enum and not the bit values: bfEditBox
    // is 6 and gives 0x0010, while bfBrowseForComputer is 4 and gives 0x1000.
    static constexpr uint32_t bits[] = {BIF_RETURNONLYFSDIRS, BIF_DONTGOBELOWDOMAIN, BIF_STATUSTEXT,
                                        BIF_RETURNFSANCESTORS, BIF_BROWSEFORCOMPUTER, BIF_BROWSEFORPRINTER,
                                        BIF_EDITBOX};
    uint32_t r = BIF_VALIDATE;
    // Stops at bfEditBox because bfUseNewUI has no table entry and depends on NewStyle as well.
    for (int f = bfFileSysDirsOnly; f <= bfEditBox; ++f)
        if (Flags & BrowseFlag(TBrowseInfoFlags(f)))
            r |= bits[f];
    // For example, bfFileSysDirsOnly, bfStatusText, bfEditBox and bfUseNewUI together give 0x75
    // with NewStyle and 0x35 without it.
    if ((Flags & BrowseFlag(bfUseNewUI)) && NewStyle)
        r |= BIF_NEWDIALOGSTYLE;
    return r;
}

// ---- the picker -------------------------------------------------------------------

TFolderPicker::TFolderPicker(TBrowseFolder& Owner, uint32_t ShellFlags, const std::string& Root,
                             QWidget* parent)
    : QDialog(parent), owner_(Owner), flags_(ShellFlags)
{
    setObjectName(QStringLiteral("FolderPicker"));
    setWindowTitle(QStringLiteral("Browse for Folder"));
    auto* root = new QVBoxLayout(this);
    TitleLabel = new QLabel(rtl::ToQString(Owner.Title), this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setWordWrap(true);
    root->addWidget(TitleLabel);
    if (flags_ & BIF_STATUSTEXT) {
        StatusLabel = new QLabel(this);
        StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
        root->addWidget(StatusLabel);
    }
    Model = new QFileSystemModel(this);
    Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // Read-only blocks renaming and moving in the tree. NewFolder is not affected, as it creates
    // folders through QDir.
    Model->setReadOnly(true);
    const QString rootPath = rtl::ToQString(Root);
    // This makes the model load and watch the folder but does not limit what a view shows;
    // setRootIndex below does that.
    Model->setRootPath(rootPath);
    Tree = new QTreeView(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setModel(Model);
    Tree->setRootIndex(Model->index(rootPath));
    Tree->setHeaderHidden(true);
    for (int c = 1; c < Model->columnCount(); ++c)
        Tree->hideColumn(c);
    root->addWidget(Tree, 1);
    if (flags_ & BIF_EDITBOX) {
        EditBox = new QLineEdit(this);
        EditBox->setObjectName(QStringLiteral("EditBox"));
        root->addWidget(EditBox);
    }
    auto* buttons = new QHBoxLayout;
    root->addLayout(buttons);
    const bool newStyle = (flags_ & BIF_NEWDIALOGSTYLE) != 0;
    if (newStyle) {
        NewFolderButton = new QPushButton(QStringLiteral("&Make New Folder"), this);
        NewFolderButton->setObjectName(QStringLiteral("NewFolderButton"));
        buttons->addWidget(NewFolderButton);
        connect(NewFolderButton, &QPushButton::clicked, this, [this] { rtl::Application.Guard([&] { NewFolder(); }); });
    }
    buttons->addStretch();
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    connect(OKButton, &QPushButton::clicked, this, [this] { rtl::Application.Guard([&] { Accept(); }); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // setModel installs the view's selection model, so this connection has to come after it or it
    // would miss the selections made in the tree.
    connect(Tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { rtl::Application.Guard([&] { SelectionChanged(); }); });
    resize(320, 360);
    if (newStyle)
        setSizeGripEnabled(true);
    else
        setFixedSize(size());
}

std::string TFolderPicker::SelectionPath() const
{
    // The selected folder: a view that takes the focus makes its first row
    // current without selecting it.
    const QModelIndexList rows = Tree->selectionModel()->selectedRows();
    const QModelIndex index = rows.isEmpty() ? QModelIndex() : rows.first();
    if (!index.isValid() || !Model->isDir(index))
        return std::string();
    return Clean(Model->filePath(index));
}

bool TFolderPicker::SelectFolder(const std::string& Path)
{
    const QFileInfo info(rtl::ToQString(Path));
    if (Path.empty() || !info.isDir())
        return false;
    // The model is asked with an absolute path, so a relative Path is first resolved against the
    // working directory.
    const QModelIndex index = Model->index(info.absoluteFilePath());
    if (!index.isValid())
        return false;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        Tree->expand(p);
    // Making the row current also selects it. A new selection therefore runs SelectionChanged
    // before this method returns, which enables OK and reports the folder to the owner.
    Tree->setCurrentIndex(index);
    Tree->scrollTo(index);
    return true;
}

void TFolderPicker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, but the setup belongs to the first time only. The flag
    // is set before the call so that a show event during a handler does not start it again.
    if (!initialised_) {
        initialised_ = true;
        rtl::Application.Guard([&] { Initialised(); });
    }
}

void TFolderPicker::Initialised()
{
    // Preselecting comes first, so OnSelectionChanged may be called before OnInitialized, whose
    // handler finds the starting folder already selected.
    if (rtl::DirectoryExists(owner_.Directory))
        SelectFolder(owner_.Directory);
    if (owner_.OnInitialized)
        owner_.OnInitialized(owner_, this);
}

void TFolderPicker::SelectionChanged()
{
    const std::string path = SelectionPath();
    OKButton->setEnabled(!path.empty());
    // Losing the selection only disables OK; SelectedPath and the status line keep the last
    // folder.
    if (path.empty())
        return;
    // Stored before the handler is called, so a handler that reads Sender.SelectedPath sees the
    // same folder as its Directory argument.
    owner_.SelectedPath = path;
    if (StatusLabel)
        StatusLabel->setText(rtl::ToQString(path));
    if (owner_.OnSelectionChanged)
        owner_.OnSelectionChanged(owner_, this, path);
}

void TFolderPicker::Accept()
{
    std::string path = SelectionPath();
    const QString typed = EditBox ? EditBox->text().trimmed() : QString();
    if (!typed.isEmpty()) {
        // A typed name: absolute, or below the selection.
        const QString candidate = QDir::isAbsolutePath(typed) ? typed
                                                              : rtl::ToQString(path.empty() ? std::string("/") : path) +
                                                                    QLatin1Char('/') + typed;
        // With /home/a selected and "docs/" typed, candidate is "/home/a/docs/" and path becomes
        // "/home/a/docs". A valid typed name wins over the tree's selection.
        if (QFileInfo(candidate).isDir()) {
            path = Clean(candidate);
        } else {
            // Starts false, so without a handler the dialog stays open for another try. Either way
            // the method returns without setting chosen_.
            bool close = false;
            if (owner_.OnValidateFail)
                owner_.OnValidateFail(owner_, this, close);
            if (close)
                reject();
            return;
        }
    }
    if (path.empty())
        return;
    // The only place that sets chosen_, so ChosenPath stays empty after Cancel or a closed window.
    chosen_ = path;
    accept();
}

void TFolderPicker::NewFolder()
{
    // With nothing selected, the new folder goes directly below the picker's root.
    const std::string parent = SelectionPath().empty() ? rtl::FromQString(Model->rootPath()) : SelectionPath();
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Make New Folder"), QStringLiteral("Name:"),
                                               QLineEdit::Normal, QStringLiteral("New Folder"), &ok);
    const std::string safe = MakeSafeFileName(rtl::FromQString(name));
    if (!ok || safe.empty())
        return;
    QDir dir(rtl::ToQString(parent));
    if (dir.mkdir(rtl::ToQString(safe)))
        SelectFolder(rtl::FromQString(dir.filePath(rtl::ToQString(safe))));
}

// ---- the component ------------------------------------------------------------------

TBrowseFolder::TBrowseFolder(QObject* Owner) : QObject(Owner) {}

uint32_t TBrowseFolder::ShellFlags() const { return BrowseShellFlags(Flags, NewStyleAvailable()); }

QWidget* TBrowseFolder::OwnerWidget() const
{
    // The first match wins: OwnerWindow, then a parent that is a widget, then the main window.
    // OwnerWindow is a QPointer, so a destroyed window reads as null and the next choice is tried.
    if (OwnerWindow)
        return OwnerWindow;
    if (auto* w = qobject_cast<QWidget*>(parent()))
        return w;
    return MainWindowServices() ? MainWindowServices()->Window() : nullptr;
}

bool TBrowseFolder::Execute()
{
    TFolderPicker picker(*this, ShellFlags(), RootFolderPath(RootFolder), OwnerWidget());
    picker_ = &picker;
    const bool chosen = picker.exec() == QDialog::Accepted && !picker.ChosenPath().empty();
    picker_ = nullptr;
    // Directory keeps its old value here, but SelectedPath may already hold a folder the user
    // browsed to before cancelling.
    if (!chosen)
        return false;
    Directory = picker.ChosenPath();
    // A typed name can differ from the last folder selected in the tree, so SelectedPath is
    // brought into line with the result.
    SelectedPath = Directory;
    DisplayName = rtl::ExtractFileName(Directory);
    ImageIndex = GetFileIconIndex("");
    return true;
}
