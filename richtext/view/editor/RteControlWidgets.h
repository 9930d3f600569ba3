// The Qt side of the embedded controls: the control host that makes a live line edit, combo box,
// check box or plain-text edit for a control shown in an editor window, hands what the user does
// there back to the control, and asks an object's caption in an input dialog. The editor control
// installs it; nothing is shown without a widget application.
#pragma once

namespace kx {

// Makes the Qt host the control host of the embedded objects; later calls do nothing.
void RteInstallControlWidgets();

} // namespace kx
