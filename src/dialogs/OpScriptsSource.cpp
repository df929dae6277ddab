/*
 * Offers script settings and a list of plug-ins, which take effect at different times. The script
 * fields are read from the profile and written back only on saving, which may also load the
 * script. Plug-in changes act at once on the engine: adding a file registers and loads it, and a
 * mouse release in the list queues a pass that brings each plug-in into line with its tick and
 * notes the unticked ones in the profile's file. Rows and engine records are matched by record id,
 * and without an engine the list stays empty.
 */
#include "dialogs/OpScriptsSource.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include "core/ExtensionServices.h"
#include "core/userprofile.h"
#include "extension/ExtensionHosts.h"
#include "extension/kelvPluginEngine.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/MainWindowServices.h"
#include "utils/Global.h"
#include "vcl/ExtMsgDlg.h"

namespace {

// The ini section that holds the file names of the unticked plug-ins.
constexpr const char* UnloadPlugsSection = "UnloadPlugs";

// The row of a record: its file name, its plug-in's name, its state; the
// record's id is kept with the row.
QTreeWidgetItem* PluginRow(const TPluginRec& Rec)
{
    // Made without a parent; the tree takes ownership when the row is added to it.
    auto* row = new QTreeWidgetItem;
    row->setText(0, rtl::ToQString(rtl::ExtractFileName(Rec.FileName)));
    row->setText(1, rtl::ToQString(Rec.Info.Name));
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Rec.Loaded ? Qt::Checked : Qt::Unchecked);
    // The tree sorts its rows, so a row's position says nothing about the record's index in the
    // engine.
    row->setData(0, Qt::UserRole, Rec.Id());
    return row;
}

// Folder A and B the same (one trailing separator ignored).
bool SameFolder(const std::string& A, const std::string& B)
{
    return rtl::ExcludeTrailingPathDelimiter(rtl::ExpandFileName(A)) ==
           rtl::ExcludeTrailingPathDelimiter(rtl::ExpandFileName(B));
}

} // namespace

