#include "pc/devices/mda.h"
