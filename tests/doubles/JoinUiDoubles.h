// Scripted stand-ins for the join list, dialog and job tests.
#pragma once

#include "join/JoinList.h"
#include "platform/MessageBoxes.h"
#include "platform/FileDialogs.h"
#include "platform/Shell.h"
#include "support/TestSupport.h"

#include <QHash>
#include <QStringList>
#include <QVector>
#include <ostream>

namespace joinui_test {

// A probe that knows files by name.
class FakeProbe : public join::IVideoProbe {
public:
    // One scripted file: the picture format FirstVideo answers and the length Duration answers.
    // Until the first successful OpenFile, current is a default Entry, so Duration answers -1.
    struct Entry {
        VideoInfo video;
        std::int64_t duration = -1;
    };
    // The rate is given as a fraction num/den. QHash::insert replaces any entry already stored
    // under the name, so a second Add with the same name overwrites the first.
    void Add(const QString& name, int w, int h, int num, int den, std::int64_t duration)
    {
        Entry e;
        e.video.width = w;
        e.video.height = h;
        e.video.rateNum = num;
        e.video.rateDen = den;
        e.duration = duration;
        files.insert(name, e);
    }
    // An unknown name fails without touching current or openCount, so the probe keeps answering
    // for the last file it opened.
    bool OpenFile(const QString& fileName) override
    {
        if (!files.contains(fileName))
            return false;
        current = files.value(fileName);
        ++openCount;
        return true;
    }
    VideoInfo FirstVideo() override { return current.video; }
    std::int64_t Duration() override { return current.duration; }
    // Fails for an entry whose width is zero or negative. Otherwise it gives a solid gray picture
    // of the scripted size, so a test can check the size but not the content.
    bool FirstPicture(QImage& picture) override
    {
        if (current.video.width <= 0)
            return false;
        picture = QImage(current.video.width, current.video.height, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        return true;
    }
    // Only counts closes; current is kept, so calls after a close still answer for the last opened
    // file.
    void CloseFile() override { ++closeCount; }

    QHash<QString, Entry> files;
    Entry current;
    // Counts only successful opens; comparing it with closeCount shows whether every open was
    // matched by a close.
    int openCount = 0;
    int closeCount = 0;
};

// Records every box as "kind:text"; questions take the scripted answers in
// order (Yes when none is left).
class RecordingBoxes : public platform::IMessageBoxes {
public:
    bool Show(QWidget*, platform::MessageKind kind, const QString& caption, const QString& text) override
    {
        // The prefix is picked by the enum's integer value, so this table's order must match the
        // order of MessageKind's values.
        static const char* const kinds[] = {"info:", "question:", "error:", "warning:"};
        log << QLatin1String(kinds[int(kind)]) + text;
        captions << caption;
        // Boxes that are not questions always answer true and use up no scripted answer.
        if (kind != platform::MessageKind::Question)
            return true;
        // With answers {false, true}, the first question gets false, the second true, and every
        // later one true by default.
        return answers.isEmpty() ? true : answers.takeFirst();
    }

    QStringList log;
    QStringList captions;
    QList<bool> answers;
};

// Records each callback the list makes. scroll and visible are inputs that the test sets and the
// list reads back.
class RecordingView : public join::IJoinListView {
public:
    void ItemAdded(int index) override { added << index; }
    void ItemRemoved(int index) override { removed << index; }
    void ItemsCleared() override { ++cleared; }
    void ItemsMoved(const QVector<int>& order) override { moves << order; }
    // One (index, selected) pair per change, in call order.
    void SelectionChanged(int index, bool selected) override { colours << qMakePair(index, selected); }
    void PlayingItemRemoved() override { ++playingRemoved; }
    void ListHeightChanged(int height) override { lastHeight = height; }
    void ListInfoChanged(const QString& text) override { lastInfo = text; }
    // Answers whatever SetScrollPosition stored last, or the value the test set.
    int ScrollPosition() const override { return scroll; }
    int VisibleHeight() const override { return visible; }
    void SetScrollPosition(int p) override { scroll = p; }
    void PopupRequested(int index) override { popups << index; }

    QVector<int> added, removed, popups;
    QVector<QVector<int>> moves;
    QVector<QPair<int, bool>> colours;
    int cleared = 0;
    int playingRemoved = 0;
    // Starts at -1, so a test can tell a list that never reported a height from one that reported
    // 0.
    int lastHeight = -1;
    QString lastInfo;
    int scroll = 0;
    int visible = 0;
};

// Logs each request with a prefix naming its kind and always reports success.
class RecordingShell : public platform::IShell {
public:
    bool OpenFolder(const QString& folder) override { log << "folder:" + folder; return true; }
    bool ShowFileInFileManager(const QString& file) override { log << "select:" + file; return true; }
    bool OpenUrl(const QUrl& url) override { log << "url:" + url.toString(); return true; }
    QStringList log;
};

// Answers the folder browser: the folder to pick, or cancel when empty.
class ScriptedBrowser : public platform::IFileDialogs {
public:
    QStringList OpenFiles(QWidget*, const QString&, const QStringList&, const QString&, bool) override { return {}; }
    // Each call records its start folder. The answer is pick for every call, and an empty pick
    // means the user cancelled.
    QString BrowseFolder(QWidget*, const QString&, const QString& start) override
    {
        starts << start;
        return pick;
    }
    QString pick;
    QStringList starts;
};

} // namespace joinui_test
