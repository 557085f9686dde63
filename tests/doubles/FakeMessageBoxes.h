// Test double of IMessageBoxes: records every box and answers questions from
// a script, never showing anything.
//
//   platform::FakeMessageBoxes boxes;
//   boxes.Answers = {false};            // the first question gets No
//   ... run the code under test with &boxes ...
//   ASSERT_EQ(boxes.Calls.size(), 1);
//   EXPECT_EQ(boxes.Calls[0].Kind, platform::MessageKind::Question);
#pragma once

#include "platform/MessageBoxes.h"

#include <QList>
#include <QString>

#include <functional>

namespace platform {

class FakeMessageBoxes : public IMessageBoxes {
public:
    struct Call {
        MessageKind Kind;
        QString Caption;
        QString Text;
        QWidget* Parent = nullptr;
    };

    // Every box shown, in order.
    QList<Call> Calls;
    // Answers for questions, taken from the front; when empty, DefaultAnswer.
    QList<bool> Answers;
    bool DefaultAnswer = false;
    // Runs while a box is "open" (after it is recorded, before it answers),
    // e.g. to check what the caller did before asking.
    std::function<void(const Call&)> OnShow;

    bool Show(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) override;

    // The calls of one kind.
    QList<Call> CallsOf(MessageKind kind) const;
};

} // namespace platform
