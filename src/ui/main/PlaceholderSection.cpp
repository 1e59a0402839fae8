#include "ui/main/PlaceholderSection.h"

PlaceholderSection::PlaceholderSection (UiStyle& styleToUse, const Look& look)
    : SectionComponent (styleToUse, styleToUse.palette[(size_t) look.headerPaletteIndex], look.title, look.ground,
                        sectionHeaderFactor),
      rows (look.rows),
      helpPages (look.helpPages)
{
}

void PlaceholderSection::addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds)
{
    if (helpOwner == nullptr)
        return;

    for (const int page : helpPages)
        helpOwner->addHelpArea (page, pageIds, this);
}
