#pragma once

// Runs the program: creates the windows, shows the splash, restores the remembered options,
// then runs the event loop. Returns the exit status.
int Executar(int argc, char** argv);

// The about box shown for one second, shorter, without its button and with its pictures still.
void Presentacio();

// The two remembered options, applied through the menu's own operations.
void RestaurarOpcions();
