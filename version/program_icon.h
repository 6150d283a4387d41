#pragma once
// The icon's resource id in every Windows program, for the resource script
// and for the window that loads it.
#define VURN_PROGRAM_ICON 1
