/*
 * Computes, from the window's outer width alone, the left or width of each control that follows
 * window resizes, using the fixed widths in design_width; the caller applies the returned list in
 * order.
 */
#include "gui/arrange-controls.h"

#include "shell/control-names.h"

namespace app {

std::vector<ControlChange> ArrangeControls(int outerWidth)
{
    using P = ControlChange::Property;
    namespace dw = design_width;
    int const w = outerWidth;

    // For a width of 1000: tabs 980, openLeft 751, groupWidth 960, numberWidth 584, getAlbumsLeft
    // 684 and startLeft 795, so the stop button sits at 890.
    int const tabs = w - 20;
    int const openLeft = w - dw::AlbumPageButton - dw::OpenButton - 60;
    int const groupWidth = tabs - 20;  // the three group boxes of the album page
    int const numberWidth = groupWidth - dw::GetAlbumsButton - dw::StartButton - 200;
    int const getAlbumsLeft = groupWidth - dw::GetAlbumsButton - dw::StartButton - 100;
    int const startLeft = groupWidth - dw::StartButton - 80;

    // The start, pause, continue and open-folder buttons share one left edge.
    return {
        {controls::Tabs, P::Width, tabs},
        {controls::LoginBrowser, P::Width, w - 40},
        {controls::AlbumPageButton, P::Left, w - dw::AlbumPageButton - 40},
        {controls::OpenUrlButton, P::Left, openLeft},
        {controls::UrlBox, P::Width, openLeft - 20},
        {controls::ListGroup, P::Width, groupWidth},
        {controls::LocationGroup, P::Width, groupWidth},
        {controls::AddressGroup, P::Width, groupWidth},
        {controls::AlbumList, P::Width, groupWidth - dw::LogGroup - 20},
        {controls::LogGroup, P::Left, groupWidth - dw::LogGroup - 5},
        {controls::AddressBox, P::Width, numberWidth},
        {controls::GetAlbumsButton, P::Left, getAlbumsLeft},
        {controls::StartButton, P::Left, startLeft},
        {controls::PauseButton, P::Left, startLeft},
        {controls::ContinueButton, P::Left, startLeft},
        {controls::StopButton, P::Left, startLeft + dw::StartButton + 10},
        {controls::SaveLocationBox, P::Width, numberWidth},
        {controls::ChooseLocationButton, P::Left, getAlbumsLeft},
        {controls::OpenFolderButton, P::Left, startLeft},
    };
}

}  // namespace app
