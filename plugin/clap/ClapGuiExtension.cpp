// The editor inside the host's window: a child window of the window the host gives, an X11 window
// on Linux and an HWND on Windows.
// The host counts the window's size in the display's pixels, JUCE the editor's in its own units,
// which differ on a scaled display. Main thread.

#include "plugin/clap/ClapExtensions.h"
#include "plugin/clap/ClapInstance.h"
#include "plugin/clap/EditorSizing.h"

#include <cstring>

namespace
{
#if JUCE_WINDOWS
// The same string answers is_api_supported and get_preferred_api and vets the window in
// setGuiParent, so the three can't disagree.
constexpr const char* nativeApi = clap::windowApiWin32;
void* nativeParent (const clap::Window& window)
{
    return window.win32;
}
#else
constexpr const char* nativeApi = clap::windowApiX11;
void* nativeParent (const clap::Window& window)
{
    // X11 names a window by number, while JUCE takes any native parent as a void*. The id itself
    // travels in the pointer's bits, so it must not be dereferenced.
    return reinterpret_cast<void*> (static_cast<uintptr_t> (window.x11));
}
#endif

// Accepts embedded windows of the platform's one API; a null name or a floating request is
// refused.
bool isSupportedApi (const char* api, bool isFloating)
{
    return api != nullptr && std::strcmp (api, nativeApi) == 0 && !isFloating;
}

// The factor from editor units to display pixels: the editor's own desktop scale times that of its
// native window. Before setGuiParent there is no peer, so the primary display's scale stands in,
// and the result can change once the editor is attached. Callers divide by it, hence the fallback
// to 1.
double pixelsPerUnit (const juce::Component& editor)
{
    auto scale = static_cast<double> (editor.getDesktopScaleFactor());
    if (auto* peer = editor.getPeer())
        scale *= peer->getPlatformScaleFactor();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale *= display->scale;
    return scale > 0.0 ? scale : 1.0;
}

// The floor of 1 also keeps a negative size from wrapping to a huge unsigned one.
uint32_t toPixels (int units, double scale)
{
    return static_cast<uint32_t> (std::max (1, juce::roundToInt (units * scale)));
}

// Rounds to the nearest whole unit, so pixels may not survive the round trip: at a scale of 1.75,
// 1000 pixels become 571 units, which toPixels turns into 999. The cap at INT32_MAX comes before
// the division, and 0 pixels yields 1 unit.
int toUnits (uint32_t pixels, double scale)
{
    return std::max (1, juce::roundToInt (std::min<uint32_t> (pixels, INT32_MAX) / scale));
}
} // namespace

// Fails while an editor exists, so a second create needs destroyGui first. The editor isn't
// attached to a window yet; setGuiParent does that.
bool ClapInstance::createGui (const char* api, bool isFloating)
{
    if (!isSupportedApi (api, isFloating) || editor != nullptr)
        return false;

    editor.reset (processor->createEditorIfNeeded());
    if (editor == nullptr)
        return false;

    // The starting size counts as known to the host, so componentMovedOrResized stays quiet until
    // the editor really differs from it.
    sizeFromHost = editor->getLocalBounds();
    editor->addComponentListener (this);
    return true;
}

void ClapInstance::destroyGui()
{
    if (editor == nullptr)
        return;
    // Detached first, so nothing the editor does while being deleted calls back into this
    // instance.
    editor->removeComponentListener (this);
    editor.reset();
}

bool ClapInstance::setGuiParent (const clap::Window& window)
{
    // The window record names its own API, which must match before nativeParent reads the
    // corresponding handle.
    if (editor == nullptr || !isSupportedApi (window.api, false))
        return false;

    editor->addToDesktop (0, nativeParent (window));
    return editor->isOnDesktop();
}

bool ClapInstance::setGuiSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;

    const auto scale = pixelsPerUnit (*editor);
    const juce::Point<int> requested (toUnits (width, scale), toUnits (height, scale));
    // All or nothing: a size the editor would alter is refused and the editor keeps its present
    // one. Hosts get a fitting size from adjust_size, which asks the same acceptedEditorSize.
    if (acceptedEditorSize (*editor, requested.x, requested.y) != requested)
        return false;

    // Recorded before setSize, which calls componentMovedOrResized synchronously; the other way
    // round, the host's own resize would go back to it as a request.
    sizeFromHost.setSize (requested.x, requested.y);
    editor->setSize (requested.x, requested.y);
    return true;
}

