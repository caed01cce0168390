#pragma once

// Makes assistive technology (screen readers, through AT-SPI) see a WrappingMenuBar as the menu
// bar it is: each item with its caption, its rectangle on the screen, its highlight and its
// submenu. Qt's own description of a QMenuBar reads QMenuBar's one-row layout and highlight,
// which the wrapping bar does not use. Installed once; later calls do nothing.
void installMenuBarAccessibility();
