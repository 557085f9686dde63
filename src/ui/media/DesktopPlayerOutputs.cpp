/*
 * Fills the default player outputs with the system audio factory and a renderer factory that wraps
 * the given panel and resize callback in a WidgetPanelRenderer.
 */
#include "ui/media/DesktopPlayerOutputs.h"

#include "media/PlayerOutputs.h"
#include "ui/media/SystemAudioOutput.h"
#include "ui/media/WidgetPanelRenderer.h"

namespace media {

void InstallDesktopPlayerOutputs()
{
    PlayerOutputs& outputs = DefaultPlayerOutputs();
    outputs.Audio = &makeSystemAudioOutput;
    outputs.Renderer = [](QWidget* panel, std::function<void(QSize)> onResize) -> std::unique_ptr<PanelRenderer> {
        return std::make_unique<WidgetPanelRenderer>(panel, std::move(onResize));
    };
}

} // namespace media
