// The run's message texts: one text per "MS_" key of a language pack, each
// with an English default, plus the error caption. They change only when a
// language pack's messages are loaded (LanguagePack.h).
#pragma once

#include <QString>
#include <QStringList>

namespace core {

// key, English default. The order is the order the texts are loaded in.
#define SNIPWELL_MESSAGE_TABLE(X)                                                              \
    X(MS_Ok, "Ok")                                                                             \
    X(MS_Info, "Information")                                                                  \
    X(MS_Error, "Error")                                                                       \
    X(MS_Cancel, "Cancel")                                                                     \
    X(MS_Open, "Open folder")                                                                  \
    X(MS_Len, "Length")                                                                        \
    X(MS_File, "File")                                                                         \
    X(MS_Size, "Size")                                                                         \
    X(MS_ErrorOpen, "Can not open the file.")                                                  \
    X(MS_ErrorLib, "Can not load the library.")                                                \
    X(MS_InfoMaxItem, "You can only add up to 1% items.")                                      \
    X(MS_BtnResume, "Resume")                                                                  \
    X(MS_BtnPause, "Pause")                                                                    \
    X(MS_Auto, "Auto")                                                                         \
    X(MS_Custom, "Custom")                                                                     \
    X(MS_DelQuery, "Remove the selected items, are you sure?")                                 \
    X(MS_Items1, "The list has 1% Item. Total duration 2%")                                    \
    X(MS_Items2, "The list has 1% Items. Total duration 2%")                                   \
    X(MS_Items3, "The list has 1% Item. Total duration 2% , Double-click to play")             \
    X(MS_Items4, "The list has 1% Items. Total duration 2% , Double-click to play")            \
    X(MS_PathNotExist, "Output folder does not exist.")                                        \
    X(MS_InfoComplet, "Task has been completed")                                               \
    X(MS_InfoCancelTask, "Are you sure you want to cancel?")                                   \
    X(MS_Process, "1% of 2%")                                                                  \
    X(MS_FileExists, "1% The file already exists, please rename.")                             \
    X(MS_NameNull, "Please fill in the file name.")                                            \
    X(MS_NeedMore, "Two or more videos are required.")                                         \
    X(MS_NeedSel, "Please add and select videos in the list.")                                 \
    X(MS_NeedVideo, "Please open a video file.")                                               \
    X(MS_WizardInfo1, "Please select the mode you want to use")                                \
    X(MS_WizardInfo2, "Cut certain parts of video")                                            \
    X(MS_WizardInfo3, "Join multiple video files")                                             \
    X(MS_NoDuration, "This video does not report its duration, so clips cannot be cut from it.") \
    X(MS_EmptyClip, "Clip 1% starts where it ends, so there is nothing to cut. Move its end tag or remove the clip.") \
    X(MS_FastCutStart, "Fast cut starts at 1%, the keyframe before the start tag")                \
    X(MS_FastCutStartAtTag, "Fast cut starts at the start tag, 1%, which is a keyframe")

struct MessageTexts {
#define SNIPWELL_MESSAGE_FIELD(key, english) QString key = QStringLiteral(english);
    SNIPWELL_MESSAGE_TABLE(SNIPWELL_MESSAGE_FIELD)
#undef SNIPWELL_MESSAGE_FIELD
};

// The texts in effect. Start as the English defaults.
MessageTexts& Messages();
// The error caption lives under the key "MS_Error" in the packs.
inline const QString& ErrorCaption() { return Messages().MS_Error; }

// Every key of the table, in table order.
QStringList MessageKeys();
// English default of a key; empty for an unknown key.
QString MessageDefault(const QString& key);
// The field of a key, or nullptr for an unknown key.
QString* MessageField(MessageTexts& texts, const QString& key);

} // namespace core
