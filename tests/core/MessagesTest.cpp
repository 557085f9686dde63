/*
 * Checks that every listed message key maps to a field of a fresh MessageTexts holding its
 * non-empty English default, and that an unknown key gives a null field.
 */
#include "core/Messages.h"

#include <gtest/gtest.h>

TEST(Messages, EveryKeyHasAFieldAndItsEnglishDefault)
{
    core::MessageTexts fresh;
    const QStringList keys = core::MessageKeys();
    ASSERT_TRUE(keys.contains("MS_Error"));
    for (const QString& key : keys) {
        QString* field = core::MessageField(fresh, key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        EXPECT_EQ(*field, core::MessageDefault(key)) << key.toStdString();
        EXPECT_FALSE(field->isEmpty()) << key.toStdString();
    }
    EXPECT_EQ(core::MessageField(fresh, "MS_NoSuchKey"), nullptr);
    EXPECT_EQ(fresh.MS_Process, "1% of 2%");
}
