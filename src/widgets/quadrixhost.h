#pragma once

// Installs the program's side of the video-window grid: cells draw into the media library's
// video widgets, buttons take their pictures from the skin in force, and a dragged tree item
// is resolved from the tree drag's own payload. Called once at start, before a grid is built.
class CQuadrixHost
{
public:
    static void Install();
};
