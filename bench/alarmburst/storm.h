#pragma once

// The alarm storm through the simulator, the device SDK and the whole alarm road (storm.cpp);
// its own process, so its memory figures are its own. 0 when every target was met.
int RunStorm(int argc, char** argv);