TOpScripts::TOpScripts(QWidget* Owner)
    : TOptGeneral(Owner), PluginFolder(::PluginsFolder), Choosers(DesktopChoosers(this))
{
    // Engine may be null, with no main window or no extension hosts, so the methods below test it
    // before use.
    if (TMainWindowServices* main = MainWindowServices()) {
        Engine = ExtensionHosts() ? ExtensionHosts()->PluginEngine() : nullptr;
        Places = DesktopShellPlaces(main->Params());
    } else {
        Places = DesktopShellPlaces({});
    }
    // Held as a replaceable function; callers test that it is set before calling it.
    ShowError = [](const std::string& Text) { ExtMessageDlg(Text, mtError, MsgBtn(mbOK), TMsgDlgStruct{}, 0); };

    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* scripts = Group("&Scripts", g);
    CheckBox9 = Check(scripts, "CheckBox9", "&Enable Scripting");
    CheckBox8 = Check(scripts, "CheckBox8", "&Warn When Loading Scripts");
    RzButtonEdit1 = Edit(scripts, "RzButtonEdit1");
    ScriptBrowse = Button(scripts, "ScriptBrowse", "Browse...");
    RzButtonEdit2 = Edit(scripts, "RzButtonEdit2");
    EditorBrowse = Button(scripts, "EditorBrowse", "Browse...");
    // No program: scripts open in the desktop's text editor.
    RzButtonEdit2->setPlaceholderText(QStringLiteral("the desktop's text editor (xdg-open)"));
    ScriptLabel = Label(scripts, "&Script:", RzButtonEdit1);
    g->addWidget(CheckBox9, 0, 0, 1, 3);
    g->addWidget(CheckBox8, 1, 0, 1, 3);
    g->addWidget(ScriptLabel, 2, 0);
    g->addWidget(RzButtonEdit1, 2, 1);
    g->addWidget(ScriptBrowse, 2, 2);
    g->addWidget(Label(scripts, "&Editor:", RzButtonEdit2), 3, 0);
    g->addWidget(RzButtonEdit2, 3, 1);
    g->addWidget(EditorBrowse, 3, 2);
    g->setColumnStretch(1, 1);
    root->addWidget(scripts);

    QGroupBox* plugins = Group("Plugins", g);
    PlugList = new QTreeWidget(plugins);
    PlugList->setObjectName(QStringLiteral("PlugList"));
    PlugList->setRootIsDecorated(false);
    PlugList->setSelectionBehavior(QAbstractItemView::SelectRows);
    PlugList->setSelectionMode(QAbstractItemView::SingleSelection);
    PlugList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PlugList->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Description")});
    PlugList->header()->resizeSection(0, 101);
    PlugList->header()->resizeSection(1, 200);
    // Sorting by file name stays on, so rows added later take their sorted place, not the engine's
    // order.
    PlugList->setSortingEnabled(true);
    PlugList->sortByColumn(0, Qt::AscendingOrder);
    // An item view receives its mouse events on its viewport, so the filter has to sit there and
    // not on the tree itself.
    PlugList->viewport()->installEventFilter(this);
    btnLoad = Button(plugins, "btnLoad", "&Add...");
    btnConfig = Button(plugins, "btnConfig", "&Configure...");
    btnConfig->setEnabled(false);
    g->addWidget(PlugList, 0, 0, 3, 1);
    g->addWidget(btnLoad, 0, 1);
    g->addWidget(btnConfig, 1, 1);
    g->setRowStretch(2, 1);
    g->setColumnStretch(0, 1);
    root->addWidget(plugins, 1);

    connect(CheckBox9, &QCheckBox::clicked, this, [this] { ApplyScriptingRule(); });
    // The chooser opens in the folder of the path now in the field. An empty answer leaves the
    // field as it was; the other choosers below treat it the same way.
    connect(ScriptBrowse, &QPushButton::clicked, this, [this] {
        const std::string chosen = Choosers.File("Select Script File",
                                                 "Object Pascal Script (*.ops)|*.ops|All Files (*.*)|*.*",
                                                 rtl::ExtractFilePath(rtl::FromQString(RzButtonEdit1->text())));
        if (!chosen.empty())
            RzButtonEdit1->setText(rtl::ToQString(chosen));
    });
    connect(EditorBrowse, &QPushButton::clicked, this, [this] {
        const std::string chosen =
            Choosers.Program("Select Script Editor", rtl::ExtractFilePath(rtl::FromQString(RzButtonEdit2->text())));
        if (!chosen.empty())
            RzButtonEdit2->setText(rtl::ToQString(chosen));
    });
    connect(PlugList, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(btnLoad, &QPushButton::clicked, this, [this] {
        const std::string chosen =
            Choosers.File("Load Plugin", "kelvIRC Plugin (*.so)|*.so|All Files (*.*)|*.*", PluginFolder);
        if (!chosen.empty())
            AddPluginFile(chosen);
    });
    connect(btnConfig, &QPushButton::clicked, this, [this] { Configure(); });
}

void TOpScripts::LoadFromProfile(TUserProfile& Profile)
{
    // Kept because ApplyCheckMarks runs later, from a mouse click, when no profile is passed in.
    profileFile_ = Profile.GetFileName();
    CheckBox8->setChecked(Profile.AskScriptLoad());
    RzButtonEdit1->setText(rtl::ToQString(Profile.ScriptFile()));
    CheckBox9->setChecked(Profile.UseScript());
    // setChecked emits no clicked signal, so the rule is applied by hand.
    ApplyScriptingRule();
    RzButtonEdit2->setText(rtl::ToQString(Profile.ScriptEditor()));
    FillPlugins();
}

void TOpScripts::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kAskScriptLoad, CheckBox8->isChecked());
    const std::string script = rtl::FromQString(RzButtonEdit1->text());
    // A script newly chosen, or scripting newly enabled, loads at once.
    const bool enabling = CheckBox9->isChecked() && !Profile.UseScript();
    // Both tests compare with the values still in the profile, so they must come before the
    // WriteKey calls. An unchanged script with scripting already on is not loaded again.
    if (script != Profile.ScriptFile() || (enabling && !script.empty())) {
        // A script that fails to load must not stop the settings below from being written.
        try {
            LoadScript(script, false, false);
        } catch (...) {
        }
    }
    Profile.WriteKey(kScriptFile, script);
    Profile.WriteKey(kUseScript, CheckBox9->isChecked());
    Profile.WriteKey(kScriptEditor, rtl::FromQString(RzButtonEdit2->text()));
    // Reads back the editor just written; with none set, no file type is registered.
    if (!Profile.ScriptEditor().empty())
        RegisterScriptFileType(Profile.ScriptEditor(), Places);
    if (Engine)
        Engine->RebuildMenus();
}

void TOpScripts::ApplyScriptingRule()
{
    const bool on = CheckBox9->isChecked();
    SetControlsEnabled({ScriptLabel, RzButtonEdit1, ScriptBrowse, CheckBox8}, on);
}

void TOpScripts::FillPlugins()
{
    PlugList->clear();
    if (!Engine)
        return;
    TPluginRecList& list = Engine->Plugins();
    // Each row is a snapshot of its record, so the list has to be filled again after records are
    // added.
    for (int i = 0; i < list.Count(); ++i)
        PlugList->addTopLevelItem(PluginRow(*list.Items(i)));
    // The old selection went with the old rows, so the Configure button is worked out anew.
    SelectionChanged();
}

