#include "pc/devices/ega_vga.h"
