#pragma once

// Makes the program's pictures (":/pictures/...") available. They are compiled into a
// static library, whose unreferenced parts the linker would otherwise leave out.
// Safe to call more than once.
void Register_pictures();
