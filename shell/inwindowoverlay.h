#pragma once
// Boxes drawn over the main window's own area (the Go to Anything box, the AI prompt, the
// notification toasts). They are parts of the window, not windows of their own: a Wayland
// compositor places a top-level window wherever it likes and hands it the keyboard, whatever
// position or no-focus flags the program asks for, and X11 runs the same code.
class QWidget;

// Makes Box a part of Host (its parent from now on), drawn over Host's other children with a
// background of its own. A size grip inside Box resizes Box.
void MakeInWindowOverlay(QWidget* Box, QWidget* Host);

// Places Box at the top of Over (a widget inside Box's parent, or the parent itself), centred
// across it, kept inside the parent's area, and raises it over its siblings.
void PlaceOverlayAtTop(QWidget* Box, const QWidget* Over);

// Keeps Box inside its parent's area, moving it up or left as far as needed.
void KeepOverlayInside(QWidget* Box);

// Box is going away: where it had the keyboard, Document (the editor the person works in) gets
// it back, never the next control in the window's tab order.
void ReturnFocusFromOverlay(const QWidget* Box, QWidget* Document);
