#pragma once
// A stored window position: the normal (not maximised) rectangle, whether the window was
// maximised, and whether the record holds stored values at all. The settings read and write
// it; the windows apply it and fill it back before the settings are saved.

struct TFormPlacement {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Maximized = false;
    bool Valid = false;
};
