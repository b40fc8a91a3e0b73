#pragma once
// The pictures of the Code Explorer's and the Language Browser's trees: one image list per
// language, each a DPI-aware list over 16, 24 and 32 pixel sets drawn here (a small coloured
// badge with a letter or sign per kind of entry).
class QObject;
class TQmDpiImageList;

enum TNavigationImages {
    niExplorerCSS,    // 0 group, 1 unused, 2 element / variable, 3 class / use, 4 id
    niExplorerPHP,    // 0 group, 1 unused, 2 include, 3 require, 4 class, 5 function, 6 variable,
                      // 7 property, 8 constant, 9 static overlay, 10 private function,
                      // 11 private property
    niExplorerJS,     // 0 group, 1 unused, 2 external script, 3 function, 4 class, 5 variable,
                      // 6 property
    niExplorerHTML,   // 0 group, 1 unused, 2 .. 16 the HTML item kinds in their order
    niBrowserObjects, // 0 group, 1 object, 2 type, 3 interface, 4 tag with end tag, 5 empty tag
    niBrowserMembers, // 0 group, 1 property, 2 method, 3 event, 4 constant or boolean
};

// A new list owned by Owner.
TQmDpiImageList* MakeNavigationImages(TNavigationImages Kind, QObject* Owner);
