#include "ai/car_path_follow.h"