// The editor resized itself (its own corner, a layout change): the host's window follows.
void ClapInstance::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (!wasResized || &component != editor.get() || component.getLocalBounds() == sizeFromHost)
        return;

    // The size is stored only if the host agrees to the request. After a refusal the old one
    // stays, so the next resize to a different size asks again.
    const auto& gui = hostExtensions.gui;
    const auto scale = pixelsPerUnit (component);
    if (gui != nullptr && gui->request_resize != nullptr &&
        gui->request_resize (&host, toPixels (component.getWidth(), scale),
                             toPixels (component.getHeight(), scale)))
        sizeFromHost = component.getLocalBounds();
}

// The entries are matched to the record's fields by position alone. Neighbours with the same
// signature, such as show and hide, would still compile if swapped.
const clap::PluginGui ClapExtensions::gui = {
    // is_api_supported
    [] (const clap::Plugin*, const char* api, bool isFloating) { return isSupportedApi (api, isFloating); },
    // get_preferred_api
    [] (const clap::Plugin*, const char** api, bool* isFloating)
    {
        if (api != nullptr)
            *api = nativeApi;
        if (isFloating != nullptr)
            *isFloating = false;
        return true;
    },
    // create
    [] (const clap::Plugin* p, const char* api, bool isFloating)
    { return ClapInstance::of (p).createGui (api, isFloating); },
    // destroy
    [] (const clap::Plugin* p) { ClapInstance::of (p).destroyGui(); },
    // set_scale: JUCE follows the display's scale itself
    [] (const clap::Plugin*, double) { return false; },
    // get_size
    [] (const clap::Plugin* p, uint32_t* width, uint32_t* height)
    {
        const auto& editor = ClapInstance::of (p).editor;
        if (editor == nullptr || width == nullptr || height == nullptr)
            return false;
        const auto scale = pixelsPerUnit (*editor);
        *width = toPixels (editor->getWidth(), scale);
        *height = toPixels (editor->getHeight(), scale);
        return true;
    },
    // can_resize
    [] (const clap::Plugin* p)
    {
        const auto& editor = ClapInstance::of (p).editor;
        return editor != nullptr && editor->isResizable();
    },
    // get_resize_hints
    [] (const clap::Plugin* p, clap::GuiResizeHints* hints)
    {
        const auto& editor = ClapInstance::of (p).editor;
        if (editor == nullptr || hints == nullptr)
            return false;
        const auto editorHints = resizeHintsOf (*editor);
        hints->can_resize_horizontally = editorHints.canResizeHorizontally;
        hints->can_resize_vertically = editorHints.canResizeVertically;
        hints->preserve_aspect_ratio = editorHints.preservesAspectRatio;
        hints->aspect_ratio_width = editorHints.aspectRatioWidth;
        hints->aspect_ratio_height = editorHints.aspectRatioHeight;
        return true;
    },
    // adjust_size
    [] (const clap::Plugin* p, uint32_t* width, uint32_t* height)
    {
        const auto& editor = ClapInstance::of (p).editor;
        if (editor == nullptr || width == nullptr || height == nullptr)
            return false;
        const auto scale = pixelsPerUnit (*editor);
        // Host pixels go to units, through the editor's limits and back, so the answer can differ
        // by a pixel from rounding alone, even where the editor accepts the size as it is.
        const auto accepted = acceptedEditorSize (*editor, toUnits (*width, scale), toUnits (*height, scale));
        *width = toPixels (accepted.x, scale);
        *height = toPixels (accepted.y, scale);
        return true;
    },
    // set_size
    [] (const clap::Plugin* p, uint32_t width, uint32_t height)
    { return ClapInstance::of (p).setGuiSize (width, height); },
    // set_parent
    [] (const clap::Plugin* p, const clap::Window* window)
    { return window != nullptr && ClapInstance::of (p).setGuiParent (*window); },
    // set_transient: only floating windows have one
    [] (const clap::Plugin*, const clap::Window*) { return false; },
    // suggest_title: only floating windows show one
    [] (const clap::Plugin*, const char*) {},
    // show
    [] (const clap::Plugin* p)
    {
        const auto& editor = ClapInstance::of (p).editor;
        if (editor != nullptr)
            editor->setVisible (true);
        return editor != nullptr;
    },
    // hide
    [] (const clap::Plugin* p)
    {
        const auto& editor = ClapInstance::of (p).editor;
        // Hiding keeps the editor and its size for the next show; only destroy deletes it.
        if (editor != nullptr)
            editor->setVisible (false);
        return editor != nullptr;
    },
};
