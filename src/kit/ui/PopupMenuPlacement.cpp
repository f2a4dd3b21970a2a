#include "kit/ui/PopupMenuPlacement.h"

namespace tavrel::PopupMenuPlacement
{
Host* findHost(juce::Component* start)
{
    for (auto* component = start; component != nullptr; component = component->getParentComponent())
        for (auto* child : component->getChildren())
            if (auto* host = dynamic_cast<Host*>(child))
                return host;

    return nullptr;
}

juce::PopupMenu::Options place(const juce::PopupMenu::Options& options)
{
    auto* target = options.getTargetComponent();

    if (target == nullptr)
        return options;

    auto* host = findHost(target);

    if (host == nullptr || host->getParentComponent() == nullptr)
        return options;

    auto& parent = *host->getParentComponent();
    const auto bounds = parent.getLocalBounds();
    const int left = bounds.getX() + 4;
    const int top = bounds.getY() + 4;
    const int width = juce::jmax(bounds.getWidth() - 8, 0);
    const int height = juce::jmax(bounds.getHeight() - 8, 0);

    const auto targetArea = parent.getLocalArea(nullptr, options.getTargetScreenArea());
    const int tw = targetArea.getWidth();
    const int th = targetArea.getHeight();
    const int tx = juce::jlimit(left, left + juce::jmax(width - tw, 0), targetArea.getX());
    const int ty = juce::jlimit(top, top + juce::jmax(height - th, 0), targetArea.getY());
    const int fittedWidth = juce::jmin(tw, width);
    const int fittedHeight = juce::jmin(th, height);

    const bool downwards = ty + fittedHeight / 2 <= top + height / 2;
    const int hostTop = downwards ? ty + fittedHeight : juce::jmin(ty, top);
    const int room = downwards ? juce::jmax(top + height - (ty + fittedHeight), 0) : juce::jmax(ty - top, 0);

    const auto hostBounds =
        room > 47 ? juce::Rectangle<int>(left, hostTop, width, room) : juce::Rectangle<int>(left, top, width, height);
    host->setBounds(hostBounds);
    host->toFront(false);

    // JUCE lays a menu out inside its parent less the menu's border and keeps
    // only the part of the target area that lies in there: a strip on the
    // host's very edge would leave nothing, and the menu would open at the
    // host's corner, far from its control. The strip lies just inside that
    // border instead (the host's look-and-feel tells its width; the kit's
    // menus all keep JUCE's 2 px).
    const auto inner = hostBounds.reduced(host->getLookAndFeel().getPopupMenuBorderSizeWithOptions(options));
    const int stripWidth = juce::jlimit(1, juce::jmax(inner.getWidth(), 1), fittedWidth);
    const int stripX = juce::jlimit(inner.getX(), juce::jmax(inner.getRight() - stripWidth, inner.getX()), tx);
    const int stripY = juce::jlimit(inner.getY(), juce::jmax(inner.getBottom() - 1, inner.getY()),
                                    downwards ? ty + fittedHeight : ty - 1);
    const juce::Rectangle<int> strip(stripX, stripY, stripWidth, 1);

    return options.withParentComponent(host)
        .withTargetScreenArea(parent.localAreaToGlobal(strip))
        .withPreferredPopupDirection(downwards ? juce::PopupMenu::Options::PopupDirection::downwards
                                               : juce::PopupMenu::Options::PopupDirection::upwards)
        .withItemThatMustBeVisible(0);
}

juce::PopupMenu::Options withHost(const juce::PopupMenu::Options& options, juce::Component& component)
{
    auto* host = findHost(&component);

    if (host == nullptr || host->getParentComponent() == nullptr)
        return options;

    return options.withTargetComponent(host->getParentComponent())
        .withTargetScreenArea(options.getTargetScreenArea());
}
} // namespace tavrel::PopupMenuPlacement
