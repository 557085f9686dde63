// Stand-ins for the cut model's and job's collaborators.
#pragma once

#include "cut/Preview.h"
#include "platform/MessageBoxes.h"

#include <QStringList>
#include <functional>

namespace cuttest {

// Records every box; questions are answered from a script (default No).
class RecordingBoxes : public platform::IMessageBoxes {
public:
    struct Box {
        QString kind, caption, text;
    };
    // Each call of the four box methods appends one entry here, in call order, tagged "info",
    // "question", "warning" or "error".
    QList<Box> shown;
    // Answers for Question, taken from the front one per call; once the list is empty every
    // further question gets false.
    QList<bool> answers;
    // Run by Question after its box is recorded and before the answer is taken, so a test can act
    // while the question is pending.
    std::function<void()> onQuestion;

    void Information(const QString& caption, const QString& text) override { shown.append({ "info", caption, text }); }
    bool Question(const QString& caption, const QString& text) override
    {
        shown.append({ "question", caption, text });
        if (onQuestion)
            onQuestion();
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void Warning(const QString& caption, const QString& text) override { shown.append({ "warning", caption, text }); }
    void Error(const QString& caption, const QString& text) override { shown.append({ "error", caption, text }); }
};

class FakePreview : public cut::IPreview {
public:
    std::int64_t value = 0;
    int pauses = 0;
    int closes = 0;
    // Each value passed to LocateTo, in call order.
    QList<std::int64_t> locates;
    void PausePreview() override { ++pauses; }
    std::int64_t CurrentValue() const override { return value; }
    void LocateTo(std::int64_t v) override { locates.append(v); }
    void CloseSource() override { ++closes; }
};

} // namespace cuttest
