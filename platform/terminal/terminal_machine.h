// The terminal machine: the PC services on a real terminal, through ncursesw.
#pragma once

#include "platform/machine.h"
