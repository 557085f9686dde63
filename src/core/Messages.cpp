#include "core/Messages.h"

namespace core {

MessageTexts& Messages()
{
    static MessageTexts texts;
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
