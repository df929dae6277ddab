// The script and plug-in examples of README.md, taken from the file by their
// fence labels and run in the main window of this process on a real ngircd:
// the script is loaded with /load from the Scripts folder and answers in the
// channel; the plug-in is compiled with the C compiler of the build into the
// Plugins folder, loaded at start-up, and its command says its line.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <string>

#include "core/ExtensionServices.h"
#include "extension/ScriptUnit.h"
#include "extension/kelvPluginEngine.h"
#include "rtl/SysUtils.h"
#include "ui/ScriptHostNetFixture.h"

namespace {

using scriptnet::ConsoleText;
using scriptnet::Contains;
using scriptnet::kNetTimeout;

struct Fenced {
    std::string Label; // what follows the language on the fence line
    std::string Text;
};

std::string ReadmeText()
{
    QFile file(QStringLiteral(KV_README_FILE));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The fenced block of README.md whose fence line is "```" Language and a
// label; empty when there is none.
Fenced ReadmeBlock(const std::string& language)
{
    const std::string text = ReadmeText();
    const std::string opening = "\n```" + language + " ";
    const size_t at = text.find(opening);
    if (at == std::string::npos)
        return {};
    const size_t labelAt = at + opening.size();
    const size_t bodyAt = text.find('\n', labelAt);
    const size_t end = bodyAt == std::string::npos ? bodyAt : text.find("\n```", bodyAt);
    if (end == std::string::npos)
        return {};
    return {text.substr(labelAt, bodyAt - labelAt), text.substr(bodyAt + 1, end - bodyAt)};
}

// The script example's window, when it is shown.
QWidget* SayBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Say")
            return w;
    return nullptr;
}

// The first line of README.md that starts with Start.
std::string ReadmeLine(const std::string& start)
{
    const std::string text = "\n" + ReadmeText();
    const size_t at = text.find("\n" + start);
    return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

class ReadmeExamples : public scriptnet::ScriptHostNet {
protected:
    // The watcher got Seen from the client.
    bool WatcherGets(const std::string& seen)
    {
        return kvtest::WaitFor([&] { return Contains(watcher_.Seen(), seen); }, kNetTimeout);
    }
};

TEST_F(ReadmeExamples, TheScriptLoadedWithLoadAnswersInTheChannelAndRunsItsCommand)
{
    const Fenced script = ReadmeBlock("pascal");
    ASSERT_FALSE(script.Text.empty()) << "README.md has no ```pascal Scripts/<file> block";
    ASSERT_TRUE(rtl::StartsText("Scripts/", script.Label)) << script.Label;
    WriteScript(script.Label.substr(8), script.Text);
    ASSERT_NO_FATAL_FAILURE(StartWith(""));

    Type("/load " + script.Label.substr(8));
    ASSERT_TRUE(kvtest::WaitFor([&] { return frm_->Scripts().HasScriptProcedure("OnChanMsg"); }, kNetTimeout))
        << ConsoleText(channel_);
    EXPECT_TRUE(Contains(ConsoleText(channel_), "* Script Loaded: ")) << ConsoleText(channel_);

    const auto answers = [&] {
        size_t n = 0;
        for (size_t at = watcher_.Seen().find("PRIVMSG #kv :Hello, watcher!"); at != std::string::npos;
             at = watcher_.Seen().find("PRIVMSG #kv :Hello, watcher!", at + 1))
            ++n;
        return n;
    };
    watcher_.Send("PRIVMSG #kv :!hello");
    EXPECT_TRUE(kvtest::WaitFor([&] { return answers() == 1; }, kNetTimeout)) << watcher_.Seen();
    // Another line gets no answer: the next one's answer comes second.
    watcher_.Send("PRIVMSG #kv :hello there");
    watcher_.Send("PRIVMSG #kv :  !HELLO ");
    EXPECT_TRUE(kvtest::WaitFor([&] { return answers() >= 2; }, kNetTimeout)) << watcher_.Seen();
    EXPECT_EQ(answers(), 2u) << watcher_.Seen();

    Type("/greet Bob");
    EXPECT_TRUE(WatcherGets("PRIVMSG #kv :Hello, Bob!")) << watcher_.Seen();
    EXPECT_TRUE(Contains(ConsoleText(channel_), "Hello, Bob!"));
    Type("/greet");
    EXPECT_TRUE(kvtest::WaitFor([&] { return Contains(ConsoleText(channel_), "* /greet Nickname"); }, kNetTimeout));

    // The script's window: its button says its line in the channel.
    Type("/saybox");
    QWidget* box = nullptr;
    ASSERT_TRUE(kvtest::WaitFor([&] { return (box = SayBox()) != nullptr; }, kNetTimeout)) << ConsoleText(channel_);
    auto* line = box->findChild<QLineEdit*>();
    auto* button = box->findChild<QPushButton*>();
    ASSERT_TRUE(line && button);
    EXPECT_EQ(button->text(), "&Say");
    box->activateWindow();
    QTest::keyClicks(line, "from the box");
    ASSERT_TRUE(box->grab().save(QDir(KV_BUILD_DIR).filePath("readme-saybox.png")));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(WatcherGets("PRIVMSG #kv :from the box")) << watcher_.Seen();
    EXPECT_EQ(line->text(), "");
    // The next load takes it away.
    Type("/load " + script.Label.substr(8));
    EXPECT_TRUE(kvtest::WaitFor([&] { return SayBox() == nullptr; }, kNetTimeout));

    for (const TFtmIRC* form : {static_cast<const TFtmIRC*>(StatusWindowOf(server_)), static_cast<const TFtmIRC*>(channel_)})
        for (const char* bad : {"* Script Error", "* Error"})
            EXPECT_FALSE(Contains(ConsoleText(form), bad)) << ConsoleText(form);
}

TEST_F(ReadmeExamples, ThePluginBuiltWithTheCCompilerLoadsAndItsCommandSaysItsLine)
{
    const Fenced source = ReadmeBlock("c");
    ASSERT_FALSE(source.Text.empty()) << "README.md has no ```c <file>.c block";
    ASSERT_TRUE(rtl::EndsText(".c", source.Label)) << source.Label;
    QTemporaryDir work;
    const QString file = work.filePath(QString::fromStdString(source.Label));
    kvtest::WriteDataFile(work.path(), QString::fromStdString(source.Label), source.Text);
    const std::string name = source.Label.substr(0, source.Label.size() - 2);
    QDir().mkpath(root_.path() + "/Plugins");
    const QString plugin = root_.path() + "/Plugins/" + QString::fromStdString(name) + ".so";

    // The README's gcc line with the build's compiler, the source tree's
    // sdk folder and this test's files; warnings fail.
    const std::string command = ReadmeLine("gcc ");
    ASSERT_FALSE(command.empty()) << "README.md has no line starting with gcc";
    QStringList words = QString::fromStdString(command).split(' ', Qt::SkipEmptyParts);
    words.removeFirst();
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] == "-o" && i + 1 < words.size())
            words[++i] = plugin;
        else if (words[i] == "-I" && i + 1 < words.size() && words[i + 1] == "sdk")
            words[++i] = KV_SDK_DIR;
        else if (words[i] == QString::fromStdString(source.Label))
            words[i] = file;
    }
    ASSERT_TRUE(words.contains(plugin) && words.contains(file)) << command;
    words << "-Werror";
    QProcess cc;
    cc.start(QStringLiteral(KV_C_COMPILER), words);
    ASSERT_TRUE(cc.waitForFinished(60000)) << KV_C_COMPILER;
    ASSERT_EQ(cc.exitCode(), 0) << cc.readAllStandardError().toStdString();

    ASSERT_NO_FATAL_FAILURE(StartWith(""));
    TPluginRecList& list = frm_->PluginEngine->Plugins();
    ASSERT_EQ(list.Count(), 1);
    ASSERT_TRUE(list.Items(0)->Loaded) << list.Items(0)->LastError;
    EXPECT_EQ(list.Items(0)->Info.Name, "Hello");

    Type("/hello");
    EXPECT_TRUE(WatcherGets("PRIVMSG #kv :Hello, world!")) << watcher_.Seen();
    Type("/hello Bob");
    EXPECT_TRUE(WatcherGets("PRIVMSG #kv :Hello, Bob!")) << watcher_.Seen();
    EXPECT_TRUE(Contains(ConsoleText(channel_), "Hello, Bob!")) << ConsoleText(channel_);

    // Help > Plugins lists it by its caption and shows its about line.
    QAction* about = nullptr;
    for (QAction* a : frm_->Plugins1->actions())
        if (a->text() == "Hello Plug-in")
            about = a;
    ASSERT_NE(about, nullptr);
    about->trigger();
    EXPECT_TRUE(Contains(ConsoleText(channel_), "* Hello Plug-in: /hello [nick]")) << ConsoleText(channel_);

    // Unloaded, it takes its command along.
    ASSERT_TRUE(frm_->PluginEngine->UnloadPlugin(0, false));
    EXPECT_EQ(FindPluginCommand("hello"), nullptr);
}

} // namespace
