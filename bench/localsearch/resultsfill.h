#pragma once

// The results list filled with a search's rows, offscreen: how long the window's thread is held
// (the fill and the events it leaves) against every row's buttons built as widgets, same run.
namespace resultsfill {

// Prints its lines; non-zero when the list did not show the rows.
int Run(int rows);

} // namespace resultsfill
