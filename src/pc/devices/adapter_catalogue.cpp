#include "pc/devices/adapter_catalogue.h"
