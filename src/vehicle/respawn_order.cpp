#include "vehicle/respawn_order.h"
