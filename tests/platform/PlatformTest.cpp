/*
 * Tests the platform layer: message boxes, file dialogs, the shell helper and system info. The
 * fakes are checked for what they record and how they answer from their scripts, while
 * QtMessageBoxes is driven through a real modal QMessageBox that WhenModalShows answers from a
 * timer running inside the modal loop. MessagesGuard copies the global core::Messages() texts and
 * restores them at scope exit, so changed captions do not carry into later tests. QtShell is given
 * a disconnected D-Bus connection and a recording URL opener, so no desktop service is contacted.
 */
#include "core/Messages.h"
#include "doubles/FakeFileDialogs.h"
#include "doubles/FakeMessageBoxes.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"
#include "ui/platform/QtMessageBoxes.h"
#include "ui/platform/QtShell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using platform::MessageKind;

namespace {

// Waits (inside the modal loop) for the next modal widget and hands it over.
void WhenModalShows(std::function<void(QWidget*)> answer)
{
    // The timer has no parent and frees itself with deleteLater once a modal widget is found; it
    // must be started before the blocking call, which only returns after the box closes.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopping before answer keeps it from running a second time on a later tick.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// The copy is taken at construction, so the guard must be declared before any text is changed.
struct MessagesGuard {
    core::MessageTexts saved = core::Messages();
    ~MessagesGuard() { core::Messages() = saved; }
};

} // namespace

TEST(MessageBoxes, CaptionsFollowTheMessageTextsInEffect)
{
    MessagesGuard guard;
    core::Messages().MS_Info = "Hinweis";
    core::Messages().MS_Error = "Fehler";

    platform::FakeMessageBoxes boxes;
    platform::IMessageBoxes& api = boxes;
    // Information and Question take the MS_Info caption, Error and Warning take MS_Error, while
    // Show passes its caption as given, even when empty.
    api.Information(nullptr, "i");
    api.Question(nullptr, "q");
    api.Error(nullptr, "e");
    api.Warning(nullptr, "w");
    boxes.Show(nullptr, MessageKind::Error, "", "own caption");

    ASSERT_EQ(boxes.Calls.size(), 5);
    const struct {
        MessageKind kind;
        const char* caption;
        const char* text;
    } expected[] = {
        {MessageKind::Information, "Hinweis", "i"},
        {MessageKind::Question, "Hinweis", "q"},
        {MessageKind::Error, "Fehler", "e"},
        {MessageKind::Warning, "Fehler", "w"},
        {MessageKind::Error, "", "own caption"},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(boxes.Calls[i].Kind, expected[i].kind) << i;
        EXPECT_EQ(boxes.Calls[i].Caption, expected[i].caption) << i;
        EXPECT_EQ(boxes.Calls[i].Text, expected[i].text) << i;
    }
    // CallsOf filters by kind: Error() and Show(Error) count, Warning does not.
    EXPECT_EQ(boxes.CallsOf(MessageKind::Error).size(), 2);
}

TEST(MessageBoxes, FakeAnswersQuestionsFromItsScriptThenTheDefault)
{
    platform::FakeMessageBoxes boxes;
    // Scripted answers are used in order, then DefaultAnswer; OnShow fires for every question, the
    // default-answered one included, giving 3.
    boxes.Answers = {true, false};
    boxes.DefaultAnswer = true;
    int seenWhileOpen = 0;
    boxes.OnShow = [&](const platform::FakeMessageBoxes::Call& call) {
        EXPECT_EQ(call.Text, "sure?");
        ++seenWhileOpen;
    };
    EXPECT_TRUE(boxes.Question(nullptr, "sure?"));
    EXPECT_FALSE(boxes.Question(nullptr, "sure?"));
    EXPECT_TRUE(boxes.Question(nullptr, "sure?"));
    EXPECT_EQ(seenWhileOpen, 3);

    platform::FakeMessageBoxes unscripted;
    // Without a script or a set default, a question is answered false.
    EXPECT_FALSE(unscripted.Question(nullptr, "x")) << "an unscripted question is answered No";
}

TEST(MessageBoxes, RealQuestionBoxHasCaptionIconAndYesNo)
{
    MessagesGuard guard;
    core::Messages().MS_Info = "Information";
    platform::QtMessageBoxes boxes;
    // Running once per button shows that the return value follows the button clicked.
    for (bool yes : {true, false}) {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool hasYesAndNo = false;
        WhenModalShows([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            icon = box->icon();
            hasYesAndNo = box->button(QMessageBox::Yes) && box->button(QMessageBox::No);
            // Clicking the button ends the modal loop, so Question returns with that answer.
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(boxes.Question(nullptr, "Are you sure you want to cancel?"), yes);
        EXPECT_EQ(title, "Information");
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_TRUE(hasYesAndNo);
    }
}

TEST(MessageBoxes, RealErrorBoxUsesTheErrorCaption)
{
    MessagesGuard guard;
    core::Messages().MS_Error = "Erreur";
    platform::QtMessageBoxes boxes;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    boxes.Error(nullptr, "Can not open the file.");
    EXPECT_EQ(title, "Erreur");
    EXPECT_EQ(text, "Can not open the file.");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(FileDialogs, NameFiltersFromPattern)
{
    // Pairs split on '|'; patterns split on ';' with empty pieces dropped. Each pattern gets its
    // lowercase and uppercase forms unless already present (*.AVI gains only *.avi, *.Mkv gains
    // *.mkv and *.MKV), "*.*" becomes "*", and a name without a pattern yields no filter.
    const struct {
        const char* pattern;
        QStringList filters;
    } cases[] = {
        {"Video files|*.AVI;*.MP4;|All Files|*.*",
         {"Video files (*.AVI *.avi *.MP4 *.mp4)", "All Files (*)"}},
        {"Clips|*.Mkv", {"Clips (*.Mkv *.mkv *.MKV)"}},
        {"Any|*", {"Any (*)"}},
        {"", {}},
        {"Dangling name only", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::NameFiltersFromPattern(c.pattern), c.filters) << c.pattern;
}

TEST(FileDialogs, FakeReturnsScriptedChoicesAndRecordsRequests)
{
    platform::FakeFileDialogs dialogs;
    // Each file dialog call takes the next list; OpenFile returns the first entry of its list.
    // Folder answers form a separate queue, and an empty queue returns an empty result.
    dialogs.FileAnswers = {{"/v/a.mp4", "/v/b.mp4"}, {"/v/c.mp4", "/v/d.mp4"}};
    dialogs.FolderAnswers = {"/out"};
    platform::IFileDialogs& api = dialogs;

    EXPECT_EQ(api.OpenFiles(nullptr, "", {"Video files (*.mp4)"}, "/v", true),
              QStringList({"/v/a.mp4", "/v/b.mp4"}));
    EXPECT_EQ(api.OpenFile(nullptr, "", {}, "/w"), "/v/c.mp4");
    EXPECT_EQ(api.OpenFile(nullptr, "", {}, "/w"), "") << "out of answers means cancelled";
    EXPECT_EQ(api.BrowseFolder(nullptr, "", "/start"), "/out");
    EXPECT_EQ(api.BrowseFolder(nullptr, "", "/start"), "");

    // All five calls are recorded, the ones answered empty included; index 3 is the first
    // BrowseFolder.
    ASSERT_EQ(dialogs.Calls.size(), 5);
    EXPECT_EQ(dialogs.Calls[0].Filters, QStringList({"Video files (*.mp4)"}));
    EXPECT_EQ(dialogs.Calls[0].StartFolder, "/v");
    EXPECT_TRUE(dialogs.Calls[0].Multiple);
    EXPECT_FALSE(dialogs.Calls[1].Multiple);
    EXPECT_EQ(dialogs.Calls[3].DialogKind, platform::FakeFileDialogs::Kind::BrowseFolder);
    EXPECT_EQ(dialogs.Calls[3].StartFolder, "/start");
}

TEST(Shell, ShowingAFileWithoutASessionBusOpensItsFolder)
{
    // A socket path that does not exist gives a disconnected bus under its own connection name.
    const QDBusConnection noBus =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/snipwell-test-bus"),
                                      QStringLiteral("snipwell-test-no-bus"));
    ASSERT_FALSE(noBus.isConnected());

    QList<QUrl> opened;
    platform::QtShell shell(noBus, [&](const QUrl& url) {
        opened << url;
        return true;
    });
    // With no bus, the file's folder is opened through the injected opener, whose result becomes
    // the return value; the space survives in the local-file URL.
    EXPECT_TRUE(shell.ShowFileInFileManager("/tmp/out dir/clip_001.mp4"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/tmp/out dir"));

    // OpenFolder and OpenUrl pass their target to the same opener unchanged.
    EXPECT_TRUE(shell.OpenFolder("/tmp/out dir"));
    EXPECT_TRUE(shell.OpenUrl(QUrl("https://example.org/guide")));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[1], QUrl::fromLocalFile("/tmp/out dir"));
    EXPECT_EQ(opened[2], QUrl("https://example.org/guide"));
}

TEST(SystemInfo, ProcessorCountIsPositive)
{
    EXPECT_GE(platform::ProcessorCount(), 1);
}
