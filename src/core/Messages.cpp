/*
 * Expands the message table into the key list, the per-key defaults and the per-key field lookup,
 * and owns the run's single MessageTexts. The first creation of that MessageTexts registers
 * boxCaption as the message boxes' caption source. Keys here are compared case-sensitively.
 */
#include "core/Messages.h"

#include "platform/MessageBoxes.h"

namespace core {

namespace {

// Information and question boxes get MS_Info, and errors and warnings get the error caption, both
// read at the moment the box is shown.
QString boxCaption(platform::MessageKind kind)
{
    switch (kind) {
    case platform::MessageKind::Information:
    case platform::MessageKind::Question:
        return Messages().MS_Info;
    case platform::MessageKind::Error:
    case platform::MessageKind::Warning:
        break;
    }
    return ErrorCaption();
}

} // namespace

MessageTexts& Messages()
{
    // The boxes' captions follow these texts from the moment they can differ
    // from the English defaults, i.e. from their first use.
    static MessageTexts texts = [] {
        // This runs only once, inside the static's thread-safe initializer, before the first texts
        // are returned.
        platform::SetCaptionSource(&boxCaption);
        return MessageTexts{};
    }();
    return texts;
}

QStringList MessageKeys()
{
    return {
#define SNIPWELL_MESSAGE_KEY(key, english) QStringLiteral(#key),
        SNIPWELL_MESSAGE_TABLE(SNIPWELL_MESSAGE_KEY)
#undef SNIPWELL_MESSAGE_KEY
    };
}

QString MessageDefault(const QString& key)
{
// A chain of exact comparisons, one per table row; an unknown key falls through to an empty
// string.
#define SNIPWELL_MESSAGE_DEFAULT(k, english) if (key == QLatin1String(#k)) return QStringLiteral(english);
    SNIPWELL_MESSAGE_TABLE(SNIPWELL_MESSAGE_DEFAULT)
#undef SNIPWELL_MESSAGE_DEFAULT
    return {};
}

QString* MessageField(MessageTexts& texts, const QString& key)
{
#define SNIPWELL_MESSAGE_REF(k, english) if (key == QLatin1String(#k)) return &texts.k;
    SNIPWELL_MESSAGE_TABLE(SNIPWELL_MESSAGE_REF)
#undef SNIPWELL_MESSAGE_REF
    return nullptr;
}

} // namespace core
