/*
 * Adapts TFFJoiner to IJoinerControl by passing each call straight to the joiner. Only
 * SetOutputFrame reshapes a call: it turns a std::exception raised by the setters into a false
 * result and an error text.
 */
#include "join/JoinerControl.h"

#include "join/FFJoin/FFJoin.h"

#include <exception>

namespace join {

void TFFJoinerControl::Reset()
{
    joiner_.Reset();
}

int TFFJoinerControl::AddFile(const QString& fileName)
{
    return joiner_.AddFile(fileName);
}

bool TFFJoinerControl::SetOutputFrame(int width, int height, const QString& padColor, QString& error)
{
    // The setters raise while an encoder holds the joiner open.
    try {
        // The setters run in order, so a width that was accepted stays set if a later setter
        // raises.
        joiner_.SetDesireVideoWidth(width);
        joiner_.SetDesireVideoHeight(height);
        joiner_.SetPadColor(padColor);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

QString TFFJoinerControl::Identity() const
{
    return joiner_.Identity();
}

} // namespace join
