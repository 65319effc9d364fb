// A readmec built before the terminal viewer exists: the view command says it is not there.
#include "compiler/commands.h"

ViewRunner terminalViewRunner() { return nullptr; }
