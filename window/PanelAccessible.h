// How the window's own controls present themselves to assistive technology.
#pragma once

namespace varnox {

// Installs, once per process, the accessible interfaces of the panel's controls: the main
// window as a frame, the scroll bars with their values in the user's units and the text
// the window shows, the buttons with Enter's press action and the selection in force.
void InstallPanelAccessibility();

}  // namespace varnox
