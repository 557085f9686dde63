// The mode launcher: the program's main window. Two large buttons start the
// cut or the join editor; while an editor runs (modally) the launcher and
// its shadow are hidden, and it comes back where it was when the editor
// closes. It sets up the language of the run at creation and writes it back
// to Options.ini when it closes.
#pragma once

#include "ui/SkinnedWindow.h"

#include <functional>
#include <memory>

class QLabel;
class QMenu;

namespace core {
class LanguageSwitcher;
}

namespace platform {
class IMessageBoxes;
}

namespace ui {
class BmpButton;
}

namespace app {

class TFrmCutJoin : public ui::SkinnedWindow {
    Q_OBJECT
public:
    // Creates, runs modally and destroys one editor; returns when it closed.
    using EditorRunner = std::function<void()>;

    TFrmCutJoin(platform::IMessageBoxes& boxes, EditorRunner runCut, EditorRunner runJoin,
                QWidget* parent = nullptr);
    ~TFrmCutJoin() override;

    ui::BmpButton* BtnCut() const { return btnCut_; }
    ui::BmpButton* BtnJoin() const { return btnJoin_; }
    QLabel* LabelWizard() const { return labelWizard_; }
    QLabel* Language() const { return language_; }
    QMenu* PopupMenuLanguage() const { return popupMenuLanguage_; }
    const core::LanguageSwitcher& Languages() const { return *languages_; }

    void BtnCutClick();
    void BtnJoinClick();
    void BtnCutMouseEnter();
    void BtnJoinMouseEnter();
    void BtnCutMouseLeave();
    void LanguageClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildLanguageMenu();
    void switchLanguage(const QString& name);
    void runMode(const EditorRunner& run);

    platform::IMessageBoxes& boxes_;
    EditorRunner runCut_, runJoin_;
    std::unique_ptr<core::LanguageSwitcher> languages_;
    QLabel* language_ = nullptr;
    QLabel* labelWizard_ = nullptr;
    ui::BmpButton* btnCut_ = nullptr;
    ui::BmpButton* btnJoin_ = nullptr;
    QMenu* popupMenuLanguage_ = nullptr;
    bool running_ = false;
};

} // namespace app