void TOpScripts::ApplyCheckMarks()
{
    if (!Engine)
        return;
    std::unique_ptr<rtl::TIniFile> ini;
    // With no profile file ini stays null: plug-ins are still loaded and unloaded, but the
    // unticked names are not recorded.
    if (!profileFile_.empty() && rtl::FileExists(profileFile_)) {
        ini = std::make_unique<rtl::TIniFile>(profileFile_);
        // Emptied first because the loop writes every unticked row again; a plug-in ticked since
        // then drops out that way.
        ini->EraseSection(UnloadPlugsSection);
    }
    TPluginRecList& list = Engine->Plugins();
    for (int r = 0; r < PlugList->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = PlugList->topLevelItem(r);
        const bool ticked = row->checkState(0) == Qt::Checked;
        // The row number serves only as a distinct key; the file name is what is recorded.
        if (!ticked && ini)
            ini->WriteString(UnloadPlugsSection, rtl::IntToStr(r), rtl::FromQString(row->text(0)));
        // Rows name their records by id: a failed load takes its record out
        // of the list and moves the indexes of those after it.
        const TPluginRec* rec = list.FindId(row->data(0, Qt::UserRole).toInt());
        if (!rec)
            continue;
        // The index is looked up afresh for each row, as an earlier pass of the loop may have
        // shifted it. A row whose tick already agrees with Loaded needs nothing.
        const int index = list.IndexOf(rec);
        if (ticked && !rec->Loaded) {
            // Copied before loading, because a failed load removes the record and rec may no
            // longer be used for the message.
            const std::string name = rtl::ExtractFileName(rec->FileName);
            if (!Engine->LoadAndNotify(index) && ShowError)
                ShowError("There was an error loading " + name);
        } else if (!ticked && rec->Loaded) {
            if (!Engine->UnloadAndNotify(index, false) && ShowError)
                ShowError("There was an error unloading the plugin");
        }
    }
}

bool TOpScripts::AddPluginFile(const std::string& File)
{
    const std::string name = rtl::ExtractFileName(File);
    std::string path = File;
    bool ok = Engine != nullptr && rtl::FileExists(File);
    // A plug-in from elsewhere is copied into the plug-ins folder, where the
    // loader's rules are checked on the copy; a name taken there is refused.
    if (ok && !SameFolder(rtl::ExtractFilePath(File), PluginFolder)) {
        // The copy keeps its file name: "/tmp/x.so" with the folder "/plugs" becomes
        // "/plugs/x.so". A file already in the folder is used where it is.
        path = rtl::IncludeTrailingPathDelimiter(PluginFolder) + name;
        // The steps run left to right and stop at the first failure, so nothing is copied over an
        // existing file. Mode 0700 gives the owner full access and others none.
        ok = !rtl::FileExists(path) && rtl::ForceDirectories(PluginFolder) &&
             QFile::copy(rtl::ToQString(File), rtl::ToQString(path)) && ::chmod(path.c_str(), 0700) == 0;
    }
    // Registers the plug-in; loading it is a separate step below, reached only when this succeeds.
    if (ok)
        ok = Engine->AddPlugin(path);
    if (!ok) {
        if (ShowError)
            ShowError("There was an error loading " + name);
        return false;
    }
    // No result is checked here, so true means the plug-in was added; the refilled row's mark
    // shows whether it is loaded.
    Engine->LoadPluginFile(path);
    FillPlugins();
    Engine->RebuildMenus();
    return true;
}

void TOpScripts::SelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = PlugList->selectedItems();
    const TPluginRec* rec =
        Engine && !selected.isEmpty() ? Engine->Plugins().FindId(selected.first()->data(0, Qt::UserRole).toInt())
                                      : nullptr;
    // FindId may give null for a record that has gone, so rec is tested before its Info is read.
    btnConfig->setEnabled(rec && rec->Info.CanConfigure);
}

void TOpScripts::Configure()
{
    const QList<QTreeWidgetItem*> selected = PlugList->selectedItems();
    // Looked up again at the click, since the record may have gone after the button was enabled;
    // the button is then greyed.
    TPluginRec* rec =
        Engine && !selected.isEmpty() ? Engine->Plugins().FindId(selected.first()->data(0, Qt::UserRole).toInt())
                                      : nullptr;
    if (!rec) {
        btnConfig->setEnabled(false);
        return;
    }
    QWidget* main = MainWindowServices() ? MainWindowServices()->Window() : nullptr;
    // Keeps the main window from taking input while the plug-in's configuration runs.
    if (main)
        main->setEnabled(false);
    // Exceptions end here, so the main window is enabled again whatever the plug-in throws.
    try {
        rec->RunConfigure();
    } catch (...) {
    }
    if (main)
        main->setEnabled(true);
}

bool TOpScripts::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == PlugList->viewport() && Event->type() == QEvent::MouseButtonRelease) {
        // After the view has toggled the mark the release may have hit.
        const bool done = TOptGeneral::eventFilter(Watched, Event);
        // An event filter sees the release before the viewport does, so the mark has not changed
        // yet. The queued call runs once control is back in the event loop, and Qt drops it if
        // this page is destroyed first. Releases that toggled nothing start the pass too.
        QMetaObject::invokeMethod(this, [this] { ApplyCheckMarks(); }, Qt::QueuedConnection);
        return done;
    }
    return TOptGeneral::eventFilter(Watched, Event);
}
