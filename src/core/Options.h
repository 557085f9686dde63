// Options.ini (beside the executable, or in the user's configuration folder): the language in effect (section
// "LANGUAGE") and, per editor, the output folder, the output name suffix and
// the folder the open-file dialog starts in (sections "CUT" and "JOIN"), and
// the way of cutting last confirmed in the cut options dialog ("CUT",
// "CutMode").
// The file is read when a window is created and written when it closes; a
// failed write comes back as one error text naming the file, for the caller
// to show once before it goes on closing.
#pragma once

#include <QString>

namespace core {

// ConfigFolder() + "Options.ini".
QString OptionsPath();
// The folder the defaults point at: the user's home with a trailing separator.
QString DefaultFolder();

enum class EditorKind { Cut, Join };

// "CUT" or "JOIN".
QString EditorSectionName(EditorKind kind);

struct EditorOptions {
    QString OutputFolder;
    QString FileNameAddition;
    QString OpenPath;
};

// The defaults of a section: DefaultFolder(), "_clip" or "_join", DefaultFolder().
EditorOptions DefaultEditorOptions(EditorKind kind);

class OptionsFile {
public:
    explicit OptionsFile(QString path = OptionsPath());

    const QString& path() const { return path_; }

    // "Default" of "LANGUAGE"; "English" when missing or empty.
    QString ReadLanguage() const;
    // Returns false with *error set ("Unable to write to <file>...") on failure.
    bool WriteLanguage(const QString& name, QString* error = nullptr) const;

    // The three keys of the editor's section, defaults for missing keys.
    EditorOptions ReadEditor(EditorKind kind) const;
    // Writes the three keys in one go, so a failure is reported once.
    bool WriteEditor(EditorKind kind, const EditorOptions& options, QString* error = nullptr) const;

    // "CutMode" of "CUT": "Fast", "Smart" or "Recode"; empty when missing.
    QString ReadCutMode() const;
    bool WriteCutMode(const QString& mode, QString* error = nullptr) const;

private:
    QString path_;
};

} // namespace core
