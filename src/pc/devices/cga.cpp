#include "pc/devices/cga.h"
