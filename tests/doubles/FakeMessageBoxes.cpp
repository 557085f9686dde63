/*
 * Records each box in order and passes it to OnShow before answering.
 */
#include "doubles/FakeMessageBoxes.h"

namespace platform {

bool FakeMessageBoxes::Show(QWidget* parent, MessageKind kind, const QString& caption, const QString& text)
{
    Calls.append(Call{kind, caption, text, parent});
    if (OnShow)
        OnShow(Calls.back());
    // Only questions take from Answers; every other kind returns true, so boxes in between leave
    // the queue untouched.
    if (kind != MessageKind::Question)
        return true;
    return Answers.isEmpty() ? DefaultAnswer : Answers.takeFirst();
}

QList<FakeMessageBoxes::Call> FakeMessageBoxes::CallsOf(MessageKind kind) const
{
    QList<Call> calls;
    for (const Call& call : Calls)
        if (call.Kind == kind)
            calls.append(call);
    return calls;
}

} // namespace platform
